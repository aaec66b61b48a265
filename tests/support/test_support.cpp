/*
 * Gives tests three independent looks at the running process: a widget painted to a PNG file, a
 * search through the loaded shared objects and a figure parsed from the kernel's status text.
 */
#include "tests/support/test_support.h"

#include <QFile>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <link.h>

#include <cstring>

namespace testing_support {

QString grabToPng(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(MIRELO_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

bool libraryLoaded(const char *nameFragment)
{
    struct Search {
        const char *fragment;
        bool found = false;
    } search{nameFragment};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *search = static_cast<Search *>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, search->fragment))
                search->found = true;
            // Zero tells dl_iterate_phdr to go on, so the walk continues even after a match.
            return 0;
        },
        &search);
    return search.found;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmRSS:   1234 kB" the six-character label is cut, the rest trimmed and split at
        // the space, giving 1234.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

}  // namespace testing_support
