#pragma once
// The parameters each route reads from its location, with their defaults, and the
// one way to build a location: every query value percent-encoded, so service data
// holding "&", "=" or "#" never adds or changes keys.

#include "app/routes/app_router.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace app {

using QueryItems = QList<std::pair<QString, QString>>;

QString routeLocation(const QString &path, const QueryItems &query = {});

// "/chat"
struct ChatRouteArgs {
    QString avatarCode;
    QString avatarUrl;
    std::optional<QString> sessionId;
    std::optional<QString> groupId;  // an empty one counts as none
    int conversationType = 1;        // 2 with a group
    bool isSolo = false;
    bool enableInput = true;

    static ChatRouteArgs from(const RouteState &state);
};

// "/group/chat"
struct GroupChatRouteArgs {
    QString groupId;
    QString sessionId;
    std::optional<QString> conversationId;
    bool enableInput = true;

    static GroupChatRouteArgs from(const RouteState &state);
};

enum class SelectMemberMode { createGroup, addMember, removeMember };

// "/group/select_member"
struct SelectMemberRouteArgs {
    SelectMemberMode mode = SelectMemberMode::createGroup;
    std::optional<QString> groupId;
    QStringList existingMemberIds;

    static SelectMemberRouteArgs from(const RouteState &state);
};

// The save action a caller hands to the group info editor, under "onSave" in a
// QVariantMap extra value.
using EditInfoSave = std::function<QCoro::Task<>(QString)>;

// "/group/edit_info"
struct GroupEditInfoRouteArgs {
    QString title;
    QString initialValue;
    int maxLength = 20;
    int maxLines = 1;
    QString hintText;
    EditInfoSave onSave;  // empty when the caller gave none

    static GroupEditInfoRouteArgs from(const RouteState &state);
};

// "/custom_webview"
struct WebViewRouteArgs {
    QString url;
    QString title;

    static WebViewRouteArgs from(const RouteState &state);
};

// "/edit_resource" and "/edit_voice_resource"
struct EditResourceRouteArgs {
    QString resourceId;
    QString name;
    QString parentId;
    QString userId;
    std::optional<QString> avatarCode;
    bool voiceMode = false;

    static EditResourceRouteArgs from(const RouteState &state, bool voiceMode);
};

// "/create_avatar" and "/create_empty_avatar"
struct CreateAvatarRouteArgs {
    std::optional<QString> code;
    std::optional<QString> redeemCode;

    static CreateAvatarRouteArgs from(const RouteState &state);
};

}  // namespace app

Q_DECLARE_METATYPE(app::EditInfoSave)
