#pragma once
// The phone's withdrawal page at "/withdraw": the tabs "申请提现" (the application form)
// and "提现记录" (the records, reloaded whenever that tab comes to rest). The form lives
// in the screen; the holder's validation, identity check, upload and application do the
// work in that order.
#include "app/presentation/invites/withdraw_records.h"
#include "app/routes/app_router.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace app {
class GradientButton;
class WithdrawCubit;
namespace ui {
class PullToRefreshWidget;
class SwipePager;
class TabController;
}  // namespace ui
}  // namespace app

namespace app::money {

class ElidedText;
class SnackArea;
class WithdrawRecordsTab;

// What the input filters keep: the leading part of `text` that matches `pattern`, at
// most `maxLength` characters (0: no limit).
QString leadingMatch(const QString &text, const QString &pattern, int maxLength = 0);
// "x.xx MB" of a size in bytes.
QString megabytesText(qint64 bytes);

class WithdrawApplyTab : public QWidget {
    Q_OBJECT
public:
    enum Field { amount, bankName, bankNumber, accountName, idCard, cardNumber };
    enum class Shown { loading, failed, form };
    static constexpr qint64 kMaxInvoiceBytes = 10 * 1024 * 1024;

    WithdrawApplyTab(WithdrawCubit *cubit, SnackArea *snack, QWidget *parent = nullptr);

    Shown shown() const;
    QLineEdit *field(Field f) const { return m_fields[f]; }
    // The message under a field, empty when none.
    QString message(Field f) const;
    const BankCardInfo &bankCardInfo() const { return m_info; }
    const std::optional<InvoiceFileInfo> &invoiceFile() const { return m_file; }
    bool agreed() const { return m_agreed; }
    bool canSubmit() const;

    QPushButton *allButton() const { return m_all; }
    QPushButton *lookupButton() const { return m_lookup; }
    QPushButton *uploadArea() const { return m_upload; }
    QPushButton *removeFileButton() const { return m_removeFile; }
    QPushButton *agreementBox() const { return m_agree; }
    QList<QPushButton *> guideLinks() const { return m_guides; }
    GradientButton *submitButton() const { return m_submit; }
    QPushButton *retryButton() const { return m_retry; }
    ui::PullToRefreshWidget *refresher() const { return m_refresh; }

    QCoro::Task<> pickInvoice();
    // Takes a picked file, unless it is too large.
    void takeInvoice(const InvoiceFileInfo &file);
    QCoro::Task<> submit();
    void openLookup();

    // Where "点击查询" opens its address; tests install their own.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);

private:
    void render();
    void showErrorOfState();
    void setMessage(Field f, const std::optional<QString> &text);
    void showErrors(const BankCardErrors &errors);
    void updateFileArea();
    void updateSubmit();
    void clearForm();

    QPointer<WithdrawCubit> m_cubit;
    QPointer<SnackArea> m_snack;
    QStackedWidget *m_stack;
    ui::PullToRefreshWidget *m_refresh;
    QPushButton *m_retry;
    std::array<QLineEdit *, 6> m_fields{};
    std::array<QLabel *, 6> m_messages{};
    QLabel *m_availableLine;
    QPushButton *m_all;
    QPushButton *m_lookup;
    QStackedWidget *m_fileStack;
    QPushButton *m_upload;
    ElidedText *m_fileName;
    QLabel *m_fileSize;
    QPushButton *m_removeFile;
    QPushButton *m_agree;
    QList<QPushButton *> m_guides;
    GradientButton *m_submit;

    BankCardInfo m_info;
    std::optional<InvoiceFileInfo> m_file;
    bool m_agreed = false;
    bool m_submitting = false;
    bool m_picking = false;
};

class WithdrawScreen : public QWidget {
    Q_OBJECT
public:
    // The holder belongs to the route's scope.
    explicit WithdrawScreen(WithdrawCubit *cubit, QWidget *parent = nullptr);

    WithdrawApplyTab *applyTab() const { return m_apply; }
    WithdrawRecordsTab *recordsTab() const { return m_records; }
    SnackArea *snackArea() const { return m_snack; }
    int currentTab() const;
    void selectTab(int index);

private:
    void tabMoved();

    QPointer<WithdrawCubit> m_cubit;
    ui::TabController *m_tabs;
    ui::SwipePager *m_pages;
    WithdrawApplyTab *m_apply;
    WithdrawRecordsTab *m_records;
    SnackArea *m_snack;
    bool m_restedOnRecords = false;
    bool m_restCheckQueued = false;
};

}  // namespace app::money
