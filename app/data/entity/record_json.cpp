#include "app/data/entity/record_json.h"

#include <QCborValue>
#include <QJsonDocument>

#include <cmath>

namespace app::record {

namespace {

std::optional<QJsonValue> present(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

bool isIntegral(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    // Integers parsed from text keep their 64-bit value; reals must be whole.
    const QCborValue c = QCborValue::fromJsonValue(v);
    if (c.isInteger())
        return true;
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18;
}

}  // namespace

void typeError(const QString &key, const char *expected)
{
    throw RecordReadError(QStringLiteral("字段 %1 类型错误，应为%2").arg(key, QString::fromUtf8(expected)).toStdString());
}

std::optional<QString> text(const QJsonObject &o, const QString &key)
{
    auto v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        typeError(key, "文本");
    return v->toString();
}

std::optional<qint64> integer(const QJsonObject &o, const QString &key)
{
    auto v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!isIntegral(*v))
        typeError(key, "整数");
    return v->toInteger();
}

std::optional<double> real(const QJsonObject &o, const QString &key)
{
    auto v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isDouble())
        typeError(key, "数字");
    return v->toDouble();
}

std::optional<bool> boolean(const QJsonObject &o, const QString &key)
{
    auto v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isBool())
        typeError(key, "布尔值");
    return v->toBool();
}

std::optional<QVariantMap> object(const QJsonObject &o, const QString &key)
{
    auto v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isObject())
        typeError(key, "对象");
    return v->toObject().toVariantMap();
}

std::optional<QJsonArray> array(const QJsonObject &o, const QString &key)
{
    auto v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isArray())
        typeError(key, "数组");
    return v->toArray();
}

std::optional<QStringList> texts(const QJsonObject &o, const QString &key)
{
    auto items = array(o, key);
    if (!items)
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : *items) {
        if (!item.isString())
            typeError(key, "文本数组");
        out << item.toString();
    }
    return out;
}

std::optional<QString> textForm(const QJsonObject &o, const QString &key)
{
    auto v = present(o, key);
    if (!v)
        return std::nullopt;
    if (v->isString())
        return v->toString();
    if (v->isBool())
        return v->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v->isDouble()) {
        if (isIntegral(*v))
            return QString::number(v->toInteger());
        return QString::number(v->toDouble(), 'g', 17);
    }
    if (v->isArray())
        return QString::fromUtf8(QJsonDocument(v->toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v->toObject()).toJson(QJsonDocument::Compact));
}

QString firstKey(const QJsonObject &o, const QString &key, const QString &fallback)
{
    return present(o, key) ? key : fallback;
}

}  // namespace app::record
