#pragma once
// The payment sheet: what is bought, the price, the terms, and the pay button that
// places the order and opens the service's payment page.
#include "app/presentation/paying/pay_cubit.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace app {

class PillButton;

struct PayViewArgs {
    PaymentType type = PaymentType::createAvatar;
    QString avatarCode{};
    std::optional<QString> inviteCode{};
    QJsonObject soulForgeRequest{};
    QString version{};
    // Called after the sheet closed with a completed or pending payment.
    std::function<void(const PayResult &)> onResult{};
};

class PayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 640;

    // `cubit` null: one from the locator. The view closes it when it goes.
    explicit PayView(PayViewArgs args, PayCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~PayView() override;

    // Opens the sheet as a dialog over the window.
    static void open(PayViewArgs args);
    // Closes the closest sheet or page holding `inside`, handing `value` back.
    static void closeHost(QWidget *inside, const QVariant &value = {});

    PayCubit *cubit() const { return m_cubit; }
    PillButton *payButton() const { return m_pay; }

    QCoro::Task<> payNow();
    void onPageBack(QWidget *page);

private:
    void render();

    PayViewArgs m_args;
    QPointer<PayCubit> m_cubit;
    PillButton *m_pay;
    bool m_finished = false;
};

}  // namespace app
