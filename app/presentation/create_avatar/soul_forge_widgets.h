#pragma once
// The pieces the wizard and the questionnaire draw their steps with: option tiles, the
// choice step (1 to 4), the sample pairs (step 5) and the busy veil.
#include "app/presentation/create_avatar/soul_forge_steps.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace app {

class PillButton;

namespace ui {
class ErrorView;
}

namespace soul_forge {

// A choice: its title (and a grey note under it), with the kit's selection mark while
// checked.
class OptionTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit OptionTile(QString title, QString note = QString(), QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const { return m_title; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {80, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_title;
    QString m_note;
};

// A spinner and a grey text on one line.
QWidget *loadingRow(const QString &text);

// A bordered text field of `lines` lines; `field` gets the hint, font and height.
QWidget *fieldBox(QPlainTextEdit *field, const QString &hint, int lines);
// Sets a field's text without telling its listeners, when it differs.
void setFieldText(QPlainTextEdit *field, const QString &text);

// Steps 1 to 4: the scene, the options, then (after the stream) the skip, the own words
// and "下一步".
class ChoiceStepView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int step, const QString &key)> selectOption;
        std::function<void(int step)> selectSkip;
        std::function<void(int step, const QString &text)> setCustomInput;
        std::function<void()> next;
        std::function<void()> retry{};
    };
    // `errorOnlyWhenEmpty`: the error shows only after a stream that brought neither scene
    // nor options, as the kit's error view in place of the step, with a general text when
    // there is none. Otherwise it is a red line under the step.
    ChoiceStepView(Actions actions, bool errorOnlyWhenEmpty, QWidget *parent = nullptr);

    void render(const SoulForgeProgress &progress);

    const QList<OptionTile *> &optionTiles() const { return m_tiles; }
    OptionTile *skipTile() const { return m_skip; }
    QPlainTextEdit *ownWordsField() const { return m_ownWords; }
    PillButton *nextButton() const { return m_next; }
    QLabel *errorLabel() const { return m_error; }
    ui::ErrorView *failureView() const { return m_failure; }
    QLabel *sceneLabel() const { return m_scene; }
    QWidget *loadingIndicator() const { return m_loading; }

private:
    Actions m_actions;
    bool m_errorOnlyWhenEmpty;
    int m_step = -1;
    QHash<int, QString> m_ownWordsByStep;  // each step's field keeps its text
    QWidget *m_sceneCard;
    QLabel *m_scene;
    QVBoxLayout *m_tileColumn;
    QList<OptionTile *> m_tiles;
    QWidget *m_after;
    OptionTile *m_skip;
    QPlainTextEdit *m_ownWords;
    PillButton *m_next;
    QWidget *m_loading;
    QLabel *m_error;
    ui::ErrorView *m_failure;
};

// Step 5: the sample pairs with their answer fields, the name and the final button.
class PairsStepView : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString heading;
        QString loading;
        QString button;
    };
    struct Actions {
        std::function<void(int index, const QString &text)> updateAnswer;
        std::function<void(const QString &name)> setNickname;
        std::function<void()> submit;
    };
    PairsStepView(Texts texts, Actions actions, QWidget *parent = nullptr);

    // `buttonEnabled`: whether the final button may be pressed now.
    void render(const SoulForgeProgress &progress, const std::optional<QString> &nickname, bool buttonEnabled);

    QList<QPlainTextEdit *> answerFields() const { return m_answers; }
    QLineEdit *nameField() const { return m_name; }
    PillButton *submitButton() const { return m_submit; }
    QLabel *errorLabel() const { return m_error; }
    // Drops the answer fields of pairs the progress no longer has.
    void dropUnusedAnswers(const SoulForgeProgress &progress);

private:
    void rebuildCards(const QList<SoulForgePair> &pairs);

    Texts m_texts;
    Actions m_actions;
    QList<SoulForgePair> m_shownPairs;
    QWidget *m_filled;
    QVBoxLayout *m_cardColumn;
    QList<QPlainTextEdit *> m_answers;
    QLineEdit *m_name;
    QWidget *m_empty;
    QWidget *m_loading;
    PillButton *m_submit;
    QLabel *m_error;
};

// Covers its parent with a black veil and a white card holding a spinner and a text;
// it takes every click.
class BusyVeil : public QWidget {
    Q_OBJECT
public:
    BusyVeil(QString text, int veilAlpha, QWidget *parent);
    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_alpha;
};

}  // namespace soul_forge
}  // namespace app
