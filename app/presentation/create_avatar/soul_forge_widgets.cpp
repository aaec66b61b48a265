/*
 * Draws the option tiles, the choice step, the question and answer step and the dimming layer
 * shown while waiting. Data goes one way: a step view's render copies SoulForgeProgress into its
 * widgets, and what the user does leaves through the Actions callbacks, each of which may be
 * unset. Field texts written by render are set with signals blocked, so they do not come back as
 * user input. Both views keep their widgets between renders where they can, since a render may
 * come while the user is typing or options stream in.
 */
#include "app/presentation/create_avatar/soul_forge_widgets.h"

#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/login/login_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace app::soul_forge {

namespace {

constexpr QRgb kTileBorder = 0xFFE5E7EB;
constexpr QRgb kChosenFill = 0xFFFFF4EB;
constexpr QRgb kSceneFill = 0xFFF0F6FF;
// heightForWidth and paintEvent both lay the tile out from these; the two must agree, or the texts
// are cut off or leave a gap.
constexpr int kTilePadX = 16;
constexpr int kTilePadY = 12;
constexpr int kNoteGap = 4;

QFont tileFont() { return ui::AppFonts::font(15, 500); }
QFont noteFont() { return ui::AppFonts::font(12); }

// The tall rectangle leaves the width as the only limit, and a width below 1, as on a tile
// narrower than its padding, counts as 1. Empty text takes no height, so a caller that needs one
// line reserves it itself.
int wrappedHeight(const QFont &font, const QString &text, int width)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap, text).height();
}

QWidget *tintedCard(QLabel *content, QRgb fill, const char *name)
{
    auto *card = new QWidget;
    card->setObjectName(QString::fromLatin1(name));
    // A plain QWidget paints a style sheet background only with this attribute. The selector by
    // object name keeps the fill and the radius off the label inside.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:12px;}")
                            .arg(QString::fromLatin1(name), QColor::fromRgba(fill).name()));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(content);
    return card;
}

// A step's own error, a red line under its form.
QLabel *errorText()
{
    QLabel *label = frameLabel(QString(), 14, 400, ui::palette::error, true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

QString serviceTroubleText() { return QStringLiteral("服务异常，请稍后重试！"); }

}  // namespace

// The tile draws its own texts, so the accessible name is what tells a screen reader the title.
// Its height depends on how the texts wrap, and a layout asks heightForWidth only if the size
// policy says so.
OptionTile::OptionTile(QString title, QString note, QWidget *parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_note(std::move(note))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A title that grows while it streams may wrap to a new line, so the layout has to ask for the
// height again. An unchanged title returns early and costs no layout pass.
void OptionTile::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

// Padding, the title at no less than one line, then the gap and the note if there is one. At width
// 320 the texts get 320 - 2 * 16 = 288; a title 20 high and a note 15 high make 24 + 20 + 4 + 15 =
// 63.
int OptionTile::heightForWidth(int width) const
{
    const int inner = width - 2 * kTilePadX;
    int height = 2 * kTilePadY + std::max(wrappedHeight(tileFont(), m_title, inner), QFontMetrics(tileFont()).height());
    if (!m_note.isEmpty())
        height += kNoteGap + wrappedHeight(noteFont(), m_note, inner);
    return height;
}

// Measured at the current width but at least 320, so a tile not laid out yet does not report the
// height of text squeezed into a narrow column.
QSize OptionTile::sizeHint() const
{
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

void OptionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 px pen on a row of pixels, so the border stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(kTileBorder), 1));
    p.setBrush(QColor::fromRgba(ui::palette::white));
    p.drawRoundedRect(box, 12, 12);
    // Painted over the plain box but before the texts, so its fill cannot cover them.
    if (isChecked())
        ui::paintSelectionMark(p, QRectF(rect()), 12,
                               {.accent = ui::palette::moneyOrange, .fill = kChosenFill, .tick = false});
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, QRectF(rect()), 12);
    const QRect inner = rect().adjusted(kTilePadX, kTilePadY, -kTilePadX, -kTilePadY);
    p.setFont(tileFont());
    p.setPen(QColor::fromRgba(ui::palette::titleText));
    const int titleHeight = std::max(wrappedHeight(tileFont(), m_title, inner.width()), QFontMetrics(tileFont()).height());
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), titleHeight), Qt::TextWordWrap, m_title);
    if (m_note.isEmpty())
        return;
    p.setFont(noteFont());
    p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
    p.drawText(QRect(inner.left(), inner.top() + titleHeight + kNoteGap, inner.width(), inner.height()),
               Qt::TextWordWrap, m_note);
}

void OptionTile::keyPressEvent(QKeyEvent *event)
{
    // Enter picks the tile as Space does.
    if (ui::isActivationKey(event) && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // click() toggles the tile and emits clicked just as a mouse click does, so the handlers
        // need no key case of their own.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QWidget *loadingRow(const QString &text)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(8);
    line->addStretch();
    line->addWidget(new ui::CircularProgress(18, 2));
    line->addWidget(frameLabel(text, 14, 400, ui::palette::textGrey));
    line->addStretch();
    return row;
}

// Sets up the given field and puts it in a bordered box, which becomes its parent through the
// layout. The height is fixed to `lines` rows: with a line spacing of 20, three rows give 60 + 8 =
// 68, of which 4 go to the document margins. Longer text scrolls.
QWidget *fieldBox(QPlainTextEdit *field, const QString &hint, int lines)
{
    const QFont font = ui::AppFonts::font(14);
    field->setFrameShape(QFrame::NoFrame);
    field->setFont(font);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    // Tab moves on to the next control instead of typing a tab, which would hold keyboard users in
    // the field.
    field->setTabChangesFocus(true);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->document()->setDocumentMargin(2);
    field->setFixedHeight(int(std::ceil(QFontMetricsF(font).lineSpacing() * lines)) + 8);
    useThinScrollBars(field);
    useHintColour(field);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("soulForgeFieldBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#soulForgeFieldBox{background:#FFFFFF;border:1px solid #E5E7EB;border-radius:12px;}"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(field);
    ui::pressesReachField(box, field);
    return box;
}

// For text that comes from state, not from the user. Equal text returns at once, because
// setPlainText would throw away the cursor position and the undo history in the middle of typing.
// The blocked signals keep textChanged from reporting the text back through the actions.
void setFieldText(QPlainTextEdit *field, const QString &text)
{
    if (field->toPlainText() == text)
        return;
    const QSignalBlocker quiet(field);
    field->setPlainText(text);
    field->moveCursor(QTextCursor::End);
}

// Builds the fixed parts once and leaves the tile column empty for render to fill. m_after groups
// what follows the options (the skip tile, the own words and the next button), so one call shows
// or hides them together.
ChoiceStepView::ChoiceStepView(Actions actions, bool errorOnlyWhenEmpty, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_errorOnlyWhenEmpty(errorOnlyWhenEmpty),
      m_scene(frameLabel(QString(), 15, 400, ui::palette::titleText, true)), m_tileColumn(new QVBoxLayout),
      m_after(new QWidget),
      m_skip(new OptionTile(QStringLiteral("以上都不符合"), QStringLiteral("建议在下方输入框描述，生成效果更精准"))),
      m_ownWords(new QPlainTextEdit), m_next(new PillButton(QStringLiteral("下一步"))),
      m_loading(loadingRow(QStringLiteral("正在生成选项..."))), m_error(errorText()), m_failure(new ui::ErrorView)
{
    m_scene->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sceneCard = tintedCard(m_scene, kSceneFill, "soulForgeScene");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_sceneCard);
    m_tileColumn->setSpacing(10);
    column->addLayout(m_tileColumn);

    auto *after = new QVBoxLayout(m_after);
    after->setContentsMargins(0, 0, 0, 0);
    after->setSpacing(10);
    after->addWidget(m_skip);
    after->addSpacing(6);
    after->addWidget(frameLabel(QStringLiteral("用你自己的话描述 Ta 会怎么做"), 14, 600, ui::palette::titleText, true));
    after->addWidget(fieldBox(m_ownWords, QStringLiteral("用你自己的话描述..."), 3));
    after->addSpacing(8);
    m_next->setFixedHeight(PillButton::kHeight);
    after->addWidget(m_next);
    column->addWidget(m_after);
    column->addWidget(m_loading);
    column->addWidget(m_error);
    m_failure->hide();
    m_failure->setRetryVisible(bool(m_actions.retry));
    column->addWidget(m_failure);

    connect(m_failure, &ui::ErrorView::retry, this, [this] {
        if (m_actions.retry)
            m_actions.retry();
    });
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        if (m_actions.selectSkip)
            m_actions.selectSkip(m_step);
    });
    // m_step is read when the signal fires, so the text goes to the step shown at that moment. The
    // view's own record by step is what render puts back when the user returns to a step.
    connect(m_ownWords, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_ownWords->toPlainText();
        m_ownWordsByStep.insert(m_step, text);
        if (m_actions.setCustomInput)
            m_actions.setCustomInput(m_step, text);
    });
    connect(m_next, &PillButton::clicked, this, [this] {
        if (m_actions.next)
            m_actions.next();
    });
}

void ChoiceStepView::render(const SoulForgeProgress &progress)
{
    const int step = progress.currentStep;
    // Only a change of step reloads the field, and a step without a record shows it empty. Between
    // changes render leaves the user's text alone.
    if (step != m_step) {
        m_step = step;
        setFieldText(m_ownWords, m_ownWordsByStep.value(step));
    }
    const SoulForgeStepData data = progress.dataOf(step);
    const QString scene = data.sceneDescription.value_or(QString());
    m_scene->setText(scene);
    m_sceneCard->setVisible(!scene.isEmpty());

    // Tiles are kept and only their texts change, so a tile under the pointer or the
    // keyboard stays the same while options stream in.
    const QString chosen = progress.stepChoices.value(step);
    const bool hasChoice = progress.stepChoices.contains(step);
    const QStringList &keys = data.options.keys;
    // Surplus tiles go from the end, and deleting a tile also takes it out of the layout. After
    // this there are no more tiles than keys, so the loop below either reuses tile i or appends
    // exactly one.
    while (m_tiles.size() > keys.size())
        delete m_tiles.takeLast();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString &key = keys.at(i);
        const QString title = key + QStringLiteral(": ") + data.options.value(key);
        if (i == m_tiles.size()) {
            auto *tile = new OptionTile(title);
            // The key is read from the tile at click time, not captured, since a kept tile can
            // come to stand for another option.
            connect(tile, &QAbstractButton::clicked, this, [this, tile] {
                const qsizetype at = m_tiles.indexOf(tile);
                if (at >= 0 && m_actions.selectOption)
                    m_actions.selectOption(m_step, tile->property("optionKey").toString());
            });
            m_tileColumn->addWidget(tile);
            m_tiles.append(tile);
        }
        OptionTile *tile = m_tiles.at(i);
        tile->setProperty("optionKey", key);
        tile->setTitle(title);
        // A missing choice reads as a null string, which equals an empty key; without hasChoice an
        // option streamed without a key would look chosen. Setting the state here also overrides
        // the toggle a click makes by itself.
        tile->setChecked(hasChoice && chosen == key);
    }
    const bool streaming = progress.isStreamLoading;
    // These controls wait until the stream has stopped and left at least one option.
    m_after->setVisible(!keys.isEmpty() && !streaming);
    m_skip->setChecked(progress.skipped(step));
    m_next->setEnabled(progress.isAnswered(step));
    m_loading->setVisible(streaming);

    // In this mode the failure view appears only when the step has neither scene nor options after
    // loading, with the general service text if no error is set; once either is there, the error
    // is not shown here. In the other mode the red line follows progress.error, whatever has
    // streamed.
    if (m_errorOnlyWhenEmpty) {
        const bool empty = !streaming && scene.isEmpty() && keys.isEmpty();
        m_failure->setMessage(empty ? progress.error.value_or(serviceTroubleText()) : QString());
        m_failure->setVisible(empty);
    } else {
        m_error->setText(progress.error.value_or(QString()));
        m_error->setVisible(progress.error.has_value());
    }
}

// The loading row and the button take their texts from m_texts, as texts has been moved from;
// m_texts must therefore stay declared before both. m_empty gets its card in the body, once its
// label is aligned.
PairsStepView::PairsStepView(Texts texts, Actions actions, QWidget *parent)
    : QWidget(parent), m_texts(std::move(texts)), m_actions(std::move(actions)), m_filled(new QWidget),
      m_cardColumn(new QVBoxLayout), m_name(new QLineEdit), m_empty(nullptr), m_loading(loadingRow(m_texts.loading)),
      m_submit(new PillButton(m_texts.button)), m_error(errorText())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *filled = new QVBoxLayout(m_filled);
    filled->setContentsMargins(0, 0, 0, 0);
    filled->setSpacing(12);
    filled->addWidget(frameLabel(m_texts.heading, 14, 400, ui::palette::textGrey, true));
    m_cardColumn->setSpacing(12);
    filled->addLayout(m_cardColumn);
    filled->addSpacing(8);
    filled->addWidget(frameLabel(QStringLiteral("最后，给 Ta 取个独特的名字吧"), 16, 600, ui::palette::titleText, true));
    m_name->setFrame(false);
    m_name->setFont(ui::AppFonts::font(14));
    m_name->setPlaceholderText(QStringLiteral("请输入分身昵称"));
    m_name->setAccessibleName(QStringLiteral("分身昵称"));
    m_name->setFixedHeight(32);
    useHintColour(m_name);
    auto *nameBox = new QWidget;
    nameBox->setObjectName(QStringLiteral("soulForgeNameBox"));
    nameBox->setAttribute(Qt::WA_StyledBackground);
    nameBox->setStyleSheet(QStringLiteral("#soulForgeNameBox{background:#FFFFFF;border:1px solid #E5E7EB;border-radius:12px;}"));
    auto *nameLayout = new QVBoxLayout(nameBox);
    nameLayout->setContentsMargins(12, 4, 12, 4);
    nameLayout->addWidget(m_name);
    ui::pressesReachField(nameBox, m_name);
    filled->addWidget(nameBox);
    column->addWidget(m_filled);

    QLabel *none = frameLabel(QStringLiteral("暂无预设问答内容"), 14, 400, ui::palette::symbolGrey);
    none->setAlignment(Qt::AlignCenter);
    m_empty = tintedCard(none, ui::palette::bannerGrey, "soulForgeNoPairs");
    column->addWidget(m_empty);
    column->addWidget(m_loading);
    m_submit->setFixedHeight(PillButton::kHeight);
    column->addSpacing(4);
    column->addWidget(m_submit);
    column->addWidget(m_error);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_actions.setNickname)
            m_actions.setNickname(text);
    });
    connect(m_submit, &PillButton::clicked, this, [this] {
        if (m_actions.submit)
            m_actions.submit();
    });
}

// Replaces all cards with new ones whose answer fields are blank until render fills them. Deleting
// a layout item does not delete its widget, so both are freed here.
void PairsStepView::rebuildCards(const QList<SoulForgePair> &pairs)
{
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_answers.clear();
    for (int i = 0; i < pairs.size(); ++i) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("soulForgePair"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#soulForgePair{background:#F8F9FB;border-radius:12px;}"));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(8);
        QLabel *question = frameLabel(QString::number(i + 1) + QStringLiteral("、") + pairs.at(i).question, 15, 600,
                                      ui::palette::titleText, true);
        question->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(question);
        auto *answer = new QPlainTextEdit;
        layout->addWidget(fieldBox(answer, QStringLiteral("请输入答案"), 2));
        // The captured index is the key in userModifiedAnswers. It stays right because render
        // rebuilds the cards whenever the list of pairs differs.
        connect(answer, &QPlainTextEdit::textChanged, this, [this, answer, i] {
            if (m_actions.updateAnswer)
                m_actions.updateAnswer(i, answer->toPlainText());
        });
        m_cardColumn->addWidget(card);
        m_answers.append(answer);
    }
    m_shownPairs = pairs;
}

// Trims the cards without a full render when there are fewer pairs than fields, as after clearStep
// emptied step 5, so that no field is left to report edits for a pair that is gone. An equal or
// larger count is left to render, which also fills the fields rebuilt here.
void PairsStepView::dropUnusedAnswers(const SoulForgeProgress &progress)
{
    if (progress.presetQuestions.size() < m_answers.size())
        rebuildCards(progress.presetQuestions);
}

void PairsStepView::render(const SoulForgeProgress &progress, const std::optional<QString> &nickname, bool buttonEnabled)
{
    // The pairs hold the preset answers, not the edited ones, so typing an answer does not rebuild
    // the cards and lose the focus.
    if (progress.presetQuestions != m_shownPairs)
        rebuildCards(progress.presetQuestions);
    for (int i = 0; i < m_answers.size(); ++i)
        setFieldText(m_answers.at(i), progress.userModifiedAnswers.value(i));
    const QString name = nickname.value_or(QString());
    // While the user types, the two texts match once the state has taken the edit, and the cursor
    // stays where it is.
    if (m_name->text() != name) {
        const QSignalBlocker quiet(m_name);
        m_name->setText(name);
    }
    const bool streaming = progress.isStreamLoading;
    const bool hasPairs = !progress.presetQuestions.isEmpty();
    m_filled->setVisible(hasPairs);
    m_empty->setVisible(!hasPairs && !streaming);
    m_loading->setVisible(streaming);
    // The button shows even when there are no pairs; whether it can be pressed is up to the
    // caller.
    m_submit->setVisible(!streaming);
    m_submit->setEnabled(buttonEnabled);
    m_error->setText(progress.error.value_or(QString()));
    m_error->setVisible(progress.error.has_value());
}

// parent must not be null: the veil follows its size through an event filter, not a layout, and so
// can lie over the parent's other children. Mouse events stop at the veil instead of going on to
// the parent. veilAlpha runs from 0, clear, to 255, solid black; 138 is about 54 percent.
BusyVeil::BusyVeil(QString text, int veilAlpha, QWidget *parent) : QWidget(parent), m_text(std::move(text)), m_alpha(veilAlpha)
{
    setObjectName(QStringLiteral("soulForgeBusyVeil"));
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("soulForgeBusyCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#soulForgeBusyCard{background:#FFFFFF;border-radius:12px;}"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(28, 24, 28, 20);
    cardColumn->setSpacing(14);
    cardColumn->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignHCenter);
    cardColumn->addWidget(frameLabel(m_text, 15, 500, ui::palette::titleText), 0, Qt::AlignHCenter);
    auto *column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch();
    setAttribute(Qt::WA_NoMousePropagation);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

// The resize event comes after the parent has taken its new size, so rect() is current here, and a
// hidden veil follows too. Returning the base result lets the parent still handle the event
// itself.
bool BusyVeil::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void BusyVeil::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, m_alpha));
}

}  // namespace app::soul_forge
