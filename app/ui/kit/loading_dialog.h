#pragma once
// Modal panels over the current page, inside its window: a plain "please wait" and the
// progress of a save that goes on in the background on the service.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace app::ui {

struct LoadingDialogState {
    bool isLoading = false;
    bool isSuccess = false;
    std::optional<QString> errorMessage{};
    QString title{};
    QString message{};
    std::optional<QString> successMessage{};

    static LoadingDialogState loading();
    static LoadingDialogState success();
    static LoadingDialogState error(const QString &message);

    bool operator==(const LoadingDialogState &) const = default;
};

// The observable value the caller replaces to move the progress dialog on.
class LoadingDialogStateValue : public QObject {
    Q_OBJECT
public:
    explicit LoadingDialogStateValue(LoadingDialogState initial = LoadingDialogState::loading(),
                                     QObject *parent = nullptr);

    const LoadingDialogState &value() const { return m_value; }
    void setValue(LoadingDialogState value);

Q_SIGNALS:
    void changed();

private:
    LoadingDialogState m_value;
};

// The progress dialog's card. Every way it closes calls the close callback exactly once.
class ProgressDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int autoCloseDelayMs = 800;

    ProgressDialog(std::function<void()> onClose, std::function<void()> onRetry,
                   LoadingDialogStateValue *state, QWidget *parent = nullptr);

    bool isFinished() const { return m_finished; }
    // Shows a success that closes on its own a moment later, with what its close does.
    bool closesByItself() const;

    // A request from outside (Esc, back, close()): the callback runs first, then the dialog closes.
    void reject();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void rebuild();
    void clearContent();
    // Closes the dialog, then calls the callback; nothing once it is finished.
    void finish();
    // Marks the dialog finished and deaf to later states; false when it already was.
    bool markFinished();
    void closePanel();

    std::function<void()> m_onClose;
    std::function<void()> m_onRetry;
    QPointer<LoadingDialogStateValue> m_state;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;  // the current state's controls
    bool m_finished = false;
};

class LoadingDialog {
public:
    LoadingDialog() = delete;

    // Opens the spinner-and-message dialog, which the user cannot dismiss; returns its card
    // at once (null when there is no window to show it in).
    static QWidget *showLoading(QWidget *context, const QString &message);
    // Closes the topmost loading or progress dialog of the context's window, if there is one.
    static void dismiss(QWidget *context);
    // Opens the progress dialog driven by `state`; returns at once.
    static ProgressDialog *showProgress(QWidget *context, std::function<void()> onClose,
                                        std::function<void()> onRetry,
                                        LoadingDialogStateValue *state);
    // The same, for work that "重试" starts over: the failed dialog closes (running
    // `onClose`) before `onRestart` runs.
    static ProgressDialog *showRestartableProgress(QWidget *context, std::function<void()> onClose,
                                                   std::function<void()> onRestart,
                                                   LoadingDialogStateValue *state);
};

}  // namespace app::ui
