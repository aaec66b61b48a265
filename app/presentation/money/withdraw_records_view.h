#pragma once
// The phone's withdrawal records: the status colours, the card banners and the detail
// sheet's banners, the invoice buttons, the painted card, the records tab, the cancel
// dialog and the detail sheet.
#include "app/presentation/invites/withdraw_records.h"

#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QWidget>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QLabel;
class QPainter;
class QPushButton;
class QStackedWidget;

namespace app {
class WithdrawCubit;
namespace ui {
class PullToRefreshWidget;
}
}  // namespace app

namespace app::money {

class PaintedRowList;
class SnackArea;

// The review colour: amber, green, red, grey, else light grey.
QRgb reviewColour(const WithdrawRecord &record);
// The payment badge's colour, only for an approved record with a payment status 0 to 3.
std::optional<QRgb> paymentColour(const WithdrawRecord &record);

struct MoneyBanner {
    QString icon{};  // a symbol; empty with a spinner
    bool spinner = false;
    std::optional<QString> heading{};
    QString text{};
    std::optional<QString> note{};  // a second line
    QRgb colour = 0;
    bool operator==(const MoneyBanner &) const = default;
};
// The first banner of a card that applies, if any.
std::optional<MoneyBanner> cardBanner(const WithdrawRecord &record);
// The detail sheet's banner, if the state has one.
std::optional<MoneyBanner> sheetBanner(const WithdrawRecord &record);
// One button per non-blank invoice address: its label and the address.
QList<std::pair<QString, QString>> invoiceButtons(const QStringList &urls);

// The card of one record on the records tab, painted.
class PhoneWithdrawCard {
public:
    struct Geometry {
        int height = 0;
        QRect cancel;  // empty unless the record can be cancelled
        QRect detail;
    };
    static Geometry layout(const WithdrawRecord &record, int width);
    static void paint(QPainter &p, const QRect &box, const WithdrawRecord &record, bool cancelling, int spinnerPhase,
                      QPoint hover, bool focused);
};

class WithdrawRecordsTab : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, empty, list };

    explicit WithdrawRecordsTab(WithdrawCubit *cubit, QWidget *parent = nullptr);

    Shown shown() const;
    PaintedRowList *list() const { return m_list; }
    ui::PullToRefreshWidget *refresher() const { return m_refresh; }
    const QList<WithdrawRecord> &records() const { return m_records; }
    // What a tap on the cancel and detail controls of a card does.
    QCoro::Task<> confirmCancel(WithdrawRecord record);
    void openDetail(const WithdrawRecord &record);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void render();

    QPointer<WithdrawCubit> m_cubit;
    QStackedWidget *m_stack;
    PaintedRowList *m_list;
    ui::PullToRefreshWidget *m_refresh;
    QList<WithdrawRecord> m_records;
    std::optional<qint64> m_cancellingId;
    int m_spinnerTimer = 0;
    int m_spinnerPhase = 0;
};

// "确认撤销": the amount and time of the record, "取消" and the red confirmation, busy
// until the cancellation ends.
class WithdrawCancelDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 300;

    WithdrawCancelDialog(WithdrawCubit *cubit, WithdrawRecord record, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_back; }
    QPushButton *confirmButton() const { return m_confirm; }
    bool isBusy() const { return m_busy; }
    QCoro::Task<> confirm();

private:
    QPointer<WithdrawCubit> m_cubit;
    WithdrawRecord m_record;
    QPushButton *m_back;
    QPushButton *m_confirm;
    QWidget *m_spinner;
    bool m_busy = false;
};

// The sheet from the bottom with the whole application; its downloads report in its own
// snack area.
class WithdrawDetailSheet : public QWidget {
    Q_OBJECT
public:
    // Covers `host` (a barrier and the sheet at 80 % of its height).
    WithdrawDetailSheet(WithdrawRecord record, QWidget *host);

    QWidget *sheet() const { return m_sheet; }
    SnackArea *snackArea() const { return m_snack; }
    QList<QPushButton *> invoiceButtons() const { return m_invoices; }
    // Label and value of the shown rows, in order.
    QList<std::pair<QString, QString>> rows() const { return m_rows; }
    std::optional<MoneyBanner> banner() const { return m_banner; }

    static QList<std::pair<QString, QString>> detailRows(const WithdrawRecord &record);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab stays inside the sheet while it is open.
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    WithdrawRecord m_record;
    QWidget *m_sheet;
    SnackArea *m_snack;
    QList<QPushButton *> m_invoices;
    QList<std::pair<QString, QString>> m_rows;
    std::optional<MoneyBanner> m_banner;
};

}  // namespace app::money
