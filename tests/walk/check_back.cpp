#include "tests/walk/check_back.h"

namespace walk {

bool isWayBack(const Step &step)
{
    // A page's own back arrow is one more way back.
    return step.kind == Step::Kind::back
           || (step.kind == Step::Kind::key && (step.key == QLatin1String("Escape") || step.key == QLatin1String("alt+Left")))
           || (step.kind == Step::Kind::click && step.cls.endsWith(QLatin1String("BackButton")));
}

void BackCheck::before(const Step &step)
{
    m_before = isWayBack(step) ? m_scene.layers() : QList<Layer>();
}

void BackCheck::after(const Step &step)
{
    if (!isWayBack(step) || m_before.isEmpty())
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
}

}  // namespace walk
