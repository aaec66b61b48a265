/*
 * Maps the user record between JSON and UserInfo and derives the name to show. Reading is lenient
 * with texts and strict with counts: readText accepts any JSON type, while one unfit count makes
 * readCount throw and fromJson give up the whole record. Writing joins the members as text,
 * because a QJsonObject would sort its keys.
 */
#include "app/core/services/user_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace app {

namespace {

// Carries no detail: it only takes control from readCount to the catch in fromJson.
struct ReadError {};

// A missing key and a JSON null both come back empty, while an empty string stays a present value.
std::optional<QString> readText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Integers come back exactly, beyond 2^53 too.
        const double number = value.toDouble();
        // The bound lies just below 2^63 (about 9.22e18), so the value fits a qint64.
        // 9007199254740993 keeps its last digit through toInteger, which a double would lose; 1.5
        // takes the line after.
        if (std::trunc(number) == number && std::abs(number) < 9.2e18)
            return QString::number(value.toInteger());
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

qint64 readCount(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        throw ReadError{};
    const double number = value.toDouble();
    // 3 and 3.0 pass, 3.5 does not; a string such as "3" was already refused above.
    if (std::trunc(number) != number)
        throw ReadError{};
    return value.toInteger();
}

QByteArray member(const char *key, const QJsonValue &value)
{
    // A one-element array is the easiest way to get one value's JSON text.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the brackets: ["7"] has five bytes, and mid(1, 3) leaves "7" with its quotes. The
    // value is escaped by Qt but the key is not, so keys must be plain names.
    return '"' + QByteArray(key) + "\":" + array.mid(1, array.size() - 2);
}

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}  // namespace

std::optional<UserInfo> UserInfo::fromJson(const QJsonObject &json)
{
    try {
        UserInfo info;
        info.userId = readText(json, "userId");
        info.username = readText(json, "username");
        info.nickname = readText(json, "nickname");
        info.avatar = readText(json, "avatar");
        info.email = readText(json, "email");
        info.phone = readText(json, "phone");
        info.favoriteCount = readCount(json, "favoriteCount");
        info.resourceCount = readCount(json, "resourceCount");
        info.avatarCount = readCount(json, "avatarCount");
        return info;
    } catch (const ReadError &) {
        return std::nullopt;
    }
}

QByteArray UserInfo::toJsonText() const
{
    const QList<QByteArray> members = {
        member("userId", orNull(userId)),
        member("username", orNull(username)),
        member("nickname", orNull(nickname)),
        member("avatar", orNull(avatar)),
        member("email", orNull(email)),
        member("phone", orNull(phone)),
        member("favoriteCount", QJsonValue(favoriteCount)),
        member("resourceCount", QJsonValue(resourceCount)),
        member("avatarCount", QJsonValue(avatarCount)),
    };
    return '{' + members.join(',') + '}';
}

// An empty optional means "keep", so this can replace a text, even with an empty string, but
// cannot make it absent.
UserInfo UserInfo::copyWith(std::optional<QString> newAvatar, std::optional<QString> newNickname,
                            std::optional<QString> newPhone) const
{
    UserInfo copy = *this;
    if (newAvatar)
        copy.avatar = std::move(newAvatar);
    if (newNickname)
        copy.nickname = std::move(newNickname);
    if (newPhone)
        copy.phone = std::move(newPhone);
    return copy;
}

QString UserInfo::displayName() const
{
    if (nickname && !nickname->isEmpty())
        return *nickname;
    // A phone of 5551234 shows as "1234用户"; one shorter than four characters is passed over.
    if (phone && phone->size() >= 4)
        return phone->right(4) + QStringLiteral("用户");
    // Returned even when it is an empty string, unlike the nickname above.
    if (username)
        return *username;
    // Only an empty nickname can get this far.
    if (nickname)
        return *nickname;
    return QStringLiteral("未知用户");
}

}  // namespace app
