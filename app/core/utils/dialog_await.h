#pragma once
class QDialog;

#include <qcoro/qcorotask.h>

namespace app {

// Opens `dialog` window-modal without a nested event loop and completes with its
// result code; a dialog destroyed before it finishes counts as rejected.
QCoro::Task<int> openDialog(QDialog *dialog);

}  // namespace app
