#pragma once
// "完善我的资料": an avatar's dating profile and what it looks for, with the birthday and
// age wheels; "保存" shows only while something differs from what was loaded.
#include "app/presentation/dating/dating_information_cubit.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace app {

class PickerSheet;

class DatingInformationScreen : public QWidget {
    Q_OBJECT
public:
    // `cubit` null: one over the locator's repository. The screen owns and closes it and
    // starts its load at once.
    explicit DatingInformationScreen(const QString &avatarCode, DatingInformationCubit *cubit = nullptr,
                                     QWidget *parent = nullptr);
    ~DatingInformationScreen() override;

    DatingInformationCubit *cubit() const { return m_cubit; }
    QAbstractButton *saveButton() const { return m_save; }
    // The chips of the own gender (1, 2, 3) and the wanted gender ("1", "2", "3").
    QList<QAbstractButton *> genderChips() const { return m_genderChips; }
    QList<QAbstractButton *> targetGenderChips() const { return m_targetChips; }
    QAbstractButton *birthdayButton() const { return m_birthday; }
    QAbstractButton *minimumAgeButton() const { return m_minAge; }
    QAbstractButton *maximumAgeButton() const { return m_maxAge; }
    QPlainTextEdit *selfIntroductionField() const { return m_introduction; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    // The red "*" of a row ("gender", "birthday", "targetGender", "targetAgeRange").
    QLabel *requiredMark(const QString &key) const;

    PickerSheet *openBirthdayPicker();
    // `minimum`: the lower end's wheel, else the upper end's.
    PickerSheet *openAgePicker(bool minimum);
    QCoro::Task<> saveTapped();

private:
    void render();

    QPointer<DatingInformationCubit> m_cubit;
    QAbstractButton *m_save = nullptr;
    QList<QAbstractButton *> m_genderChips;
    QList<QAbstractButton *> m_targetChips;
    QAbstractButton *m_birthday = nullptr;
    QAbstractButton *m_minAge = nullptr;
    QAbstractButton *m_maxAge = nullptr;
    QPlainTextEdit *m_introduction = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QHash<QString, QLabel *> m_marks;
};

}  // namespace app
