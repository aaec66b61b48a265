#include "tests/support/test_support.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testing_support {

QString grabToPng(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(MIRELO_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

}  // namespace testing_support
