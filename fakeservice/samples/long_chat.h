#pragma once
// A conversation of any length and answers streamed at a chosen pace (see long_chat.cpp).
#include "fake_service.h"

#include <QString>

namespace fakeservice::samples::longchat {

// The avatar whose dialogue answers "[stream ...]" and "[live]".
QString avatarCode();
QString liveStreamName();
// One answer fragment and the closing event, as the live stream carries them.
QByteArray deltaEvent(const QString &text, const QString &messageId);
QByteArray completeEvent(const QString &messageId);
// Text of exactly `bytes` UTF-8 bytes or one less (a character is never split).
QString streamedText(int bytes);
Response answer(const Request &req);

}  // namespace fakeservice::samples::longchat
