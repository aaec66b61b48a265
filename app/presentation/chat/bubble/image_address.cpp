/*
 * Reduces the raw address of a picture to the form that is shown, or to an empty string.
 * Backquotes go first, because the scheme test looks at the very start of the text.
 */
#include "app/presentation/chat/bubble/image_address.h"

#include <QUrl>

namespace app {

QString cleanImageAddress(const QString &raw)
{
    if (raw.isEmpty())
        return {};
    QString address = raw;
    if (address.size() >= 2 && address.startsWith(u'`') && address.endsWith(u'`'))
        address = address.mid(1, address.size() - 2).trimmed();
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        return {};
    qsizetype end = address.size();
    static const QString trailing = QStringLiteral(".,!?;:");
    while (end > 0 && (trailing.contains(address.at(end - 1)) || address.at(end - 1).isSpace()))
        --end;
    const QString clean = address.left(end);
    const qsizetype query = clean.indexOf(u'?');
    if (query < 0)
        return clean;
    // A query on a real host may end in punctuation that belongs to it.
    if (!QUrl(clean).host().isEmpty())
        return address;
    return clean.left(query);
}

}  // namespace app
