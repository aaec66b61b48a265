#pragma once
// The desktop withdrawal dialogs over the invites page: the application form (checks,
// identity check, application, confirmation view) working through the page's
// InviteCubit, and the read-only detail of one application.
#include "app/presentation/invites/withdraw_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace app {

class GradientButton;
class InviteCubit;

struct WithdrawApplyForm {
    QString amount;
    QString accountName;
    QString bankName;
    QString cardNumber;
    QString bankNumber;
    QString idNumber;
};

// One error text per input, in the form's order: amount, account name, bank, card
// number, bank number, ID number.
using WithdrawApplyErrors = std::array<std::optional<QString>, 6>;

// The dialog's checks, on trimmed texts: the bank number by length only, the others
// for presence, the amount against the minimum and what is available.
WithdrawApplyErrors validateWithdrawApplyForm(const WithdrawApplyForm &form, double available);
// The leading part of `text` that is an amount with at most two decimals.
QString filterAmountInput(const QString &text);
// The address "点击查询" opens, when it is an http or https address.
bool openBankNumberLookup();

class WithdrawApplyDialog : public QWidget {
    Q_OBJECT
public:
    enum Field { amount, accountName, bankName, cardNumber, bankNumber, idNumber };
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 640;

    // The holder stays the opener's: the dialog neither creates nor closes it.
    WithdrawApplyDialog(InviteCubit *cubit, double availableCommission, QWidget *parent = nullptr);

    static QCoro::Task<> open(InviteCubit *cubit, double availableCommission);

    QLineEdit *field(Field f) const { return m_fields[f]; }
    // The error text shown under an input, empty when none.
    QString errorText(Field f) const;
    QPushButton *allButton() const { return m_all; }
    QPushButton *agreementBox() const { return m_agree; }
    QPushButton *lookupButton() const { return m_lookup; }
    GradientButton *submitButton() const { return m_submit; }
    bool isConfirmed() const { return m_sent; }
    QPushButton *doneButton() const { return m_done; }

    QCoro::Task<> submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setError(Field f, std::optional<QString> text);
    void setSubmitting(bool submitting);
    WithdrawApplyForm form() const;

    QPointer<InviteCubit> m_cubit;
    double m_available;
    std::array<QLineEdit *, 6> m_fields{};
    std::array<QLabel *, 6> m_errors{};
    QPushButton *m_all;
    QPushButton *m_agree;
    QPushButton *m_lookup;
    GradientButton *m_submit;
    QPushButton *m_done;
    QStackedWidget *m_views;
    bool m_agreed = false;
    bool m_submitting = false;
    bool m_sent = false;
};

class WithdrawDetailDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 540;

    explicit WithdrawDetailDialog(WithdrawRecord record, QWidget *parent = nullptr);

    static QCoro::Task<> open(WithdrawRecord record);

    // The detail lines as label and value, in order.
    static QList<std::pair<QString, QString>> detailRows(const WithdrawRecord &record);

private:
    WithdrawRecord m_record;
};

}  // namespace app
