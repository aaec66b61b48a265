#include "tests/support/test_support.h"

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
            return 0;
        },
        &search);
    return search.found;
}

}  // namespace testing_support
