#include "tests/walk/check_quiet_keys.h"

#include <QApplication>

namespace walk {
namespace {

// More than this part of the window changed is the key's doing, not a caret or a spinner.
constexpr int kChangedPercent = 1;

}  // namespace

void QuietKeysCheck::before(const Step &step)
{
    const bool letter = step.kind == Step::Kind::key && step.key.size() == 1;
    QWidget *focus = QApplication::focusWidget();
    m_before = letter && (!focus || m_scene.isLayerItself(focus)) ? m_scene.windowPicture() : QImage();
}

void QuietKeysCheck::after(const Step &step)
{
    QWidget *focus = QApplication::focusWidget();
    if (m_before.isNull() || (focus && !m_scene.isLayerItself(focus)))
        return;
    const QImage after = m_scene.windowPicture();
    if (after.size() != m_before.size() || after == m_before)
        return;
    int different = 0;  // one pixel in four
    for (int y = 0; y < after.height(); y += 2) {
        for (int x = 0; x < after.width(); x += 2)
            different += after.pixel(x, y) != m_before.pixel(x, y);
    }
    if (different * 4 * 100 > after.width() * after.height() * kChangedPercent)
        m_report.broke(QStringLiteral("letter-without-keyboard"),
                       QStringLiteral("with no control holding the keyboard, the letter '%1' changed what the window shows (on %2)")
                           .arg(step.key, m_scene.screenKey()));
}

}  // namespace walk
