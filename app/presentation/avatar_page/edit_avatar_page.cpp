/*
 * Builds the avatar editing form and keeps it in step with an EditAvatarCubit. Controls report
 * edits to the cubit, whose changed signal runs render, and render writes the state back into the
 * controls; m_syncing keeps that write from returning as an edit. The sections are built once,
 * while category pills and voice tiles are made anew when the data they show differs. A save runs
 * beside a progress dialog that reads its outcome from the cubit's state. The page either owns its
 * cubit and closes it, or borrows one and leaves it open, and usePhoneForm turns the finished page
 * into its phone shape.
 */
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/avatar_page/role_permission_view.h"
#include "app/presentation/voice/edit_voice_screen.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/flow_layout.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/rebuilt_focus.h"
#include "app/ui/kit/tab_order.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace app {

using base_editor::EditAvatarCubit;
using base_editor::EditAvatarState;

namespace {

QString nameTextOf(const PersonalVoiceConfigDO &voice) { return voice.voiceName.value_or(QString()); }

FrameButton::Look pillLook(bool selected)
{
    return {.fill = QColor::fromRgba(selected ? ui::palette::avatarRing : ui::palette::white),
            .text = QColor::fromRgba(selected ? ui::palette::white : ui::palette::onSurface),
            .radius = 16,
            .fontSize = 14};
}

// The width is the text plus 32, but at least 56: a text 20 wide gives 56, one 40 wide gives 72.
// The height of 32 is twice the look's radius of 16, which makes the ends round.
FrameButton *newPill(const QString &text, bool selected, QWidget *parent)
{
    auto *pill = new FrameButton(text, pillLook(selected), parent);
    pill->setFixedHeight(32);
    pill->setMinimumWidth(56);
    const int textWidth = pill->fontMetrics().horizontalAdvance(text);
    pill->setFixedWidth(std::max(56, textWidth + 32));
    pill->setCheckable(true);
    pill->setChecked(selected);
    return pill;
}

// A grey rounded section box.
QWidget *section(QVBoxLayout *column, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("editSection"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule names the box, so its fill and corners do not spread to the controls inside.
    box->setStyleSheet(QStringLiteral("#editSection { background: %1; border-radius: 8px; }")
                           .arg(QColor::fromRgba(ui::palette::fieldFill).name()));
    column->addWidget(box);
    return box;
}

// Named by type: a rule without a selector would reach the field's scroll bar too.
QString fieldStyle()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { background: white; border: 1px solid %1; border-radius: 6px;"
                          " padding: 6px; font-size: 14px; }")
        .arg(QColor::fromRgba(ui::palette::barBorder).name());
}

// Three text lines plus 24 for padding and frame: at a line spacing of 17 the field is 75 high. It
// has no parent until the caller adds it to a layout.
QPlainTextEdit *threeLineField(const QString &hint, const QString &name)
{
    auto *field = new QPlainTextEdit;
    field->setPlaceholderText(hint);
    field->setAccessibleName(name);
    field->setStyleSheet(fieldStyle());
    // Tab leaves the field instead of writing a tab character, so the keyboard can go on through
    // the form.
    field->setTabChangesFocus(true);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 24);
    return field;
}

// One voice: its name in a thin frame, dark when chosen.
class VoiceTile : public QPushButton {
public:
    // The tile is 64 wide and may cut its text short, so the tool tip and the accessible name
    // carry it whole.
    VoiceTile(const QString &text, bool selected, bool add, QWidget *parent, bool mic = false)
        : QPushButton(parent), m_text(text), m_selected(selected), m_add(add), m_mic(mic)
    {
        setFixedSize(64, 45);
        setCursor(Qt::PointingHandCursor);
        setToolTip(text);
        setAccessibleName(text);
    }

protected:
    // Draws the whole button without the base class. `add` wins over `mic`: a plus above the text,
    // else a microphone above it, else the text alone.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor::fromRgba(ui::palette::voiceTileIdle), 1));
        // A pen 1 wide is centred on its path, so the half-pixel inset puts the frame on whole
        // pixels inside the tile.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (m_selected)
            ui::paintSelectionMark(p, QRectF(rect()), 6);
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(QColor::fromRgba(ui::palette::ink));
        if (m_add) {
            p.drawText(QRectF(0, 4, width(), 20), Qt::AlignCenter, QStringLiteral("+"));
            p.drawText(QRectF(0, 22, width(), 18), Qt::AlignCenter, m_text);
        } else if (m_mic) {
            voice::paintGlyph(p, QRectF(width() / 2.0 - 8, 5, 16, 16), voice::Glyph::mic, QColor::fromRgba(ui::palette::ink));
            // Set again after the glyph, so the label does not depend on what paintGlyph leaves in
            // the painter.
            p.setFont(f);
            p.drawText(QRectF(4, 22, width() - 8, 18), Qt::AlignCenter, QFontMetrics(f).elidedText(m_text, Qt::ElideRight, width() - 8));
        } else {
            p.drawText(QRectF(rect()).adjusted(4, 0, -4, 0), Qt::AlignCenter,
                       fontMetrics().elidedText(m_text, Qt::ElideRight, width() - 8));
        }
        // On a chosen tile the ring goes inside its accent outline, which would hide it.
        if (ui::showsFocusRing(this)) {
            // On a chosen tile the ring moves in by 3 and its radius goes from 6 to 4.5, which
            // keeps it parallel to the outline; otherwise it follows the tile's edge.
            const qreal inset = m_selected ? 3 : 0;
            ui::paintFocusRing(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6 - inset / 2);
        }
    }

private:
    QString m_text;
    bool m_selected;
    bool m_add;
    bool m_mic;
};

struct MenuEntry {
    RolePermission permission;
    const char *title;
    const char *subtitle;
};

// The order here is the order in the menu. The texts are plain UTF-8 bytes, which is why their
// users go through fromUtf8.
const MenuEntry kMenuEntries[] = {{RolePermission::private_, "私有", "仅自己可使用"},
                                  {RolePermission::shareable, "分享可用", "通过分享链接可使用"},
                                  {RolePermission::public_, "公开", "所有人可使用"}};

// Made without a parent: the QWidgetAction that receives the row takes ownership. The current
// entry differs by its title colour and the check mark at its end.
QWidget *menuRow(const MenuEntry &entry, bool current)
{
    auto *row = new QWidget;
    row->setFixedHeight(48);
    row->setMinimumWidth(200);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 12, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(frameLabel(QString::fromUtf8(entry.title), 14, 500, current ? ui::palette::primary : ui::palette::onSurface));
    texts->addWidget(frameLabel(QString::fromUtf8(entry.subtitle), 12, 400, ui::palette::symbolGrey));
    line->addLayout(texts, 1);
    if (current)
        line->addWidget(new ui::IconView(QStringLiteral("done"), 18, QColor::fromRgba(ui::palette::primary)));
    return row;
}

}  // namespace

// The private text stands after the switch, so a value outside the named cases also reads as
// private.
QString permissionRowText(RolePermission permission)
{
    switch (permission) {
    case RolePermission::public_:
        return QStringLiteral("公开（所有人可使用）");
    case RolePermission::shareable:
        return QStringLiteral("分享可用");
    case RolePermission::private_:
        break;
    }
    return QStringLiteral("私有");
}

// Without a cubit the page makes its own from the service locator. With `load` false nothing is
// fetched here, and whoever supplied the cubit has to fill it.
EditAvatarPage::EditAvatarPage(std::optional<QString> selectedAvatarCode, std::unique_ptr<EditAvatarCubit> cubit, bool load,
                               QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    setObjectName(QStringLiteral("editAvatarPage"));
    if (!m_cubit) {
        ServiceLocator &locator = serviceLocator();
        m_cubit = EditAvatarCubit::initial(std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()),
                                           std::shared_ptr<CodeTableRepository>(locator.make<CodeTableRepository>()),
                                           std::shared_ptr<ResourceRepository>(locator.make<ResourceRepository>()),
                                           std::shared_ptr<MemoryRepository>(locator.make<MemoryRepository>()));
    }
    m_stack = new QStackedLayout(this);
    m_stack->setStackingMode(QStackedLayout::StackOne);

    m_spinnerPage = new QWidget(this);
    auto *spinnerBox = new QVBoxLayout(m_spinnerPage);
    spinnerBox->addWidget(new ui::CircularProgress(36, 4), 0, Qt::AlignCenter);

    auto *scroll = new QScrollArea(this);
    // The form's controls take the keyboard; the area follows the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setProperty(ui::kTabReachesScrolledAway, true);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    useThinScrollBars(scroll);
    auto *form = new QWidget;
    m_form = form;
    form->setObjectName(QStringLiteral("editForm"));
    form->setStyleSheet(QStringLiteral("#editForm { background: white; }"));
    scroll->setWidget(form);
    ui::scrollFollowsFocus(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(form);
    // Together with the band's 8 at the top and 4 at the right this gives 24 on each side: 16 + 8
    // above, 20 + 4 at the right.
    column->setContentsMargins(24, 16, 20, 24);  // inside the band's own margins
    column->setSpacing(12);
    m_title = frameLabel(QStringLiteral("塑造分身"), 18, 700, ui::palette::titleText);
    column->addWidget(m_title);

    auto boxLayout = [&](QWidget *box) {
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(16, 12, 16, 12);
        l->setSpacing(8);
        return l;
    };

    // Greeting
    m_greeting = new QLineEdit;
    m_greeting->setPlaceholderText(QStringLiteral("招呼语"));
    m_greeting->setStyleSheet(fieldStyle());
    m_greeting->setAccessibleName(QStringLiteral("招呼语"));
    {
        QWidget *greetingBox = section(column, form);
        ui::pressesReachField(greetingBox, m_greeting);
        QVBoxLayout *box = boxLayout(greetingBox);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new ui::IconView(QStringLiteral("assets/images/chat/chat_greeting_icon.png"), 20);
        icon->setObjectName(QStringLiteral("greetingIcon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(m_greeting, 1);
        box->addLayout(row);
    }
    // textEdited fires for typing but not for setText, so this field needs no m_syncing test,
    // unlike the two multi-line fields.
    connect(m_greeting, &QLineEdit::textEdited, this, [this](const QString &t) { m_cubit->updateGreeting(t); });

    // Gender
    {
        QWidget *box = section(column, form);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(8);
        row->addWidget(frameLabel(QStringLiteral("性别"), 14, 500, ui::palette::onSurface));
        row->addSpacing(8);
        // The position is the code sent to the cubit: "0", "1" and "2" in this order. render marks
        // the pill by the same index, so entries must not be reordered.
        const char *names[] = {"男", "女", "其他"};
        for (int i = 0; i < 3; ++i) {
            FrameButton *pill = newPill(QString::fromUtf8(names[i]), false, box);
            const QString value = QString::number(i);
            connect(pill, &QPushButton::clicked, this, [this, value] { m_cubit->updateGender(value); });
            row->addWidget(pill);
            m_genders.append(pill);
        }
        row->addStretch(1);
    }

    // Categories
    {
        QWidget *box = section(column, form);
        QVBoxLayout *l = boxLayout(box);
        l->addWidget(frameLabel(QStringLiteral("分身领域"), 14, 500, ui::palette::onSurface));
        m_domainBox = new QWidget(box);
        // The layout installs itself on the box given as its parent; rebuildPills reaches it
        // through m_domainBox->layout().
        new ui::FlowLayout(m_domainBox);
        l->addWidget(m_domainBox);
    }

    // Description
    {
        QWidget *box = section(column, form);
        QVBoxLayout *l = boxLayout(box);
        auto *head = new QHBoxLayout;
        head->setSpacing(0);
        head->addWidget(frameLabel(QStringLiteral("分身描述"), 14, 500, ui::palette::onSurface));
        m_required = frameLabel(QStringLiteral(" *"), 14, 500, ui::palette::error);
        head->addWidget(m_required);
        head->addStretch(1);
        l->addLayout(head);
        m_description = threeLineField(QStringLiteral("请输入分身描述"), QStringLiteral("分身描述"));
        l->addWidget(m_description);
        ui::pressesReachField(box, m_description);
        connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
            // setPlainText also fires textChanged. Without this test, filling the field after a
            // load would count as an edit and raise hasChanges.
            if (!m_syncing)
                m_cubit->updateDescription(m_description->toPlainText());
        });
    }

    // Use permission
    {
        QWidget *box = section(column, form);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 8, 8, 8);
        row->addWidget(frameLabel(QStringLiteral("使用权限"), 14, 500, ui::palette::onSurface));
        row->addStretch(1);
        m_permission = new QPushButton(box);
        m_permission->setObjectName(QStringLiteral("permissionRow"));
        m_permission->setCursor(Qt::PointingHandCursor);
        m_permission->setFlat(true);
        m_permission->setAccessibleName(QStringLiteral("使用权限"));
        m_permission->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 6px 8px; font-size: 14px; color: %1; }")
                                        .arg(QColor::fromRgba(ui::palette::textGrey).name()));
        row->addWidget(m_permission);
        connect(m_permission, &QPushButton::clicked, this, [this] { openPermissionMenu(); });
    }

    // Voice introduction
    {
        QWidget *box = section(column, form);
        QVBoxLayout *l = boxLayout(box);
        l->addWidget(frameLabel(QStringLiteral("语音介绍"), 14, 500, ui::palette::onSurface));
        m_brief = threeLineField(QStringLiteral("输入一句话简介"), QStringLiteral("语音介绍"));
        l->addWidget(m_brief);
        ui::pressesReachField(box, m_brief);
        connect(m_brief, &QPlainTextEdit::textChanged, this, [this] {
            // Guarded for the same reason as the description.
            if (!m_syncing)
                m_cubit->updateBriefIntroduction(m_brief->toPlainText());
        });
    }

    // Voice
    {
        QWidget *box = section(column, form);
        QVBoxLayout *l = boxLayout(box);
        l->addWidget(frameLabel(QStringLiteral("选择音色"), 14, 500, ui::palette::onSurface));
        m_noVoices = frameLabel(QStringLiteral("暂无可用音色"), 13, 400, ui::palette::symbolGrey);
        l->addWidget(m_noVoices);
        m_voiceRow = new QHBoxLayout;
        m_voiceRow->setSpacing(8);
        l->addLayout(m_voiceRow);
    }
    column->addStretch(1);

    // The save button stands 24 from the right and bottom edges in a band of its own under
    // the scrolled form, so it never covers a section.
    auto *formPage = new QWidget(this);
    auto *formColumn = new QVBoxLayout(formPage);
    // The scroll bar stays clear of the dialog's rounded top right corner; the form keeps its place.
    formColumn->setContentsMargins(0, 8, 4, 0);
    formColumn->setSpacing(0);
    formColumn->addWidget(scroll, 1);
    // A sibling of the scroll area, not a child of the form, so it stays in place while the form
    // scrolls.
    m_saveBar = new QWidget(formPage);
    auto *saveRow = new QHBoxLayout(m_saveBar);
    saveRow->setContentsMargins(24, 12, 20, 24);  // 24 from the page's edge, past the band's margin
    saveRow->addStretch(1);
    m_save = new FrameButton(QStringLiteral("保存"), {.fill = QColor::fromRgba(ui::palette::primary),
                                                     .text = QColor::fromRgba(ui::palette::white),
                                                     .radius = 20,
                                                     .fontSize = 15,
                                                     .weight = 500});
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setFixedSize(96, 40);
    saveRow->addWidget(m_save);
    formColumn->addWidget(m_saveBar);
    m_saveBar->hide();

    // The order fixes the indexes render uses: 0 is the form, 1 the spinner.
    m_stack->addWidget(formPage);
    m_stack->addWidget(m_spinnerPage);

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });

    // Connected before the loads start, so their first state already reaches the page.
    connect(m_cubit.get(), &StateHolder::changed, this, [this] { render(); });
    // The signal reports only later changes, and a cubit passed in may already hold data, so the
    // first drawing is done by hand.
    render();
    if (load) {
        // Neither task is awaited; the results arrive through the changed signal, in whichever
        // order they finish. With no avatar code this call returns at once and the voices still
        // load.
        m_cubit->loadInitialData(selectedAvatarCode);
        m_cubit->loadAvailableVoices();
    }
}

// The pointer is held in the unique_ptr only for the page's lifetime and released again by the
// destructor. It must not be null, as the other constructor takes null to mean "make your own",
// and the cubit must outlive the page.
EditAvatarPage::EditAvatarPage(EditAvatarCubit *borrowed, QWidget *parent)
    : EditAvatarPage(std::nullopt, std::unique_ptr<EditAvatarCubit>(borrowed), false, parent)
{
    // Set only after the other constructor has finished, so code in there cannot rely on it.
    m_borrowed = true;
}

// A borrowed cubit is let go without being deleted or closed, since its owner goes on using it.
// The page's own is closed, which also sends the cubit's update event.
EditAvatarPage::~EditAvatarPage()
{
    if (m_borrowed)
        (void)m_cubit.release();
    else
        m_cubit->close();
}

QPushButton *EditAvatarPage::saveButton() const { return m_save; }

// On the phone nothing is painted, so what lies behind the page shows through; the form's fill is
// made transparent to match.
void EditAvatarPage::paintEvent(QPaintEvent *)
{
    if (!m_phone)
        QPainter(this).fillRect(rect(), Qt::white);
}

// Tab follows the screen: pills and voice tiles are made after "保存", which comes after them.
// On the phone the screen holding the form orders it with its top bar.
bool EditAvatarPage::focusNextPrevChild(bool next)
{
    return (!m_phone && ui::moveFocusByPosition(this, next)) || QWidget::focusNextPrevChild(next);
}

// Changes the finished page in place, and nothing here turns it back. The title and the save band
// go, so the screen holding the form has to offer its own way to call save.
void EditAvatarPage::usePhoneForm()
{
    m_phone = true;
    m_title->hide();
    m_saveBar->hide();
    m_form->setStyleSheet(QStringLiteral("#editForm { background: transparent; }"));
    m_form->layout()->setContentsMargins(16, 16, 16, 24);
    // The band's parent is the page around the scroll area. Its margins, which kept the scroll bar
    // clear of the dialog's corner, go as the bar does.
    m_saveBar->parentWidget()->layout()->setContentsMargins(0, 0, 0, 0);
    // The multi-line fields are not QScrollArea objects, so this search passes them by and finds
    // the form's area.
    if (auto *scroll = findChild<QScrollArea *>())
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_noVoices->setText(QStringLiteral("暂无音色可选"));
    m_noVoices->setAlignment(Qt::AlignCenter);
    // The height of a voice tile, so the section keeps its size when voices arrive.
    m_noVoices->setFixedHeight(45);
    // Forces the tiles to be made again although the data is the same, because their microphone
    // and the last tile's text depend on m_phone.
    m_voicesShown = false;
    render();
}

// Runs on every change of the state, also for each typed letter, so each part touches only what
// differs or is cheap to set again.
void EditAvatarPage::render()
{
    const EditAvatarState &s = m_cubit->state();
    // On the phone a save keeps the form in view (its progress has a dialog of its own);
    // only a load with nothing to show yet takes the spinner.
    const bool spinner = s.isLoading && !(m_phone && s.isDataInitialized);
    // A save lowers the button as well, because isLoading is up while it runs. If it fails,
    // hasChanges is still set and the button returns.
    const bool saveShown = !m_phone && s.hasChanges && !s.isLoading;
    // Hidden before the spinner takes the form's place, so the keyboard waits on the page.
    if (!saveShown)
        ui::setShownKeepingKeyboard(m_saveBar, false, this);
    m_stack->setCurrentIndex(spinner ? 1 : 0);
    // Controllers follow the state without reporting back.
    m_syncing = true;
    // Writing only on a difference matters while typing: the state then equals the text, and
    // setting it again would move the cursor to the end.
    if (m_greeting->text() != s.greeting)
        m_greeting->setText(s.greeting);
    if (m_description->toPlainText() != s.description)
        m_description->setPlainText(s.description);
    if (m_brief->toPlainText() != s.briefIntroduction)
        m_brief->setPlainText(s.briefIntroduction);
    m_syncing = false;
    // An empty gender shows the first pill as chosen. This is for display only; the cubit's value
    // stays empty until a pill is pressed.
    const QString gender = s.gender.isEmpty() ? QStringLiteral("0") : s.gender;
    for (int i = 0; i < m_genders.size(); ++i) {
        const bool selected = gender == QString::number(i);
        m_genders[i]->setLook(pillLook(selected));
        // A click flips a checkable button by itself, so the mark is set from the state together
        // with the look.
        m_genders[i]->setChecked(selected);
    }
    rebuildPills();
    // The star shows while the description is blank after trimming, the same test that isValid
    // applies before a save.
    m_required->setVisible(s.description.trimmed().isEmpty());
    m_permission->setText(permissionRowText(s.permission) + QStringLiteral("  ›"));
    rebuildVoices();
    // Showing waits until the form is in front again; hiding was done before the switch.
    ui::setShownKeepingKeyboard(m_saveBar, saveShown, this);
    // Reacts to the rise of isSaved only. Other changes can run render while the flag is still up,
    // and each would show the message again.
    if (s.isSaved && !m_wasSaved) {
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::greenSnack(QStringLiteral("✓ 分身信息保存成功！"), std::chrono::seconds(2)));
        // The flag is lowered later, not here: the coroutine in save() reads isSaved after its
        // wait and must still find it set. A direct call would also re-enter render. The timer is
        // dropped if the page goes first.
        QTimer::singleShot(100, this, [this] { m_cubit->clearSaveStatus(); });
    }
    m_wasSaved = s.isSaved;
}

// Pills are kept while both the categories and the selection are as last shown, so typing
// elsewhere in the form does not remake them.
void EditAvatarPage::rebuildPills()
{
    const EditAvatarState &s = m_cubit->state();
    if (!m_domainPills.isEmpty() && m_shownDomains == s.availableDomains && m_shownSelection == s.domains)
        return;
    m_shownDomains = s.availableDomains;
    m_shownSelection = s.domains;
    // Created before the old pills are deleted and alive until the function ends, so it spans the
    // whole rebuild.
    const ui::KeyboardStaysThroughRebuild keyboard(m_domainBox);
    qDeleteAll(m_domainPills);
    m_domainPills.clear();
    for (const CodeTableRespVO &entry : s.availableDomains) {
        const QString value = entry.value.value_or(QString());
        FrameButton *pill = newPill(entry.name.value_or(QString()), s.domains.contains(value), m_domainBox);
        connect(pill, &QPushButton::clicked, this, [this, value] { m_cubit->toggleDomain(value); });
        m_domainBox->layout()->addWidget(pill);
        m_domainPills.append(pill);
    }
    m_domainBox->updateGeometry();
}

// m_voicesShown marks that a first pass was made. An empty list equals the empty starting value,
// so without the flag the first pass would be skipped and the label for no voices never set.
void EditAvatarPage::rebuildVoices()
{
    const EditAvatarState &s = m_cubit->state();
    if (m_voicesShown && m_shownVoices == s.availableVoices && m_shownVoice == s.selectedVoiceId)
        return;
    m_voicesShown = true;
    m_shownVoices = s.availableVoices;
    m_shownVoice = s.selectedVoiceId;
    const ui::KeyboardStaysThroughRebuild keyboard(m_voiceRow->parentWidget());
    qDeleteAll(m_voiceTiles);
    m_voiceTiles.clear();
    // The deleted tiles have taken their layout items along. What remains is the stretch from the
    // last pass, which would otherwise pile up with each rebuild.
    while (QLayoutItem *item = m_voiceRow->takeAt(0))
        delete item;
    m_noVoices->setVisible(s.availableVoices.isEmpty());
    // With no voices the label stands alone; the tile that leads to the voice editor is not added
    // either.
    if (s.availableVoices.isEmpty())
        return;
    for (const PersonalVoiceConfigDO &voice : s.availableVoices) {
        const QString id = voice.voiceId.value_or(QString());
        // An empty selected id means no voice is chosen. Without the test for an empty id, voices
        // lacking one would then all be drawn as chosen.
        auto *tile = new VoiceTile(nameTextOf(voice), !id.isEmpty() && id == s.selectedVoiceId, false, this, m_phone);
        connect(tile, &QPushButton::clicked, this, [this, id] { m_cubit->selectVoice(id); });
        m_voiceRow->addWidget(tile);
        m_voiceTiles.append(tile);
    }
    auto *edit = new VoiceTile(m_phone ? QStringLiteral("添加") : QStringLiteral("去编辑"), false, true, this);
    edit->setObjectName(QStringLiteral("editVoices"));
    connect(edit, &QPushButton::clicked, this, [this] {
        // On the phone the page only signals the wish and the screen around it acts; otherwise the
        // page opens the voice editor itself.
        if (m_phone)
            Q_EMIT addVoiceRequested();
        else
            editVoices();
    });
    m_voiceRow->addWidget(edit);
    m_voiceTiles.append(edit);
    m_voiceRow->addStretch(1);
}

// Built anew for each opening, because the mark of the current permission is fixed when the rows
// are made.
QMenu *EditAvatarPage::buildPermissionMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("permissionMenu"));
    const RolePermission current = m_cubit->state().permission;
    for (const MenuEntry &entry : kMenuEntries) {
        auto *action = new QWidgetAction(menu);
        action->setDefaultWidget(menuRow(entry, entry.permission == current));
        action->setText(QString::fromUtf8(entry.title));
        const RolePermission permission = entry.permission;
        connect(action, &QAction::triggered, this, [this, permission] { m_cubit->updatePermission(permission); });
        menu->addAction(action);
    }
    return menu;
}

void EditAvatarPage::openPermissionMenu()
{
    // While the spinner is in front the button is hidden and gives the menu no place to stand.
    if (!m_permission->isVisible())
        return;
    if (m_phone) {
        // The choice may come after the page has gone, so the callback holds a guarded pointer
        // instead of `this`.
        QPointer<EditAvatarPage> self(this);
        RolePermissionView::show(m_cubit->state().permission, [self](RolePermission chosen) {
            if (self)
                self->m_cubit->updatePermission(chosen);
        });
        return;
    }
    QMenu *menu = buildPermissionMenu();
    // The menu is a child of the page; without this, each opening would leave another one behind
    // until the page goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Lines up the right edges: with the button's right edge at 500 and a menu 200 wide, it opens
    // at 300, just below the button.
    const QPoint anchor = m_permission->mapToGlobal(QPoint(m_permission->width(), m_permission->height()));
    menu->popup(anchor - QPoint(menu->sizeHint().width(), 0));
}

// Loads the voices again after the awaited call, as they may have been changed there. The page can
// go during the wait, hence the guarded pointer and no use of `this` afterwards.
QCoro::Task<> EditAvatarPage::editVoices()
{
    QPointer<EditAvatarPage> self(this);
    co_await PlatformUtils::showPage(new voice::EditVoiceScreen);
    if (self)
        self->m_cubit->loadAvailableVoices();
}

// Opens the progress dialog and starts the cubit's save beside it. Both hold the progress value:
// the dialog shows it, and the coroutine sets it to success or error. A restart from the dialog
// runs this method again with a new value and a new flag.
void EditAvatarPage::save()
{
    // The kit's three states carry this save's texts.
    auto *progress = new ui::LoadingDialogStateValue(ui::LoadingDialogState::loading(), this);
    // Shared because both the dialog's callback and the coroutine outlive this call.
    auto closed = std::make_shared<bool>(false);
    QPointer<EditAvatarPage> self(this);
    // The card may close after the page has gone, taking the value with it.
    ui::LoadingDialog::showRestartableProgress(
        this, [closed, value = QPointer(progress)] {
            *closed = true;
            if (value)
                value->deleteLater();
        },
        [self] {
            // Put off to the next turn of the event loop, so the dialog's callback has returned
            // before a new dialog opens. The page is the timer's context, so nothing runs once it
            // is gone.
            if (self)
                QTimer::singleShot(0, self, [self] { self->save(); });
        },
        progress);
    // A lambda without captures, given its data as parameters. Parameters are kept in the
    // coroutine's frame, while captures would die with this temporary lambda at the first wait.
    [](QPointer<EditAvatarPage> page, QPointer<ui::LoadingDialogStateValue> value, std::shared_ptr<bool> wasClosed) -> QCoro::Task<> {
        EditAvatarCubit *cubit = page->m_cubit.get();
        co_await cubit->saveAvatar();
        // After the wait the dialog may be closed or the page gone; there is then nobody to show
        // the outcome to.
        if (*wasClosed || !page || !value)
            co_return;
        // The refusals of saveAvatar, such as a blank description, arrive here as errors too, so
        // the dialog shows them like a failed request.
        const EditAvatarState &s = page->m_cubit->state();
        if (s.error)
            value->setValue(ui::LoadingDialogState::error(*s.error));
        else if (s.isSaved)
            value->setValue(ui::LoadingDialogState::success());
    }(self, progress, closed);
}

}  // namespace app
