/*
 * Edits one text of a group and either returns it as the page's result or passes it to a save
 * callback first. The constructor picks a single-line or a multi-line field, and field(), text()
 * and setText() hide that choice from the rest. Every edit goes through onTextChanged() to
 * render(), which derives the counter, button, field and dismissal from the text and the two flags
 * m_changed and m_saving. save() sets m_saving around the callback and closes the page only after
 * success.
 */
#include "app/presentation/group/group_info_edit_screen.h"

#include "app/core/utils/page_dialog.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/login/login_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/navigation.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app {

// The values are matched by position, so their order here must follow the order in Args.
GroupInfoEditScreen::Args GroupInfoEditScreen::argsFromRoute(const GroupEditInfoRouteArgs &route)
{
    return {route.title, route.initialValue, route.maxLength, route.maxLines, route.hintText, route.onSave};
}

GroupInfoEditScreen::GroupInfoEditScreen(Args args, QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_save(new BusyButton(QStringLiteral("保存"))), m_counter(new QLabel)
{
    setObjectName(QStringLiteral("groupInfoEditScreen"));
    // Both limits are corrected before use: a negative length becomes 0, and a line count of 0 or
    // less becomes 1, which selects the single-line field below.
    m_args.maxLength = std::max(0, m_args.maxLength);
    m_args.maxLines = std::max(1, m_args.maxLines);
    m_save->setFixedSize(64, 32);
    m_save->setObjectName(QStringLiteral("groupInfoSave"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });

    auto *right = new QWidget;
    auto *rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 16, 0);
    rightRow->addStretch();
    rightRow->addWidget(m_save);
    auto *bar = new ui::CustomNavigationBar({.title = m_args.title,
                                             .rightView = right,
                                             .onBack = [this] { closePageOf(this); },
                                             .backButtonType = ui::BackButtonType::circle});
    m_back = bar->backButton();

    auto *card = new GroupCard;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 12, 16, 12);
    cardColumn->setSpacing(8);
    QFont fieldFont = font();
    fieldFont.setPixelSize(15);
    // Exactly one of m_line and m_block is created and the other stays null. The accessors rely on
    // this: they test m_line and otherwise use m_block unchecked.
    if (m_args.maxLines == 1) {
        m_line = new QLineEdit(m_args.initialValue);
        m_line->setFrame(false);
        m_line->setFont(fieldFont);
        m_line->setPlaceholderText(m_args.hintText);
        m_line->setFixedHeight(36);
        m_line->setAccessibleName(m_args.title);
        useHintColour(m_line);
        limitVisibleLength(m_line, m_args.maxLength);
        // Connected after the initial text is in place, so opening the page does not count as a
        // change.
        connect(m_line, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
        // Return follows the same rule as the button: with nothing changed the button is disabled
        // and the key does nothing.
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_save->isEnabled())
                save();
        });
        cardColumn->addWidget(m_line);
    } else {
        m_block = new QPlainTextEdit(m_args.initialValue);
        m_block->setFrameShape(QFrame::NoFrame);
        m_block->setFont(fieldFont);
        m_block->setPlaceholderText(m_args.hintText);
        m_block->setTabChangesFocus(true);
        m_block->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        useThinScrollBars(m_block);
        m_block->setAccessibleName(m_args.title);
        m_block->document()->setDocumentMargin(2);
        const QFontMetricsF metrics(fieldFont);
        // Fits maxLines lines, rounded up, plus 8 for the margins. With 4 lines at a spacing of
        // 17.6 this is ceil(70.4) + 8 = 79.
        m_block->setFixedHeight(int(std::ceil(metrics.lineSpacing() * m_args.maxLines)) + 8);
        useHintColour(m_block);
        limitVisibleLength(m_block, m_args.maxLength);
        connect(m_block, &QPlainTextEdit::textChanged, this, [this] { onTextChanged(); });
        cardColumn->addWidget(m_block);
    }
    m_counter->setObjectName(QStringLiteral("groupInfoCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    QFont counterFont = font();
    counterFont.setPixelSize(12);
    m_counter->setFont(counterFont);
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, QColor::fromRgba(ui::palette::symbolGrey));
    m_counter->setPalette(counterPalette);
    cardColumn->addWidget(m_counter);
    ui::pressesReachField(card, field());

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->addWidget(card);
    bodyColumn->addStretch();

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(body, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    fillBackground(this, ui::palette::pageBackgroundLight);
    // The text is what the page is for.
    ui::startFocusOn(field());
    // Draws the starting state: the counter for the initial text, and a disabled save button
    // because nothing has changed.
    render();
}

// The cast gives both branches a common type; the two field classes are unrelated pointers that
// the conditional operator could not combine.
QWidget *GroupInfoEditScreen::field() const { return m_line ? static_cast<QWidget *>(m_line) : m_block; }

QString GroupInfoEditScreen::text() const { return m_line ? m_line->text() : m_block->toPlainText(); }

// A text that differs fires the field's textChanged, so the counter and the save button follow as
// they do for typing.
void GroupInfoEditScreen::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_block->setPlainText(text);
}

void GroupInfoEditScreen::onTextChanged()
{
    // Compares with the initial value instead of remembering that an edit took place, so typing
    // the old text back disables saving again.
    m_changed = text() != m_args.initialValue;
    render();
}

void GroupInfoEditScreen::render()
{
    // Shows used and allowed length, for example "5/20".
    m_counter->setText(QString::number(limitLength(text())) + u'/' + QString::number(m_args.maxLength));
    // Saving, the button is busy (refusing presses) rather than disabled, so it keeps the
    // keyboard; the field is only read, for the same reason.
    m_save->setEnabled(m_changed || m_saving);
    m_save->setBusy(m_saving);
    // The colours follow m_changed alone, so the button keeps its active look while a save runs.
    m_save->setColours(m_changed ? QColor::fromRgba(ui::palette::primary) : QColor::fromRgba(ui::palette::closeButtonFill),
                       m_changed ? QColor(Qt::white) : QColor::fromRgba(ui::palette::symbolGrey));
    if (m_line)
        m_line->setReadOnly(m_saving);
    else
        m_block->setReadOnly(m_saving);
    if (m_back)
        m_back->setVisible(!m_saving);
    // No way back while the save runs: Esc and the barrier wait too.
    if (PageDialog *dialog = PageDialog::of(this))
        dialog->setDismissible(!m_saving);
}

// Runs as a coroutine that nobody awaits, so it handles the callback's failures itself and leaves
// the page open after one.
QCoro::Task<> GroupInfoEditScreen::save()
{
    // Refuses a second start while a save is running, as the button stays enabled during that
    // time.
    if (!m_changed || m_saving)
        co_return;
    const QString value = text().trimmed();
    // Without a callback there is nothing to wait for: the trimmed text is the page's result, and
    // the opener decides what to do with it.
    if (!m_args.onSave) {
        closePageOf(this, value);
        co_return;
    }
    QPointer<GroupInfoEditScreen> self(this);
    // Set and drawn before the wait, so the field is read-only and the ways out are blocked by the
    // time the callback runs.
    m_saving = true;
    render();
    // A copy in the coroutine's own frame. The page may be destroyed during the wait and m_args
    // with it, and the callback has to outlive the call it is running.
    const EditInfoSave onSave = m_args.onSave;
    bool failed = false;
    try {
        co_await onSave(value);
    } catch (const std::exception &e) {
        failed = true;
        qWarning().noquote() << "group info save failed:" << e.what();
    } catch (...) {
        // Also catches what is not a std::exception; otherwise m_saving would stay true and the
        // page could not be left.
        failed = true;
    }
    if (!self)
        co_return;
    // Reset after success and failure alike, which brings back the back button and dismissal.
    // After a failure the text and m_changed are kept, so the user can try again.
    self->m_saving = false;
    self->render();
    if (!failed)
        closePageOf(self, value);
}

}  // namespace app
