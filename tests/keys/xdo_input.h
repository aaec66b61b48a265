#pragma once
// Input as a user gives it to the real window on a virtual display: clicks through the window
// system and keys sent to the window, both by xdotool (the tests set MIRELO_XDOTOOL).
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <optional>

namespace keystest {

// Runs xdotool with `args` on the test's display; false when it failed.
inline bool xdo(const QStringList &args)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("MIRELO_XDOTOOL", QStringLiteral("xdotool")), args);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        qWarning().noquote() << "xdotool" << args.join(u' ') << "failed:" << tool.readAllStandardError();
        return false;
    }
    return true;
}

inline QString windowOf(const QWidget *widget)
{
    return QString::number(widget->window()->winId());
}

// Where a user would click `widget` at `local` (its middle when none), in its window, once
// the window shows it there: a layout still pending (a loaded form grows) moves it before
// the press arrives, and one pass of it may ask for another (a flow of chips finds its
// height), so the spot must hold over two looks. Null when it never shows there.
inline std::optional<QPoint> onScreen(QWidget *widget, std::optional<QPoint> local)
{
    QPoint at;
    std::optional<QPoint> seen;
    const QPointer<QWidget> alive(widget);  // a page made anew meanwhile deletes it
    const bool shows = QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!alive)
            return true;
        at = widget->mapTo(widget->window(), local.value_or(widget->rect().center()));
        const QWidget *hit = widget->window()->childAt(at);
        const bool there = widget->isVisible() && hit && (hit == widget || widget->isAncestorOf(hit));
        const bool held = there && seen == at;
        seen = there ? std::optional<QPoint>(at) : std::nullopt;
        return held;
    });
    if (!alive)
        return std::nullopt;
    if (!shows) {
        qWarning().noquote() << widget->metaObject()->className() << widget->objectName() << "never showed at" << at;
        return std::nullopt;
    }
    return at;
}

// A click of the pointer's `button` (1 the left, 2 the middle, 3 the right) at `local` in
// `widget` (its middle when none).
inline bool clickWith(QWidget *widget, int button, std::optional<QPoint> local = std::nullopt)
{
    const std::optional<QPoint> at = onScreen(widget, local);
    return at
           && xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), windowOf(widget), QString::number(at->x()),
                   QString::number(at->y()), QStringLiteral("click"), QString::number(button)});
}

inline bool click(QWidget *widget, std::optional<QPoint> local = std::nullopt)
{
    return clickWith(widget, 1, local);
}

// A left click where `widget` lies at `local`, whatever covers it there: a user clicks what
// they see through a clear layer.
inline bool clickThrough(QWidget *widget, QPoint local)
{
    const QPoint at = widget->mapTo(widget->window(), local);
    return xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), windowOf(widget), QString::number(at.x()),
                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Characters and keys sent to the window, as the README's walk-through sends them.
inline bool type(QWidget *window, const QString &text)
{
    return xdo({QStringLiteral("type"), QStringLiteral("--window"), windowOf(window), text});
}

inline bool keys(QWidget *window, const QStringList &names)
{
    return xdo(QStringList{QStringLiteral("key"), QStringLiteral("--window"), windowOf(window)} + names);
}

}  // namespace keystest
