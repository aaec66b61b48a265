#pragma once
// Brings a `MessageListView` of message rows from the messages it shows to new ones.
//
// When the rows stay (same extras, same count) and a few messages changed under their ids,
// only those rows are laid out. Otherwise every message whose content changed is marked for
// binding and measuring before the rows are reset: `resetRows` keeps a row's widget by its
// key, so an unmarked row would go on showing its old message (a streamed answer that grew
// in the same state that added a row or hid the typing dots).
#include "app/data/entity/chat_message.h"

#include <QString>

namespace app {

class MessageListView;

struct MessageRows {
    static constexpr int kChangedInPlace = 8;

    MessageListView *list = nullptr;
    // The delegate's messages: set to the new ones before the list asks for rows.
    ChatMessageList *shown = nullptr;
    // A message's row key is the prefix and its id.
    QString keyPrefix;
    // The list row of message 0.
    int firstRow = 0;

    // `changedMessage`: the one message the holder names as changed, or -1 to compare.
    void update(const ChatMessageList &messages, bool sameExtras, int changedMessage = -1) const;
};

}  // namespace app
