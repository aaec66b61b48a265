#include "app/presentation/chat/message_rows.h"

#include "app/presentation/chat/message_list_view.h"

#include <QHash>

#include <algorithm>

namespace app {

void MessageRows::update(const ChatMessageList &messages, bool sameExtras, int changedMessage) const
{
    ChatMessageList &old = *shown;
    if (sameExtras && messages.size() == old.size()) {
        // Without the holder's word the lists are compared, which reads only the blocks they
        // do not share.
        const QList<qsizetype> changed = changedMessage >= 0 && changedMessage < messages.size()
                                             ? QList<qsizetype>{changedMessage}
                                             : messages.differingIndices(old);
        const bool inPlace = !changed.isEmpty() && changed.size() <= kChangedInPlace
                             && std::all_of(changed.begin(), changed.end(),
                                            [&](qsizetype i) { return messages[i].id == old[i].id; });
        if (inPlace) {
            old = messages;
            for (const qsizetype i : changed)
                list->rowChanged(firstRow + int(i));
            return;
        }
    }
    // Rows whose message changed are measured again; the others keep their heights.
    QHash<QString, qsizetype> previous;
    bool indexed = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &m = messages[i];
        if (!indexed && i < old.size() && old[i].id == m.id) {
            if (!(old[i] == m))
                list->invalidate(keyPrefix + m.id);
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
            list->invalidate(keyPrefix + m.id);
    }
    old = messages;
    list->resetRows();
}

}  // namespace app
