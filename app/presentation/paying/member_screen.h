#pragma once
// One avatar's membership: the card, the benefits, the renewal button and the
// comparison of the tiers.
#include "app/presentation/paying/member_cubit.h"
#include "app/presentation/paying/pay_cubit.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace app {

class MemberScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogWidth = 400;
    static constexpr int kDialogHeight = 560;

    // `cubit` null: one of its own, loaded at once. The screen owns and closes it.
    explicit MemberScreen(QString avatarCode, MemberCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~MemberScreen() override;

    MemberCubit *cubit() const { return m_cubit; }
    QString badgeText() const;
    QString footText() const;
    QString planText() const;
    QWidget *planButton() const { return m_plan; }

    void openPayment();
    void handlePayResult(const PayResult &result);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    QString m_avatarCode;
    QPointer<MemberCubit> m_cubit;
    QWidget *m_card;
    QLabel *m_badge;
    QLabel *m_cardTitle;
    QLabel *m_foot;
    QLabel *m_planLabel;
    QWidget *m_plan;
};

}  // namespace app
