#pragma once
// First-run consent to the user agreement and the privacy policy. The answer is kept
// under "privacy_policy_agreed"; refusing ends the program.

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

namespace app {
class KVStorage;
}

namespace app::ui {

class PrivacyPolicyDialog : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<QCoro::Task<>()>;

    // What the dialog reaches outside itself; tests replace them.
    struct Hooks {
        std::function<QCoro::Task<std::shared_ptr<KVStorage>>()> openStorage;  // StorageFactory::create
        std::function<void(int code)> exitProcess;                             // ends the event loop
        std::function<void(const QString &location)> openLocation;             // the app router's push
        std::function<void()> initializeApp;                                   // AppInitializationService
    };
    static Hooks &hooks();
    static void resetHooks();

    static const QString kAgreedKey;

    // Covers `host` (a modal panel that a press outside does not close).
    PrivacyPolicyDialog(Callback onAgree, Callback onDisagree, QWidget *host);
    ~PrivacyPolicyDialog() override;

    // True when the user has agreed, now or before. Shows the dialog over `context`'s
    // page when the flag is not yet stored; while one is shown, a second call waits for
    // its answer instead of showing another.
    static QCoro::Task<bool> showIfNeeded(QWidget *context);

    // Agreement pages, as "/custom_webview" locations.
    static QString userAgreementLocation();
    static QString privacyPolicyLocation();

    bool isTicked() const;
    void setTicked(bool ticked);
    QPushButton *agreeButton() const { return m_agree; }
    QPushButton *disagreeButton() const { return m_disagree; }
    QWidget *box() const { return m_box; }
    // Closes with the answer (once).
    void finish(bool agreed);

Q_SIGNALS:
    void finished(bool agreed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static PrivacyPolicyDialog *showOver(QWidget *host);
    void layoutBox();

    QWidget *m_box = nullptr;
    QCheckBox *m_tick = nullptr;
    QPushButton *m_agree = nullptr;
    QPushButton *m_disagree = nullptr;
    bool m_finished = false;
};

}  // namespace app::ui
