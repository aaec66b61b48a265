#pragma once
// "收费模式设置": free or paid talking, and the points per question. At "/charge_mode".
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QVBoxLayout;

namespace app {

class ChargeModeCubit;
namespace profile {
class PillButton;
}

class ChargeModeScreen : public QWidget {
    Q_OBJECT
public:
    // Loads the charge settings at once.
    explicit ChargeModeScreen(QString avatarCode, QWidget *parent = nullptr);
    // With a holder (tests, gallery); nothing is loaded.
    ChargeModeScreen(std::unique_ptr<ChargeModeCubit> cubit, QWidget *parent = nullptr);
    ~ChargeModeScreen() override;

    ChargeModeCubit *cubit() const { return m_cubit.get(); }
    QLineEdit *pointsField() const { return m_points; }
    QWidget *saveButton() const { return m_save; }
    // Taps the mode card of `mode`.
    void tapMode(int mode);

private:
    void build();
    void apply();
    void onSave();

    std::unique_ptr<ChargeModeCubit> m_cubit;
    QWidget *m_spinner = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_cards[2] = {nullptr, nullptr};
    QWidget *m_paidPart = nullptr;
    QLineEdit *m_points = nullptr;
    QWidget *m_save = nullptr;
    int m_lastStatus = -1;
    QString m_lastError;
};

}  // namespace app
