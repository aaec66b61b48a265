#include "app/core/services/download/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace app {

namespace {

bool isDeviceName(const QString &name)
{
    static const QStringList devices = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
        QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
        QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
        QStringLiteral("LPT8"), QStringLiteral("LPT9")};
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
    return devices.contains(stem, Qt::CaseInsensitive);
}

QString withNumber(const QString &name, int n)
{
    // "report.tar.gz" keeps its whole ending; a leading dot is part of the stem.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ending = dot < 0 ? QString() : name.mid(dot);
    return stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ending;
}

}  // namespace

QString SafeFileName::baseName(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = name.mid(cut + 1);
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
