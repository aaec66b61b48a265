/*
 * Shows and edits the profile in two layouts, a phone screen and a desktop page, over one base
 * that owns the cubit. Typing in the nickname field or picking a picture goes to the cubit; its
 * state change comes back through `onChanged()`, which refills an emptied field and hands the
 * state to the layout's `render()`. Each layout's constructor builds its widgets first and calls
 * `start()` last, because that renders at once. When a save ends, the base copies the name and
 * picture into the login record.
 */
#include "app/presentation/account/profile_views.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/app_exception.h"
#include "app/core/utils/image_util.h"
#include "app/core/utils/text_limit.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/setting_cubit.h"
#include "app/presentation/frame/frame_style.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/navigation.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace app::account {

using namespace ui;

namespace {

void logPickFailure(std::exception_ptr error)
{
    qWarning().noquote() << QStringLiteral("Failed to pick image: ") + errorText(error);
}

// A small icon button that puts the focus into the nickname field.
TapRow *editIcon(QLineEdit *field, const QString &asset)
{
    auto *button = new TapRow(Qt::transparent, 6);
    button->setFixedSize(28, 28);
    button->setLabel(QStringLiteral("编辑昵称"));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IconView(asset, 18, QColor::fromRgba(palette::symbolGrey)), 0, Qt::AlignCenter);
    // The field is the connection's context, so the lambda cannot run after the field is gone.
    QObject::connect(button, &TapRow::clicked, field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        // Puts the cursor behind the last character without selecting, so typing adds to the name
        // instead of replacing it.
        field->end(false);
    });
    return button;
}

// A row of the profile card: the caption at the left, then `value`, then `trailing`.
QWidget *cardRow(const QString &caption, QWidget *value, QWidget *trailing, int height)
{
    auto *row = new QWidget;
    row->setFixedHeight(height);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(12);
    QLabel *label = frameLabel(caption, 15, 400, palette::onSurface);
    // One caption width for all rows, so that the values of the card start at the same x.
    label->setFixedWidth(56);
    layout->addWidget(label);
    layout->addWidget(value, 1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Inset by 16 at both ends, in line with the captions: in a card 400 wide the line runs
        // from 16 to 384.
        QPainter(this).fillRect(rect().adjusted(16, 0, -16, 0), QColor::fromRgba(palette::navBorder));
    }
};

// The picked file over the record's picture, at one size.
struct PictureSlot {
    // The parent of both pictures. `showPicture()` does not read it, so the `render()` methods
    // pass null here.
    QWidget *box;
    LocalPicture *local;
    CustomAvatarImage *avatar;
};

// Both pictures are plain children of `box`, in no layout, and lie on top of each other at its
// origin until the caller moves them. The local one starts hidden.
PictureSlot pictureSlot(int size, QWidget *box)
{
    auto *avatar = new CustomAvatarImage(std::nullopt, size, box);
    auto *local = new LocalPicture(size, size, -1, box);
    local->hide();
    return {box, local, avatar};
}

void showPicture(const PictureSlot &slot, const ProfileState &s)
{
    // An empty path counts as nothing picked, as it does for the upload in `updateProfile()`.
    const bool picked = s.localAvatarPath && !s.localAvatarPath->isEmpty();
    if (picked)
        slot.local->setPath(*s.localAvatarPath);
    // The two flags are opposites, so one picture is shown and the other hidden.
    slot.local->setVisible(picked);
    slot.avatar->setVisible(!picked);
    // Set even while the avatar is hidden, so the saved picture is already in place when the
    // picked one is cleared.
    slot.avatar->setUrl(s.userInfo ? s.userInfo->avatar : std::nullopt);
}

QWidget *spinnerPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(new CircularProgress, 0, Qt::AlignCenter);
    return page;
}

// The 86 px picture with its white ring and the badge at its lower right.
class RingedAvatar : public TapRow {
public:
    RingedAvatar() : TapRow(Qt::transparent, 45)
    {
        // The radius of 45 passed above is half of this size, which makes the tap area a circle.
        setFixedSize(90, 90);
        setLabel(QStringLiteral("更换头像"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        TapRow::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(palette::white));
        // Child widgets paint over this disc. The 82 px picture sits at (2, 2), so 2 px of white
        // stay visible all round: 2 + 82 + 2 = 86.
        p.drawEllipse(QRectF(0, 0, 86, 86));
    }
};

}  // namespace

// ---- shared ----

ProfileViewBase::ProfileViewBase(ProfileCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : makeProfileCubit()), m_auth(auth ? auth : appAuthCubit())
{
    // Takes ownership of a cubit that was passed in as well as of a new one, so a caller must not
    // delete it or share it with a second view.
    m_cubit->setParent(this);
}

ProfileViewBase::~ProfileViewBase()
{
    // Qt deletes children only after this body, so the cubit still exists here and can be closed
    // before it is destroyed.
    if (m_cubit)
        m_cubit->close();
}

QLineEdit *ProfileViewBase::makeNicknameField()
{
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("nicknameField"));
    m_field->setAccessibleName(QStringLiteral("昵称"));
    limitVisibleLength(m_field, 20);
    m_field->setFrame(false);
    m_field->setFont(AppFonts::font(15));
    m_field->setPlaceholderText(QStringLiteral("请输入昵称"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // `textChanged` also fires for text set by code, so the refill in `onChanged()` reaches the
    // cubit too and the state keeps matching the field.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_cubit)
            m_cubit->updateEditedNickname(text);
    });
    // Enter saves, as the save button would.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Enter works even while the save button is hidden, so the conditions are tested here.
        if (m_cubit && m_cubit->state().hasChanges() && !m_cubit->state().isSubmitting)
            m_cubit->updateProfile();
    });
    return m_field;
}

// To be called last in a layout's constructor: `onChanged()` ends in that layout's `render()`,
// which uses widgets built there.
void ProfileViewBase::start()
{
    connect(m_cubit, &StateHolder::changed, this, &ProfileViewBase::onChanged);
    // Run once by hand, because the cubit may have published its loading state before the
    // connection was made.
    onChanged();
}

void ProfileViewBase::onChanged()
{
    // A change can arrive when the cubit is already gone; there is nothing to show then.
    if (!m_cubit)
        return;
    // An empty field shows the loaded nickname again (its change may publish a state).
    const ProfileState &before = m_cubit->state();
    // This also brings the name into the field after the first load. Until a record is there the
    // field is left alone. If the loaded nickname is itself empty, the text does not change and no
    // signal follows, so this cannot loop.
    if (m_field && before.userInfo && m_field->text().isEmpty())
        m_field->setText(before.originalNickname.value_or(QString()));
    // The refill above runs slots, which may change or remove what was tested before it.
    if (!m_cubit)
        return;
    // Read again, as a copy: `before` refers to the cubit's state and may be outdated by the
    // refill, and the code below needs one steady state.
    const ProfileState s = m_cubit->state();
    render(s);
    // True once per save, when `isSubmitting` falls from true to false. A failed save gets here
    // too, but `userInfo` then still holds the loaded record, so the old name and picture are
    // stored. A state blanked by the account guard has no `userInfo` and stores nothing.
    const bool saveEnded = m_wasSubmitting && !s.isSubmitting;
    // Updated before the login record is stored, so a change set off by that cannot count the same
    // save twice.
    m_wasSubmitting = s.isSubmitting;
    // Every view of the login record shows the saved name and picture.
    if (saveEnded && s.userInfo && !s.error && m_auth && m_auth->state().userInfo)
        storeLoginRecord(m_auth, m_auth->state().userInfo->copyWith(s.userInfo->avatar, s.userInfo->nickname));
}

void ProfileViewBase::pickAvatar()
{
    // The cubit is a parameter, not a capture: parameters are copied into the coroutine and
    // outlive the temporary lambda, captures would not. The `QPointer` turns null if the view and
    // its cubit go away while the picker is open.
    [](QPointer<ProfileCubit> cubit) -> QCoro::Task<> {
        try {
            // No value means nothing was picked, and the state stays as it is.
            const std::optional<QString> path = co_await ImageUtil::pickImageFromGallery();
            if (path && cubit)
                cubit->updateLocalAvatar(*path);
        } catch (...) {
            // Nobody awaits this task, so a failure has to be handled inside it; it is logged and
            // the earlier picture stays.
            logPickFailure(std::current_exception());
        }
    }(m_cubit);
}

// ---- ProfileEditScreen ----

ProfileEditScreen::ProfileEditScreen(ProfileCubit *cubit, AuthCubit *auth, QWidget *parent)
    : ProfileViewBase(cubit, auth, parent)
{
    setObjectName(QStringLiteral("ProfileEditScreen"));
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(0);

    auto *avatar = new RingedAvatar;
    avatar->setObjectName(QStringLiteral("avatarButton"));
    const PictureSlot slot = pictureSlot(82, avatar);
    slot.avatar->move(2, 2);
    slot.local->move(2, 2);
    m_avatar = slot.avatar;
    m_local = slot.local;
    auto *badge = new IconView(QStringLiteral("assets/images/mine/icon_porce_male.png"), 28, std::nullopt, avatar);
    // Reaches x = 90 and y = 88, just inside the 90 px button, over the ring's lower right.
    badge->setGeometry(62, 60, 28, 28);
    connect(avatar, &TapRow::clicked, this, &ProfileViewBase::pickAvatar);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_name = new ElidedLabel(QString(), 18, 600, palette::titleText, Qt::AlignHCenter);
    m_name->setObjectName(QStringLiteral("displayName"));
    column->addWidget(m_name);
    column->addSpacing(24);

    auto *card = new TapRow(QColor::fromRgba(palette::white), 12);
    // The row serves only as the rounded panel behind the card; taps belong to the widgets in it.
    card->setTappable(false);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    QLineEdit *field = makeNicknameField();
    cardColumn->addWidget(cardRow(QStringLiteral("昵称"), field, editIcon(field, QStringLiteral("assets/images/mine/icon_my_edit.png")), 54));
    cardColumn->addWidget(new Divider);
    m_phone = new ElidedLabel(QString(), 15, 400, palette::textGrey);
    m_phone->setObjectName(QStringLiteral("phoneText"));
    cardColumn->addWidget(cardRow(QStringLiteral("手机号"), m_phone, nullptr, 54));
    column->addWidget(card);

    // A widget and not a layout spacing, so that it can be hidden together with the save button.
    m_saveGap = new QWidget;
    m_saveGap->setFixedHeight(48);
    column->addWidget(m_saveGap);
    m_save = new AccountButton(QStringLiteral("保存修改"), AccountButton::primaryLook(16, ui::PrimaryLook::flat(ui::palette::primary)));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setFixedHeight(50);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (this->cubit() && !this->cubit()->state().isSubmitting)
            this->cubit()->updateProfile();
    });
    column->addWidget(m_save);
    column->addStretch(1);
    // Connected after the field's link to the cubit. Qt calls slots in the order of connection, so
    // the cubit has been told of the text before the name line is refreshed.
    connect(field, &QLineEdit::textChanged, this, &ProfileEditScreen::refreshName);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    // The order matters: `render()` and `showsSpinner()` take index 0 for the spinner and 1 for
    // the form.
    m_stack->addWidget(spinnerPage());
    m_stack->addWidget(scrollColumn(m_content));

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    pageColumn->addWidget(new CustomNavigationBar({.title = QStringLiteral("个人资料"), .backButtonType = BackButtonType::circle}));
    pageColumn->addWidget(body, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), QColor::fromRgba(palette::webPageBackground)));

    // A direct child of the screen, outside its layout, so it can lie over the navigation bar and
    // the form alike.
    m_submitting = new BusyLayer(this, AppColors::withOpacity(0xFF000000, 0.3));
    m_submitting->hide();
    start();
}

QString ProfileEditScreen::displayName() const { return m_name->text(); }
bool ProfileEditScreen::showsSpinner() const { return m_stack->currentIndex() == 0; }
// `isVisible()` also needs the screen itself to be shown, so this is false for a screen not yet on
// display, even during a save.
bool ProfileEditScreen::showsSubmitting() const { return m_submitting->isVisible(); }

void ProfileEditScreen::refreshName()
{
    if (!cubit())
        return;
    const ProfileState &s = cubit()->state();
    // The typed text wins, then the loaded nickname; if both are blank, `displayNameFor()` turns
    // to the phone number.
    const QString text = nicknameField()->text().isEmpty() ? s.originalNickname.value_or(QString()) : nicknameField()->text();
    m_name->setText(displayNameFor(text, s.userInfo ? s.userInfo->phone : std::nullopt));
}

void ProfileEditScreen::render(const ProfileState &s)
{
    m_stack->setCurrentIndex(s.isLoading ? 0 : 1);
    // After a failed load there is no record, and the form stays hidden instead of showing empty
    // rows.
    m_content->setVisible(s.userInfo.has_value());
    showPicture({nullptr, m_local, m_avatar}, s);
    // The number is shown in full here, while the desktop page masks it.
    m_phone->setText(s.userInfo ? s.userInfo->phone.value_or(QString()) : QString());
    refreshName();
    m_saveGap->setVisible(s.hasChanges());
    m_save->setVisible(s.hasChanges());
    m_submitting->setVisible(s.isSubmitting);
    if (s.isSubmitting)
        m_submitting->raise();
}

// ---- ProfilePage ----

ProfilePage::ProfilePage(ProfileCubit *cubit, AuthCubit *auth, QWidget *parent) : ProfileViewBase(cubit, auth, parent)
{
    setObjectName(QStringLiteral("ProfilePage"));
    fillBackground(this, palette::white);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The bottom margin keeps the end of the form clear of the floating save button: 24 below it,
    // 36 for its height and 24 above.
    column->setContentsMargins(24, 30, 48, 84);
    column->setSpacing(0);
    column->addWidget(frameLabel(QStringLiteral("个人资料"), 18, 600, palette::titleText));
    column->addSpacing(20);

    auto *pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(16);
    auto *box = new QWidget;
    // The pictures inside are in no layout and cannot give the box a size, so it is fixed to
    // theirs.
    box->setFixedSize(64, 64);
    const PictureSlot slot = pictureSlot(64, box);
    m_avatar = slot.avatar;
    m_local = slot.local;
    pictureRow->addWidget(box);
    auto *pictureTexts = new QVBoxLayout;
    pictureTexts->setSpacing(6);
    pictureTexts->addStretch(1);
    m_change = new AccountButton(QStringLiteral("更改头像"), AccountButton::primaryLook(13, ui::PrimaryLook::flat(ui::palette::primary)));
    m_change->setObjectName(QStringLiteral("changeAvatarButton"));
    m_change->setFixedSize(88, 30);
    connect(m_change, &QPushButton::clicked, this, &ProfileViewBase::pickAvatar);
    pictureTexts->addWidget(m_change);
    pictureTexts->addWidget(frameLabel(QStringLiteral("支持JPG、PNG格式，大小不超过10MB"), 12, 400, palette::symbolGrey, true));
    pictureTexts->addStretch(1);
    pictureRow->addLayout(pictureTexts, 1);
    column->addLayout(pictureRow);
    column->addSpacing(24);

    auto *card = new TapRow(QColor::fromRgba(palette::barBackground), 12);
    card->setTappable(false);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 4, 0, 4);
    cardColumn->setSpacing(0);
    QLineEdit *field = makeNicknameField();
    cardColumn->addWidget(cardRow(QStringLiteral("昵称"), field, editIcon(field, QStringLiteral("account_edit")), 52));
    cardColumn->addWidget(new Divider);
    m_phone = new ElidedLabel(QString(), 15, 400, palette::textGrey);
    m_phone->setObjectName(QStringLiteral("phoneText"));
    cardColumn->addWidget(cardRow(QStringLiteral("手机号"), m_phone, nullptr, 52));
    column->addWidget(card);
    column->addSpacing(16);
    // Here the busy sign is a band within the column, not a layer over the whole page, so the form
    // moves when it appears.
    m_submitting = new TapRow(AppColors::withOpacity(0xFF000000, 0.3), 8);
    static_cast<TapRow *>(m_submitting)->setTappable(false);
    m_submitting->setFixedHeight(64);
    auto *submittingLayout = new QHBoxLayout(m_submitting);
    auto *submittingSpinner = new CircularProgress(28, 3);
    submittingSpinner->setColor(QColor::fromRgba(palette::white));
    submittingLayout->addWidget(submittingSpinner, 0, Qt::AlignCenter);
    column->addWidget(m_submitting);
    column->addStretch(1);

    auto *contentPage = scrollColumn(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedLayout;
    m_stack->addWidget(spinnerPage());
    m_stack->addWidget(contentPage);
    layout->addLayout(m_stack);

    m_save = new AccountButton(QStringLiteral("保存"), AccountButton::primaryLook(14, ui::PrimaryLook::flat(ui::palette::primary)));
    m_save->setObjectName(QStringLiteral("saveButton"));
    // Made a child without joining the layout, so it floats over the scrolling form;
    // `resizeEvent()` gives it its place.
    m_save->setParent(this);
    m_save->setFixedSize(80, 36);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // No test for a running save is needed: `render()` hides the button during one, and
        // `updateProfile()` returns early by itself.
        if (this->cubit())
            this->cubit()->updateProfile();
    });
    start();
}

QString ProfilePage::phoneText() const { return m_phone->text(); }
bool ProfilePage::showsSpinner() const { return m_stack->currentIndex() == 0; }
// Asks for the band's own flag, so it answers correctly even before the page is on display, unlike
// `isVisible()`.
bool ProfilePage::showsSubmitting() const { return !m_submitting->isHidden(); }

void ProfilePage::render(const ProfileState &s)
{
    m_stack->setCurrentIndex(s.isLoading ? 0 : 1);
    showPicture({nullptr, m_local, m_avatar}, s);
    m_phone->setText(formatPhone(s.userInfo ? s.userInfo->phone : std::nullopt));
    m_submitting->setVisible(s.isSubmitting);
    // Shown only when there is something to save and neither a load nor a save is running.
    ui::setShownKeepingKeyboard(m_save, s.hasChanges() && !s.isSubmitting && !s.isLoading, this);
    m_save->raise();
}

void ProfilePage::resizeEvent(QResizeEvent *event)
{
    ProfileViewBase::resizeEvent(event);
    // Keeps the button 24 px from the right and bottom edges: on a page of 800 by 600 its corner
    // goes to (696, 540).
    m_save->move(width() - 24 - m_save->width(), height() - 24 - m_save->height());
    m_save->raise();
}

}  // namespace app::account
