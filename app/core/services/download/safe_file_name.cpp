#include "app/core/services/download/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace app {

namespace {

// The longest name most file systems take, in UTF-8 bytes (also within Windows' 255
// UTF-16 units).
constexpr qsizetype kMaxNameBytes = 255;

bool isDeviceName(const QString &name)
{
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    if (stem.size() != 4 || !(stem.startsWith(u"COM") || stem.startsWith(u"LPT")))
        return false;
    const char16_t digit = stem.at(3).unicode();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

// Embedding controls reorder what is shown: "invoice\u202Efdp.exe" would read as a PDF.
bool isBidiControl(char16_t u) { return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069); }

// `name` cut to the longest start of whole characters that fits `budget` UTF-8 bytes.
QString fittedStart(const QString &name, qsizetype budget)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const bool pair = name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate();
        const char16_t u = name.at(end).unicode();
        const qsizetype width = pair ? 4 : (u < 0x80 ? 1 : (u < 0x800 ? 2 : 3));
        if (bytes + width > budget)
            break;
        bytes += width;
        end += pair ? 2 : 1;
    }
    // A combining mark left at the cut would fall off its base: cut before the base too.
    while (end > 0 && end < name.size() && name.at(end).category() >= QChar::Mark_NonSpacing
           && name.at(end).category() <= QChar::Mark_Enclosing)
        --end;
    if (end > 0 && end < name.size() && name.at(end).isLowSurrogate())
        --end;
    return name.left(end);
}

// A name longer than file systems take, shortened with its extension kept.
QString shortened(const QString &name)
{
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const qsizetype extensionBytes = extension.toUtf8().size();
    if (extension.isEmpty() || extensionBytes > kMaxNameBytes / 4)
        return fittedStart(name, kMaxNameBytes);
    return fittedStart(name.left(dot), kMaxNameBytes - extensionBytes) + extension;
}

QString withNumber(const QString &name, int n)
{
    // "report.tar.gz" keeps its whole ending; a leading dot is part of the stem.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ending = dot < 0 ? QString() : name.mid(dot);
    const QString number = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    const qsizetype spare = kMaxNameBytes - (number + ending).toUtf8().size();
    if (spare <= 0)
        return fittedStart(name, kMaxNameBytes - number.size()) + number;
    return fittedStart(stem, spare) + number + ending;
}

}  // namespace

QString SafeFileName::baseName(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = name.mid(cut + 1);
    base.removeIf([](QChar c) { return isBidiControl(c.unicode()); });
    for (QChar &c : base) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == '<' || u == '>' || u == ':' || u == '"' || u == '|' || u == '?' || u == '*')
            c = QLatin1Char('_');
    }
    // Windows drops trailing dots and spaces, which would turn "a." into "a".
    while (base.endsWith(QLatin1Char('.')) || base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return {};
    if (isDeviceName(base))
        base.prepend(QLatin1Char('_'));
    base = shortened(base);
    while (base.endsWith(QLatin1Char('.')) || base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    return base;
}

QString SafeFileName::reserve(const QString &folder, const QString &name, QString *error)
{
    const QString base = baseName(name);
    if (base.isEmpty()) {
        if (error)
            *error = QStringLiteral("文件名无效");
        return {};
    }
    const QDir dir(folder);
    const QString root = QDir::cleanPath(dir.absolutePath());
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? base : withNumber(base, n);
        const QString path = QDir::cleanPath(dir.absoluteFilePath(candidate));
        if (QFileInfo(path).absolutePath() != root) {
            if (error)
                *error = QStringLiteral("文件名无效");
            return {};
        }
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (QFileInfo::exists(path))
            continue;  // taken between the look and the creation
        if (error)
            *error = file.errorString();
        return {};
    }
    if (error)
        *error = QStringLiteral("文件名无效");
    return {};
}

}  // namespace app
