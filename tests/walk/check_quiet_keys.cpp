#include "tests/walk/check_quiet_keys.h"

#include "app/my_app.h"

#include <QApplication>

namespace walk {
namespace {

bool actingKey(const Step &step)
{
    if (step.kind == Step::Kind::paste)
        return true;
    static const QStringList keys{QStringLiteral("space"), QStringLiteral("Return"), QStringLiteral("Up"),
                                  QStringLiteral("Down"),  QStringLiteral("Left"),   QStringLiteral("Right")};
    return step.kind == Step::Kind::key && (step.key.size() == 1 || keys.contains(step.key));
}

}  // namespace

void QuietKeysCheck::before(const Step &step)
{
    QWidget *focus = QApplication::focusWidget();
    m_before = actingKey(step) && (!focus || m_scene.isLayerItself(focus)) ? m_scene.windowPicture() : QImage();
    m_toasts = m_before.isNull() ? QList<QRect>() : toastsIn(m_scene.window());
    // A web page goes on loading and painting on its own time, whatever key is pressed.
    m_elsewhere = m_before.isNull() ? QList<QRect>() : paintedElsewhere(m_scene.window());
    m_layers = m_before.isNull() ? QList<Layer>() : m_scene.layers();
}

void QuietKeysCheck::after(const Step &step)
{
    QWidget *focus = QApplication::focusWidget();
    if (m_before.isNull() || (focus && !m_scene.isLayerItself(focus)))
        return;
    // A layer that went meanwhile went by itself (a saved card closes itself after a
    // moment): no key here is a way back, and what it uncovered is no key's doing.
    const QList<Layer> layers = m_scene.layers();
    for (const Layer &layer : m_layers) {
        if (!layer.widget || std::none_of(layers.begin(), layers.end(), [&](const Layer &l) { return l.widget == layer.widget; }))
            return;
    }
    const QImage after = m_scene.windowPicture();
    if (!windowChanged(m_before, after, m_toasts + toastsIn(m_scene.window()), m_elsewhere + paintedElsewhere(m_scene.window())))
        return;
    const bool letter = step.key.size() == 1;
    const QString key = step.kind == Step::Kind::paste ? QStringLiteral("ctrl+v") : step.key;
    const QString signature = QStringLiteral("key-without-keyboard ") + (letter ? QStringLiteral("letter") : key);
    if (!m_report.reported(signature)) {
        m_report.keepPicture(QStringLiteral("step%1-before-key").arg(m_report.step), m_before);
        m_report.keepPicture(QStringLiteral("step%1-after-key").arg(m_report.step), after);
    }
    m_report.broke(signature,
                   QStringLiteral("with no control holding the keyboard, the key '%1' changed what the window shows (on %2)")
                       .arg(key, m_scene.screenKey()));
}

}  // namespace walk
