/*
 * Turns route states into typed argument structs, one from() per struct, and builds locations in
 * the other direction. Each from() starts from the struct's default values and overwrites what it
 * reads. Parameters read with param() stay optional, so a missing one can be told from a given
 * one, while value() yields a plain string with a fallback.
 */
#include "app/routes/route_args.h"

#include <QUrl>

namespace app {
namespace {

// Strict: only exactly "true" is true.
bool isTrue(const RouteState &state, const QString &key) { return state.param(key) == QStringLiteral("true"); }

// Lenient: only exactly "false" is false.
bool notFalse(const RouteState &state, const QString &key) { return state.param(key) != QStringLiteral("false"); }

// Text that is not a whole number, such as "abc" or an empty value, gives the fallback. Numbers
// are not range-checked: "0" and "-5" come back as they are.
int intParam(const RouteState &state, const QString &key, int fallback)
{
    bool ok = false;
    const int value = state.value(key, QString::number(fallback)).toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

// Keys and values are both encoded, the path is not. With "/link_preview" and url = "a&b" the
// result is "/link_preview?url=a%26b". The separator starts as "?" and turns into "&" after the
// first pair, so an empty query returns the path alone.
QString routeLocation(const QString &path, const QueryItems &query)
{
    QString location = path;
    QChar separator = QLatin1Char('?');
    for (const auto &[key, value] : query) {
        location += separator;
        location += QString::fromLatin1(QUrl::toPercentEncoding(key));
        location += QLatin1Char('=');
        location += QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = QLatin1Char('&');
    }
    return location;
}

ChatRouteArgs ChatRouteArgs::from(const RouteState &state)
{
    ChatRouteArgs args;
    args.avatarCode = state.value(QStringLiteral("avatarCode"));
    args.avatarUrl = state.value(QStringLiteral("avatarUrl"));
    args.sessionId = state.param(QStringLiteral("sessionId"));
    if (auto group = state.param(QStringLiteral("groupId")); group && !group->isEmpty())
        args.groupId = group;
    // Depends on groupId being settled above: "groupId=g1" gives 2, while a missing or empty
    // groupId gives 1.
    args.conversationType = args.groupId ? 2 : 1;
    // The two flags default in opposite directions. With neither in the location isSolo is false
    // and enableInput is true, and a value such as "1" has the same effect as leaving the flag
    // out.
    args.isSolo = isTrue(state, QStringLiteral("isSolo"));
    args.enableInput = notFalse(state, QStringLiteral("enableInput"));
    return args;
}

GroupChatRouteArgs GroupChatRouteArgs::from(const RouteState &state)
{
    GroupChatRouteArgs args;
    args.groupId = state.value(QStringLiteral("groupId"));
    args.sessionId = state.value(QStringLiteral("sessionId"));
    args.conversationId = state.param(QStringLiteral("conversationId"));
    args.enableInput = notFalse(state, QStringLiteral("enableInput"));
    return args;
}

SelectMemberRouteArgs SelectMemberRouteArgs::from(const RouteState &state)
{
    SelectMemberRouteArgs args;
    // An unknown mode matches neither branch and keeps the struct's default, createGroup.
    const QString mode = state.value(QStringLiteral("mode"), QStringLiteral("createGroup"));
    if (mode == QLatin1String("addMember"))
        args.mode = SelectMemberMode::addMember;
    else if (mode == QLatin1String("removeMember"))
        args.mode = SelectMemberMode::removeMember;
    args.groupId = state.param(QStringLiteral("groupId"));
    // Splitting an empty string would give a list with one empty id, so the list is left empty
    // instead. "a,b" gives two ids.
    const QString ids = state.value(QStringLiteral("existingMemberIds"));
    if (!ids.isEmpty())
        args.existingMemberIds = ids.split(QLatin1Char(','));
    return args;
}

GroupEditInfoRouteArgs GroupEditInfoRouteArgs::from(const RouteState &state)
{
    GroupEditInfoRouteArgs args;
    args.title = state.value(QStringLiteral("title"), QStringLiteral("编辑"));
    args.initialValue = state.value(QStringLiteral("initialValue"));
    args.maxLength = intParam(state, QStringLiteral("maxLength"), 20);
    args.maxLines = intParam(state, QStringLiteral("maxLines"), 1);
    args.hintText = state.value(QStringLiteral("hintText"));
    // An extra value that is not a map converts to an empty one, and the lookup then gives an
    // invalid variant that cannot convert, so onSave stays empty. Callers have to test it before
    // calling.
    const QVariantMap extra = state.extra.toMap();
    const QVariant save = extra.value(QStringLiteral("onSave"));
    if (save.canConvert<EditInfoSave>())
        args.onSave = save.value<EditInfoSave>();
    return args;
}

WebViewRouteArgs WebViewRouteArgs::from(const RouteState &state)
{
    return {state.value(QStringLiteral("url")), state.value(QStringLiteral("title"), QStringLiteral("网页"))};
}

// The caller's path decides voiceMode; it is not read from the query.
EditResourceRouteArgs EditResourceRouteArgs::from(const RouteState &state, bool voiceMode)
{
    EditResourceRouteArgs args;
    args.resourceId = state.value(QStringLiteral("resourceId"));
    args.name = state.value(QStringLiteral("name"));
    args.parentId = state.value(QStringLiteral("parentId"));
    args.userId = state.value(QStringLiteral("userId"));
    if (!voiceMode)
        args.avatarCode = state.param(QStringLiteral("avatarCode"));
    args.voiceMode = voiceMode;
    return args;
}

CreateAvatarRouteArgs CreateAvatarRouteArgs::from(const RouteState &state)
{
    // Filled by position, and both fields have the same type, so swapping them here or in the
    // struct would still compile.
    return {state.param(QStringLiteral("code")), state.param(QStringLiteral("redeemCode"))};
}

}  // namespace app
