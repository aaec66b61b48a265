#pragma once
// Brings a `MessageListView` of message rows from the messages it shows to new ones.
//
// When the rows stay (same extras, same count) and a few messages changed under their ids,
// only those rows are laid out. Otherwise every message whose content changed is marked for
// binding and measuring before the rows are reset: `resetRows` keeps a row's widget by its
// key, so an unmarked row would go on showing its old message (a streamed answer that grew
// in the same state that added a row or hid the typing dots).
//
// Any list of messages with `id` and `==` serves (`MessageRowsOf`); a plain `QList` is
// compared message by message, which is cheap while unchanged messages share their text.
#include "app/data/entity/chat_message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

namespace app {

class MessageListView;

// What MessageRowsOf needs from the list view, kept out of this header.
namespace message_rows {
void rowChanged(MessageListView *list, int row);
void invalidate(MessageListView *list, const QString &key);
void resetRows(MessageListView *list);

inline QList<qsizetype> differingIndices(const ChatMessageList &now, const ChatMessageList &old)
{
    return now.differingIndices(old);
}
template <typename Message>
QList<qsizetype> differingIndices(const QList<Message> &now, const QList<Message> &old)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < now.size() && i < old.size(); ++i) {
        if (!(now[i] == old[i]))
            out.append(i);
    }
    return out;
}
}  // namespace message_rows

template <typename List>
struct MessageRowsOf {
    static constexpr int kChangedInPlace = 8;

    MessageListView *list = nullptr;
    // The delegate's messages: set to the new ones before the list asks for rows.
    List *shown = nullptr;
    // A message's row key is the prefix and its id.
    QString keyPrefix;
    // The list row of message 0.
    int firstRow = 0;

    // `changedMessage`: the one message the holder names as changed, or -1 to compare.
    void update(const List &messages, bool sameExtras, int changedMessage = -1) const;
};

using MessageRows = MessageRowsOf<ChatMessageList>;

template <typename List>
void MessageRowsOf<List>::update(const List &messages, bool sameExtras, int changedMessage) const
{
    List &old = *shown;
    if (sameExtras && messages.size() == old.size()) {
        // Without the holder's word the lists are compared, which reads only what they do
        // not share.
        const QList<qsizetype> changed = changedMessage >= 0 && changedMessage < messages.size()
                                             ? QList<qsizetype>{changedMessage}
                                             : message_rows::differingIndices(messages, old);
        const bool inPlace = !changed.isEmpty() && changed.size() <= kChangedInPlace
                             && std::all_of(changed.begin(), changed.end(),
                                            [&](qsizetype i) { return messages[i].id == old[i].id; });
        if (inPlace) {
            old = messages;
            for (const qsizetype i : changed)
                message_rows::rowChanged(list, firstRow + int(i));
            return;
        }
    }
    // Rows whose message changed are measured again; the others keep their heights.
    QHash<QString, qsizetype> previous;
    bool indexed = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const auto &m = messages[i];
        if (!indexed && i < old.size() && old[i].id == m.id) {
            if (!(old[i] == m))
                message_rows::invalidate(list, keyPrefix + m.id);
            continue;
        }
        if (!indexed) {
            previous.reserve(old.size());
            for (qsizetype j = 0; j < old.size(); ++j)
                previous.insert(old[j].id, j);
            indexed = true;
        }
        const qsizetype j = previous.value(m.id, -1);
        if (j < 0 || !(old[j] == m))
            message_rows::invalidate(list, keyPrefix + m.id);
    }
    old = messages;
    message_rows::resetRows(list);
}

extern template struct MessageRowsOf<ChatMessageList>;

}  // namespace app
