#pragma once
// What the desktop frame shows of screens that live elsewhere: the chat page of the
// right pane, the avatar world, the inspiration page and the avatar page dialog.
// Until those screens exist each is a placeholder; their owners replace the builders
// (tests install their own). Screens that have a route are built through the route
// table, so the real screen appears wherever the frame opens it.
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace app {

struct ChatPaneArgs {
    QString avatarCode;
    std::optional<QString> sessionId;
    QString avatarUrl;
    std::optional<qint64> conversationType;
    std::optional<qint64> conversationId;
    std::optional<QString> groupId;
    bool isSolo = false;
    bool enableInput = true;
    std::function<void()> onBack;
};

struct FrameNeighbours {
    std::function<QWidget *(const ChatPaneArgs &)> chatPage;
    std::function<QWidget *()> worldPage;
    std::function<QWidget *()> inspirePage;
    std::function<QCoro::Task<>()> showAvatarPageDialog;

    // The builders in use; placeholders until replaced.
    static FrameNeighbours &current();
    static FrameNeighbours placeholders();
};

// The page of a route location, with a route scope that lives as long as the page;
// null when no route matches.
QWidget *buildRoutePage(const QString &location);

}  // namespace app
