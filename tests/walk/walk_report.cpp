/*
 * Writes lines to stdout and pictures to a folder, and remembers the broken signatures, which keep
 * a repeat from printing.
 */
#include "tests/walk/walk_report.h"

#include <QDir>

#include <cstdio>

namespace walk {

void Report::print(const QString &line) const
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void Report::broke(const QString &signature, const QString &message)
{
    if (m_reported.contains(signature))
        return;
    m_reported.insert(signature);
    // `signature` and `message` go in by one call, so a "%3" inside the signature stays plain
    // text.
    print(QStringLiteral("BROKEN %1 %2\t%3").arg(step).arg(signature, message));
}

void Report::keepPicture(const QString &name, const QImage &picture) const
{
    if (m_outDir.isEmpty())
        return;
    QDir().mkpath(m_outDir);
    picture.save(QDir(m_outDir).filePath(name + QStringLiteral(".png")));
}

}  // namespace walk
