#include "tests/walk/check_back.h"

#include "app/my_app.h"
#include "app/ui/kit/loading_dialog.h"

namespace walk {

bool isWayBack(const Step &step)
{
    // A page's own back arrow is one more way back.
    return step.kind == Step::Kind::back
           || (step.kind == Step::Kind::key && (step.key == QLatin1String("Escape") || step.key == QLatin1String("alt+Left")))
           || (step.kind == Step::Kind::click && step.cls.endsWith(QLatin1String("BackButton")));
}

namespace {

// A success card that closes on its own a moment later takes with it what its close takes
// (the page it saved, say): a way back pressed meanwhile only does that sooner.
bool closesByItself(const Layer &layer)
{
    if (!layer.widget)
        return false;
    auto cards = layer.widget->findChildren<app::ui::ProgressDialog *>();
    if (auto *card = qobject_cast<app::ui::ProgressDialog *>(layer.widget.data()))
        cards.append(card);
    return std::any_of(cards.begin(), cards.end(), [](const app::ui::ProgressDialog *card) {
        return card->isVisible() && card->closesByItself();
    });
}

}  // namespace

void BackCheck::before(const Step &step)
{
    m_before = isWayBack(step) ? m_scene.layers() : QList<Layer>();
    if (!m_before.isEmpty() && closesByItself(m_before.last()))
        m_before.clear();
    m_picture = m_before.isEmpty() ? QImage() : m_scene.windowPicture();
    m_toasts = m_before.isEmpty() ? QList<QRect>() : toastsIn(m_scene.window());
}

void BackCheck::after(const Step &step)
{
    if (!isWayBack(step) || m_before.isEmpty())
        return;
    // A back arrow gone since the walk drew it: the click landed on whatever is there now.
    if (step.kind == Step::Kind::click && !m_scene.lastClickedClass.endsWith("BackButton"))
        return;
    const QList<Layer> &before = m_before;
    const QList<Layer> after = m_scene.layers();
    const auto stillThere = [&](const Layer &layer) {
        if (!layer.widget)
            return false;
        if (layer.page)
            return std::any_of(after.begin(), after.end(), [&](const Layer &l) { return l.widget == layer.widget; });
        return layer.widget->isVisible();
    };
    QStringList gone;
    bool lowerGone = false;
    for (int i = 0; i < before.size(); ++i) {
        if (!stillThere(before[i])) {
            gone << before[i].name;
            lowerGone = lowerGone || i < before.size() - 1;
        }
    }
    const bool topStays = stillThere(before.last());
    if (gone.size() > 1)
        m_report.broke(QStringLiteral("back-took-several"),
                       QStringLiteral("one way back took %1 layers away: %2").arg(gone.size()).arg(gone.join(QStringLiteral(", "))));
    else if (lowerGone && topStays)
        m_report.broke(QStringLiteral("back-took-lower ") + gone.join(QString()),
                       QStringLiteral("a way back took %1 away from beneath %2, which stays").arg(gone.join(QString()), before.last().name));
    // What leaves the window as it was went nowhere: a mode of the page (choosing messages)
    // or a panel that is no layer ends with a change on screen.
    else if (gone.isEmpty() && after.size() == before.size() && mayStay(step, before).isEmpty()
             && !windowChanged(m_picture, m_scene.windowPicture(), m_toasts + toastsIn(m_scene.window())))
        m_report.broke(QStringLiteral("back-did-nothing ") + step.describe() + u' ' + before.last().name,
                       QStringLiteral("%1 left %2 as it was: nothing went back (on %3)")
                           .arg(step.describe(), before.last().name, m_scene.screenKey()));
}

QString BackCheck::mayStay(const Step &step, const QList<Layer> &before) const
{
    const Layer &top = before.last();
    int pages = 0;
    for (const Layer &layer : before)
        pages += layer.page;
    // The root page of a layout has nothing beneath it (the phone's back there closes the
    // window, or asks for a second press first).
    if (top.page && pages <= 1)
        return QStringLiteral("root page");
    // A dialog that must be answered stays until it is.
    if (top.widget && mustBeAnswered(top.widget))
        return QStringLiteral("a dialog to be answered");
    // Qt's own dialogs keep Alt+Left for their own history of folders, and the mouse's back
    // button pressed over the window beneath them reaches nothing while they are modal.
    if (top.widget && top.widget->isWindow() && isQtOwnWindow(top.widget) && step.kind != Step::Kind::key)
        return QStringLiteral("Qt's own dialog");
    if (top.widget && top.widget->isWindow() && isQtOwnWindow(top.widget) && step.key == QLatin1String("alt+Left"))
        return QStringLiteral("Qt's own dialog");
    return {};
}

}  // namespace walk
