#pragma once
// The settings dialog's "我的订单": the paid orders as painted cards, the next page
// near the end, the invoice application dialog and the issued invoice in the browser.
// The page owns its OrderManagementCubit and closes it when it goes.
#include "app/presentation/orders/invoice_form.h"
#include "app/presentation/orders/order_management_cubit.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace app {

class GradientButton;
class OrderListModel;

namespace ui {
class ErrorView;
class PullToRefreshWidget;
}

// Card measures and painting, shared by the list and its tests.
class OrderCard {
public:
    static int height(const BillingRecord &record);
    // The action control's rect inside `card`; empty without an action row.
    static QRect actionRect(const BillingRecord &record, const QRect &card);
    static QString actionText(BillingRecord::Action action);
    static void paint(QPainter &p, const QRect &card, const BillingRecord &record, bool focused);
};

class OrderListView : public QListView {
    Q_OBJECT
public:
    explicit OrderListView(QWidget *parent = nullptr);
    void setOrders(const QList<BillingRecord> &orders, bool loadingMore);
    const QList<BillingRecord> &orders() const;
    // Where the action control of `row` lies, in viewport coordinates.
    QRect actionRect(int row) const;
    // Room after the last card.
    void setEndGap(int pixels) { setViewportMargins(0, 0, 0, pixels); }

Q_SIGNALS:
    void actionRequested(const app::BillingRecord &record);
    void nearEnd();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void checkNearEnd();
    OrderListModel *m_model;
};

// The list area both order views show: a spinner, the error with "重试", the empty
// text, or the cards. The phone's cards are pulled down to refresh and up for more; the
// desktop's ask for the next page near the end and show a spinner item meanwhile.
class OrderListArea : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, list };

    OrderListArea(OrderManagementCubit *cubit, bool phone, QWidget *parent = nullptr);

    Shown shown() const;
    OrderListView *list() const { return m_list; }
    QPushButton *retryButton() const;
    ui::PullToRefreshWidget *refresher() const { return m_refresher; }

private:
    void render();

    OrderManagementCubit *m_cubit;
    bool m_phone;
    QStackedWidget *m_stack;
    ui::ErrorView *m_error;
    OrderListView *m_list;
    ui::PullToRefreshWidget *m_refresher = nullptr;
};

class OrdersPage : public QWidget {
    Q_OBJECT
public:
    using Shown = OrderListArea::Shown;

    // Without a holder, one from OrderManagementCubit::create. Either way the page owns it.
    explicit OrdersPage(OrderManagementCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~OrdersPage() override;

    OrderManagementCubit *cubit() const { return m_cubit; }
    Shown shown() const { return m_area->shown(); }
    OrderListView *list() const { return m_area->list(); }
    QPushButton *retryButton() const { return m_area->retryButton(); }

    // What the card's action control does.
    void act(const BillingRecord &record);
    QCoro::Task<> applyInvoice(BillingRecord record);

private:
    OrderManagementCubit *m_cubit;
    OrderListArea *m_area;
};

// "开具发票" for the given orders; closes with true once the service accepts it.
class InvoiceApplyDialog : public QWidget {
    Q_OBJECT
public:
    enum Field { name, taxId, email, phone, bankName, bankAccount };
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 640;

    explicit InvoiceApplyDialog(QList<BillingRecord> orders, QWidget *parent = nullptr);
    // True when the application was accepted; false when closed otherwise.
    static QCoro::Task<bool> open(QList<BillingRecord> orders);

    QLineEdit *field(Field f) const { return m_fields[f]; }
    void setHeaderType(const QString &type);
    InvoiceForm form() const;
    GradientButton *submitButton() const { return m_submit; }
    QCoro::Task<> submit();

protected:
    // The phone's page: a full page under the navigation bar, without the note.
    InvoiceApplyDialog(QList<BillingRecord> orders, bool phone, QWidget *parent);
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relabel();

    bool m_phone = false;
    QList<BillingRecord> m_orders;
    QString m_headerType;
    QList<QLineEdit *> m_fields;
    QList<QWidget *> m_companyRows;
    QPushButton *m_corporate;
    QPushButton *m_personal;
    QLabel *m_taxLabel;
    GradientButton *m_submit;
    bool m_submitting = false;
};

// "开具发票" as a phone page, pushed by the phone's order list.
class InvoiceApplyScreen : public InvoiceApplyDialog {
    Q_OBJECT
public:
    explicit InvoiceApplyScreen(QList<BillingRecord> orders, QWidget *parent = nullptr)
        : InvoiceApplyDialog(std::move(orders), true, parent)
    {
    }
};

// Opens an issued invoice's http or https address in the browser; false otherwise.
bool openInvoiceAddress(const QString &address);

}  // namespace app
