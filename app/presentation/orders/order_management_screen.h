#pragma once
// "/order_management" ("订单管理") and "/coupon" on the phone, and the routes that
// install them.
#include "app/presentation/orders/orders_page.h"
#include "app/routes/app_router.h"

#include <functional>

namespace app {

class OrderManagementScreen : public QWidget {
    Q_OBJECT
public:
    // Without a holder, one from OrderManagementCubit::create. Either way the screen owns it.
    explicit OrderManagementScreen(OrderManagementCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~OrderManagementScreen() override;

    OrderManagementCubit *cubit() const { return m_cubit; }
    OrderListArea *area() const { return m_area; }
    // What the card's action control does.
    void act(const BillingRecord &record);

private:
    OrderManagementCubit *m_cubit;
    OrderListArea *m_area;
};

void addOrderRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace app
