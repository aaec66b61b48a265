/*
 * Turns a request's base URL, path and query parameters into the final QUrl, finds and replaces
 * headers, and decides whether a request or its answer belongs to the service. A parameter goes
 * through pathSegment before it is put into a path; joinUrl then throws on what it refuses, so
 * HttpRequest::url can throw too. Requests and responses share one header lookup and one service
 * test.
 */
#include "app/core/network/http_types.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrlQuery>

#include <stdexcept>

namespace app {

namespace {

// What pathSegment("") gives: a noncharacter, never part of a real path.
constexpr QChar kEmptySegment(0xFFFF);

bool isFullUrl(const QString &path)
{
    return path.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

QString encodeQueryPart(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString queryValueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

QByteArray findHeader(const Headers &headers, const QByteArray &name)
{
    // The first match wins, and an absent header looks the same as an empty one.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

}  // namespace

QString MultipartForm::partFileName(const QString &path)
{
    // A missing separator gives -1, so the later one wins: "a/b\c.txt" gives "c.txt", and "dir/"
    // gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QUrl joinUrl(const QString &base, const QString &path, const QVariantMap &query)
{
    if (path.contains(kEmptySegment))
        throw std::invalid_argument("empty path parameter refused");
    QString text;
    if (isFullUrl(path)) {
        text = path;
    } else {
        for (const QString &segment : path.split(QLatin1Char('/'))) {
            // Checking stops at the query: "/a/..?x=1" is refused for its "..", while
            // "/a?x=b/../c" passes.
            const QString bare = segment.section(QLatin1Char('?'), 0, 0);
            if (bare == QLatin1String(".") || bare == QLatin1String(".."))
                throw std::invalid_argument("path segment \".\" or \"..\" refused");
            if (segment.contains(QLatin1Char('?')))
                break;
        }
        text = base + path;
        const qsizetype scheme = text.indexOf(QLatin1String("://"));
        if (scheme >= 0) {
            QString rest = text.mid(scheme + 3);
            rest.replace(QLatin1String("//"), QLatin1String("/"));
            text = text.left(scheme + 3) + rest;
        }
    }
    QUrl url(text);
    if (!query.isEmpty()) {
        QStringList items;
        const QString existing = url.query(QUrl::FullyEncoded);
        if (!existing.isEmpty())
            items.append(existing);
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            if (it.value().isNull())
                continue;
            const QString key = encodeQueryPart(it.key());
            if (it.value().typeId() == QMetaType::QVariantList || it.value().typeId() == QMetaType::QStringList) {
                // A null inside a list still yields "key=", unlike a null parameter; an empty list
                // adds nothing.
                for (const QVariant &v : it.value().toList())
                    items.append(key + QLatin1Char('=') + encodeQueryPart(queryValueText(v)));
            } else {
                items.append(key + QLatin1Char('=') + encodeQueryPart(queryValueText(it.value())));
            }
        }
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QString pathSegment(const QString &value)
{
    if (value.isEmpty())
        return QString(kEmptySegment);
    // Dots are left unencoded here, so a value of ".." is refused only later, by joinUrl.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString pathSegment(qint64 value)
{
    return QString::number(value);
}

QUrl HttpRequest::url() const
{
    return joinUrl(baseUrl, path, queryParameters);
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Every spelling of the name must go first, since findHeader would return an older entry
    // before the appended one.
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

bool HttpRequest::isForService() const
{
    return !isFullUrl(path) || isServiceUrl(QUrl(path));
}

bool HttpRequest::isServiceUrl(const QUrl &target) const
{
    const QUrl service(baseUrl);
    // The slash added to both paths makes the prefix end at a segment: "/api" covers "/api" and
    // "/api/x" but not "/apix".
    return target.scheme() == service.scheme() && target.host() == service.host()
        && target.port() == service.port()
        && QString(target.path() + QLatin1Char('/')).startsWith(QString(service.path() + QLatin1Char('/')));
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

bool HttpResponse::isFromService() const
{
    // With no answering URL recorded, the request alone decides.
    return request.isForService() && (url.isEmpty() || request.isServiceUrl(url));
}

}  // namespace app
