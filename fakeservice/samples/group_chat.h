#pragma once

// The group dialogue area of the fake service: group chat sessions, sending, the group's
// reply stream, termination, ratings, the public history, group details and the group
// voice stop. A group's own history and the text-to-voice stop live on the one-to-one
// paths, which the dialogue samples serve; tests of a group program them with
// groupHistory.
//
// The stream of a group answers the messages sent since the last stream: each member
// avatar replies in turn ("message_start", chunks, "message_complete"), framed by the
// heartbeats "running" and "complete". With nothing sent, a stream holds only the quiet
// heartbeat "complete", which ends a client's polling once its send is over a minute old.

#include "fake_service.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace fakeservice::samples::group_chat {

inline constexpr const char *kSessionId = "group-session-1";

// One event of a group stream, as written on the wire.
QByteArray messageStart(const QString &avatarCode, const QString &avatarName);
QByteArray messageChunk(const QString &avatarCode, const QString &content);
QByteArray messageComplete(const QString &avatarCode, const QString &messageId);
QByteArray heartbeat(const QString &status);

// Two avatars whose chunks interleave: a1 "你好，我是小明。", a2 "我是小红！".
QList<Chunk> interleavedReplies();
// The avatars answering `question` one after the other, between two heartbeats.
QList<Chunk> repliesInTurn(const QString &question);
// Only the heartbeat "complete": a group with nothing to say.
QList<Chunk> quietStream();

// A session of two avatars: a user message, a liked reply, an image-only reply (left out by
// clients) and a disliked reply whose avatar is named only in its agent metadata.
QJsonObject groupHistory(const QString &sessionId);

void registerGroupChatSamples(FakeService &fake);

// Group management on a store of the fake's own: details, create, update, leave, delete,
// invite and remove-avatar. A group id it does not know is the sample group "读书会"
// (a1, a2, a3; owner 1001) under that id; changes show in the next detail.
void registerGroupManagement(FakeService &fake);
// Conversation rows of the groups created so far and not left.
QJsonArray groupConversationRows(FakeService &fake);
// Keeps a group's pin, which its rows and details then show.
void pinGroup(FakeService &fake, const QString &groupId, bool pinned);

}  // namespace fakeservice::samples::group_chat
