/*
 * Finds an invite code in free text by trying forms from the most to the least specific: a
 * prefixed code, a link, a JSON object, then a bare code. The first match wins. A form that yields
 * nothing hands over to the next, and text matching none gives nullopt.
 */
#include "app/presentation/paying/invite_code.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace app {

namespace {

std::optional<QString> inviteFromLink(const QString &text)
{
    const QUrl url(text);
    if (!url.isValid())
        return std::nullopt;
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("code")))
        return query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // Only a path that starts with "invite" names the code by position; deeper ones must
    // look like a code.
    QString path = url.path(QUrl::FullyDecoded);
    // Without this, "/invite/ABC123" would split into an empty first segment and "invite" would
    // not be at index 0.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QStringList segments = path.isEmpty() ? QStringList() : path.split(QLatin1Char('/'));
    if (segments.size() >= 2 && segments.at(0) == QLatin1String("invite") && !segments.at(1).isEmpty())
        return segments.at(1);
    // Searches the raw text, so "/a/invite/ABC123" yields "ABC123"; lower case or fewer than six
    // characters do not match.
    static const QRegularExpression anywhere(QStringLiteral("/invite/([A-Z0-9]{6,20})"));
    if (const QRegularExpressionMatch m = anywhere.match(text); m.hasMatch())
        return m.captured(1);
    return std::nullopt;
}

// Needs both the type "invite" and a code with the INVITE prefix; a missing or non-string value
// reads as empty and fails.
std::optional<QString> inviteFromJson(const QString &text)
{
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QString code = o.value(QLatin1String("code")).toString();
    if (o.value(QLatin1String("type")).toString() == QLatin1String("invite") && code.startsWith(QLatin1String("INVITE")))
        return code;
    return std::nullopt;
}

}  // namespace

std::optional<QString> parseInviteCode(const QString &text)
{
    // Seven means the prefix plus at least one character.
    if (text.startsWith(QLatin1String("INVITE")) && text.size() >= 7)
        return text;
    if (text.contains(QLatin1String("/invite/")) || text.contains(QLatin1String("invite?code="))) {
        if (std::optional<QString> code = inviteFromLink(text))
            return code;
    }
    if (std::optional<QString> code = inviteFromJson(text))
        return code;
    // Last, because any short run of capitals and digits fits.
    static const QRegularExpression bare(QStringLiteral("^[A-Z0-9]{6,12}$"));
    if (bare.match(text).hasMatch())
        return text;
    return std::nullopt;
}

}  // namespace app
