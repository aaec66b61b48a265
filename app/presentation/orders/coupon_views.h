#pragma once
// The coupon list both coupon views show: the redemption section (the dashed code
// field, "兑换", "兑换记录") above painted ticket cards, pulled down to refresh and up
// for the next page. The phone's `CouponScreen` and the settings dialog's `CouponsPage`
// each own the CouponCubit they show.
#include "app/presentation/orders/coupon_cubit.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QStackedWidget;

namespace app {

class AuthCubit;
class GradientButton;
class CouponListModel;

namespace ui {
class BaseListView;
}

class CouponCard {
public:
    static constexpr int kHeight = 96;
    static constexpr int kStub = 76;  // the "兑换券" part at the left
    static QRect useRect(const QRect &card);
    static void paint(QPainter &p, const QRect &card, const Coupon &coupon, bool focused);
};

// The input's frame: a rounded outline of 5 px dashes every 10 px.
class DashedCodeField : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 67;
    explicit DashedCodeField(QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_field;
};

class CouponList : public QWidget {
    Q_OBJECT
public:
    explicit CouponList(CouponCubit *cubit, QWidget *parent = nullptr);

    QLineEdit *codeField() const { return m_code->field(); }
    GradientButton *redeemButton() const { return m_redeem; }
    ui::BaseListView *list() const { return m_list; }
    // Where the "去使用" control of `row` lies, in the list viewport's coordinates.
    QRect useRect(int row) const;

Q_SIGNALS:
    void useRequested(const app::Coupon &coupon);

private:
    void render();

    CouponCubit *m_cubit;
    CouponListModel *m_model;
    DashedCodeField *m_code;
    GradientButton *m_redeem;
    ui::BaseListView *m_list;
};

// "去使用": avatar creation for a type-1 voucher (leaving a dialog it sits in first).
void useCoupon(const Coupon &coupon, QWidget *from);

// The settings dialog's "我的卡券".
class CouponsPage : public QWidget {
    Q_OBJECT
public:
    // Without a holder, one from CouponCubit::create. Either way the page owns it.
    explicit CouponsPage(CouponCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~CouponsPage() override;

    CouponCubit *cubit() const { return m_cubit; }
    CouponList *couponList() const { return m_list; }

private:
    CouponCubit *m_cubit;
    CouponList *m_list;
};

// "/coupon": the list while signed in, else the sign-in hint; the holder lives only
// while signed in, and signing in loads page 1 again.
class CouponScreen : public QWidget {
    Q_OBJECT
public:
    // `make` builds the holder (CouponCubit::create unless given); `auth` is the app's one.
    explicit CouponScreen(AuthCubit *auth = nullptr, std::function<CouponCubit *()> make = {}, QWidget *parent = nullptr);
    ~CouponScreen() override;

    CouponCubit *cubit() const { return m_cubit; }
    CouponList *couponList() const { return m_list; }
    bool showsSignInHint() const;

private:
    void follow();

    QPointer<AuthCubit> m_auth;
    std::function<CouponCubit *()> m_make;
    QStackedWidget *m_stack;
    QWidget *m_signInHint;
    CouponCubit *m_cubit = nullptr;
    CouponList *m_list = nullptr;
    bool m_signedIn = false;
};

}  // namespace app
