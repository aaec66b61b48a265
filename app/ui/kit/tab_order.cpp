#include "app/ui/kit/tab_order.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace app::ui {
namespace {

// Controls whose tops lie this close vertically read as one line.
constexpr int kLineSlack = 8;

struct Stop {
    QWidget *widget;
    QPoint at;
    int line = 0;
};

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisible() && !w->isWindow();
}

}  // namespace

bool shownWithin(const QWidget *w, const QWidget *root)
{
    QRect r = w->rect();
    for (const QWidget *at = w; at != root; at = at->parentWidget()) {
        const QWidget *parent = at->parentWidget();
        if (!parent || at->isWindow())
            return false;
        r = r.translated(at->pos()).intersected(parent->rect());
        if (r.isEmpty())
            return false;
    }
    return true;
}

QList<QWidget *> tabStopsByPosition(QWidget *root)
{
    std::vector<Stop> stops;
    // Pre-order: a container comes before what it holds, and holds them at or below its top.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!takesTab(w) || !w->isVisibleTo(root) || !shownWithin(w, root))
            continue;
        QPoint at = w->mapTo(root, QPoint(0, 0));
        for (const Stop &outer : stops) {
            if (outer.widget->isAncestorOf(w))
                at.setY(std::max(at.y(), outer.at.y()));
        }
        stops.push_back({w, at});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) { return a.at.y() < b.at.y(); });
    int line = 0;
    int lineTop = stops.empty() ? 0 : stops.front().at.y();
    for (Stop &s : stops) {
        if (s.at.y() > lineTop + kLineSlack) {
            ++line;
            lineTop = s.at.y();
        }
        s.line = line;
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) {
        return a.line != b.line ? a.line < b.line : a.at.x() < b.at.x();
    });
    QList<QWidget *> ordered;
    ordered.reserve(qsizetype(stops.size()));
    for (const Stop &s : stops)
        ordered.append(s.widget);
    return ordered;
}

void orderTabByPosition(QWidget *root)
{
    const QList<QWidget *> ordered = tabStopsByPosition(root);
    for (qsizetype i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

bool moveFocusByPosition(QWidget *root, bool next)
{
    QWidget *current = QApplication::focusWidget();
    const QList<QWidget *> stops = tabStopsByPosition(root);
    const qsizetype at = stops.indexOf(current);
    if (!current || at < 0)
        return false;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype to = at + (next ? 1 : -1);
    if (to >= 0 && to < stops.size()) {
        stops[to]->setFocus(reason);
        return true;
    }
    // Out of `root`: the window's own order decides where to.
    for (QWidget *w = next ? current->nextInFocusChain() : current->previousInFocusChain(); w && w != current;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() == current->window() && !root->isAncestorOf(w) && w != root && takesTab(w)) {
            w->setFocus(reason);
            return true;
        }
    }
    stops[next ? 0 : stops.size() - 1]->setFocus(reason);
    return true;
}

}  // namespace app::ui
