#pragma once
// "分身装扮": the detail text, the time-mark gallery of pictures and videos, the suggested
// questions and the poster of one avatar, saved in one go. At "/avatar_decoration".
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace app {

class AvatarDecorationCubit;
struct AvatarDecorationState;

class AvatarDecorationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDetailLimit = 200;
    static constexpr int kQuestionLimit = 20;

    // Loads the decoration at once.
    explicit AvatarDecorationScreen(QString avatarCode, QWidget *parent = nullptr);
    // With a holder (tests, gallery); nothing is loaded.
    explicit AvatarDecorationScreen(std::unique_ptr<AvatarDecorationCubit> cubit, QWidget *parent = nullptr);
    ~AvatarDecorationScreen() override;

    AvatarDecorationCubit *cubit() const { return m_cubit.get(); }
    QPlainTextEdit *detailField() const { return m_detail; }
    QLabel *detailCounter() const { return m_counter; }
    QPushButton *saveButton() const { return m_save; }
    // The open bottom sheet (question, poster or media), null when none.
    QWidget *openSheet() const { return m_sheet; }
    void openQuestionSheet();
    void openPosterSheet();
    void openMediaSheet(int slot);
    // The question sheet's field, null when it is not open.
    QLineEdit *questionField() const;
    // Opens an address as the preview does: a video outside, a picture full screen.
    void preview(const QString &address);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void apply();
    void rebuildSections();
    void showSheet(QWidget *panel);
    void closeSheet();
    QWidget *optionSheet(std::function<void()> reupload, std::function<void()> remove);

    std::unique_ptr<AvatarDecorationCubit> m_cubit;
    QWidget *m_spinner = nullptr;
    QWidget *m_page = nullptr;
    QPushButton *m_save = nullptr;
    QPlainTextEdit *m_detail = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_marks = nullptr;
    QHBoxLayout *m_marksRow = nullptr;
    QWidget *m_questionAdd = nullptr;
    QWidget *m_questions = nullptr;
    QWidget *m_poster = nullptr;
    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_questionField;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastSuccess;
    QString m_marksKey;
    QString m_questionsKey;
    QString m_posterKey;
};

}  // namespace app
