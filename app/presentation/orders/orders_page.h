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

class OrdersPage : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, list };

    // Without a holder, one from OrderManagementCubit::create. Either way the page owns it.
    explicit OrdersPage(OrderManagementCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~OrdersPage() override;

    OrderManagementCubit *cubit() const { return m_cubit; }
    Shown shown() const;
    OrderListView *list() const { return m_list; }
    QPushButton *retryButton() const { return m_retry; }

    // What the card's action control does.
    void act(const BillingRecord &record);
    QCoro::Task<> applyInvoice(BillingRecord record);

private:
    void render();

    OrderManagementCubit *m_cubit;
    QStackedWidget *m_stack;
    QLabel *m_errorText;
    QPushButton *m_retry;
    OrderListView *m_list;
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
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relabel();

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

// Opens an issued invoice's http or https address in the browser; false otherwise.
bool openInvoiceAddress(const QString &address);

}  // namespace app
