#pragma once
// Keys and clicks sent to the real window through the window system (xdotool), as a user's.
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace keystest {

inline bool xdo(const QStringList &args)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("MIRELO_XDOTOOL", QStringLiteral("xdotool")), args);
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
}

// Keys sent to the window through the window system; false when xdotool failed.
inline bool keys(QWidget *window, const QStringList &names)
{
    return xdo(QStringList{QStringLiteral("key"), QStringLiteral("--window"), QString::number(window->winId())} + names);
}

// A click of the pointer's `button` in the middle of `widget`.
inline bool click(QWidget *widget, int button = 1)
{
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    return xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(widget->window()->winId()),
                QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

}  // namespace keystest
