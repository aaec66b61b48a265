#pragma once
// The empty-avatar form and its success dialog.
#include "app/presentation/paying/create_empty_avatar_cubit.h"
#include "app/presentation/paying/pay_cubit.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPlainTextEdit;

namespace app {

class PillButton;

class CreateEmptyAvatarScreen : public QWidget {
    Q_OBJECT
public:
    // `cubit` null: one from the locator. The screen owns and closes it.
    CreateEmptyAvatarScreen(std::optional<QString> code, std::optional<QString> redeemCode,
                            CreateEmptyAvatarCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~CreateEmptyAvatarScreen() override;

    CreateEmptyAvatarCubit *cubit() const { return m_cubit; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    PillButton *submitButton() const { return m_submit; }

    QCoro::Task<> submit();
    // What the payment sheet handed back.
    void handlePayResult(const PayResult &result);
    // Opens the success dialog for a paid order.
    QCoro::Task<> showSuccessDialog(QString orderNo);
    // Leaves the form (the page, or its dialog).
    void closeForm();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void render();

    QPointer<CreateEmptyAvatarCubit> m_cubit;
    QLineEdit *m_name;
    QPlainTextEdit *m_description;
    PillButton *m_submit;
};

// "创建成功": "完善分身" answers the new avatar's code, "暂不完善" answers nothing.
class AvatarCreatedDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 320;

    AvatarCreatedDialog(CreateEmptyAvatarCubit *cubit, QString orderNo, QWidget *parent = nullptr);
    PillButton *completeButton() const { return m_complete; }
    PillButton *laterButton() const { return m_later; }

    QCoro::Task<> complete();

private:
    QPointer<CreateEmptyAvatarCubit> m_cubit;
    QString m_orderNo;
    PillButton *m_complete;
    PillButton *m_later;
};

}  // namespace app
