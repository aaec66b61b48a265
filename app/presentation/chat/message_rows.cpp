/*
 * Passes the row calls of `MessageRowsOf` on to the list view and instantiates that template once
 * for `ChatMessageList`, so its header needs no view definition.
 */
#include "app/presentation/chat/message_rows.h"

#include "app/presentation/chat/message_list_view.h"

namespace app {

namespace message_rows {

void rowChanged(MessageListView *list, int row) { list->rowChanged(row); }
void invalidate(MessageListView *list, const QString &key) { list->invalidate(key); }
void resetRows(MessageListView *list) { list->resetRows(); }

}  // namespace message_rows

template struct MessageRowsOf<ChatMessageList>;

}  // namespace app
