/*
 * Turns a dialog's finished or destroyed signal, whichever comes first, into one result code that
 * a coroutine awaits.
 */
#include "app/core/utils/dialog_await.h"

#include "app/ui/kit/window_focus.h"

#include <QDialog>
#include <QObject>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace app {

namespace {
class DialogOutcome : public QObject {
    Q_OBJECT
public:
    int result = QDialog::Rejected;
    bool settled = false;

    void settle(int code)
    {
        // A dialog that finishes and is then destroyed can report twice: the first code stands and
        // done is emitted once.
        if (settled)
            return;
        settled = true;
        result = code;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};
}  // namespace

QCoro::Task<int> openDialog(QDialog *dialog)
{
    auto outcome = std::make_unique<DialogOutcome>();
    DialogOutcome *sink = outcome.get();
    // The sink is the context object of both connections, so they end when the outcome is
    // destroyed.
    QObject::connect(dialog, &QDialog::finished, sink, [sink](int code) { sink->settle(code); });
    QObject::connect(dialog, &QObject::destroyed, sink, [sink] { sink->settle(QDialog::Rejected); });
    ui::returnKeyboardOnHide(dialog);
    dialog->open();
    co_await qCoro(sink, &DialogOutcome::done);
    co_return outcome->result;
}

}  // namespace app

#include "dialog_await.moc"
