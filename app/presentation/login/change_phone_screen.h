#pragma once
// The phone change form: a code to the current number, the new number and its
// code. It closes with the new number once the service took the change.
#include "app/presentation/login/change_phone_cubit.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace app {

class ChangePhoneCubit;
class PillButton;
class TextLink;

class ChangePhoneScreen : public QWidget {
    Q_OBJECT
public:
    // `phone`: the current number, empty when there is none.
    explicit ChangePhoneScreen(const QString &phone, QWidget *parent = nullptr);
    // Takes `cubit` over.
    ChangePhoneScreen(const QString &phone, ChangePhoneCubit *cubit, QWidget *parent = nullptr);
    ~ChangePhoneScreen() override;

    ChangePhoneCubit *cubit() const { return m_cubit; }
    const QString &phone() const { return m_phone; }

Q_SIGNALS:
    // The service took the new number; the screen closes with it next.
    void phoneChanged(const QString &phone);

private:
    void build();
    void render(const ChangePhoneState &state);
    void confirm();

    QString m_phone;
    QPointer<ChangePhoneCubit> m_cubit;
    QLabel *m_oldPhone = nullptr;
    QLineEdit *m_oldSmsCodeController = nullptr;
    QLineEdit *m_newPhoneController = nullptr;
    QLineEdit *m_newSmsCodeController = nullptr;
    TextLink *m_oldLink = nullptr;
    TextLink *m_newLink = nullptr;
    PillButton *m_confirm = nullptr;
};

}  // namespace app
