/*
 * Shows the bound phone number and starts number change, sign-out and cancellation, in two phone
 * screens and one desktop page. Each view reads the login state, the phone screens also a
 * SettingCubit, and draws it again in render() when that state changes. Sign-out and cancellation
 * run as coroutines: await the confirmation, check that the view still exists, then call the
 * cubit. A changed number goes into the login record through storeLoginPhone, not straight into a
 * label. Phone screens leave through popWhenSignedOut; the desktop page closes its dialog after a
 * successful cancellation.
 */
#include "app/presentation/account/account_screens.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/profile_cubit.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/login/change_phone_screen.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app::account {

using namespace ui;

namespace {

// A missing cubit counts as signed out, and so does every status other than authenticated, the
// initial one included.
bool signedIn(const AuthCubit *auth) { return auth && auth->state().status == AuthStatus::authenticated; }

// No value means there is no login record at all. A record with an empty number may still give an
// empty string, so callers that need a number test for both.
std::optional<QString> recordPhone(const AuthCubit *auth)
{
    if (!auth || !auth->state().userInfo)
        return std::nullopt;
    return auth->state().userInfo->phone;
}

// The login record's phone when it has one, else the one the holder read.
QString currentPhone(const AuthCubit *auth, const SettingCubit *cubit)
{
    // An empty number in the record must not hide the one the cubit has read, hence the second
    // test.
    const std::optional<QString> phone = recordPhone(auth);
    if (phone && !phone->isEmpty())
        return *phone;
    return cubit ? cubit->state().phoneNumber : QString();
}

// The phone screens' frame: the 44 px bar with the round back button over the content.
QWidget *phoneFrame(const QString &title, QWidget *content, bool withPicture)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CustomNavigationBar({.title = title, .backButtonType = BackButtonType::circle}));
    column->addWidget(content, 1);
    // The picture view takes the finished page and is returned in its place, so the caller lays
    // out whichever widget comes back and not the page itself.
    if (withPicture)
        return new CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), QColor::fromRgba(palette::pageBackgroundLight));
    fillBackground(page, palette::pageBackgroundLight);
    return page;
}

// Adding the frame to the layout makes the screen its parent, so it is deleted with the screen.
// The screen must not have a layout yet.
void fillWith(QWidget *screen, QWidget *frame)
{
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

// The account screens' call to action: white text on the app's blue.
AccountButton *primaryButton(const QString &text)
{
    auto *b = new AccountButton(text, AccountButton::primaryLook(16, ui::PrimaryLook::flat(palette::primary)));
    b->setFixedHeight(46);
    return b;
}

// The 80 px orange-red circle with a white "!".
class WarningCircle : public QWidget {
public:
    WarningCircle() { setFixedSize(80, 80); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(palette::actionDelete));
        p.drawEllipse(rect());
        p.setPen(QColor::fromRgba(palette::white));
        p.setFont(AppFonts::font(44, 700));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("!"));
    }
};

// Wrapped lines need their own centring: centring the widget in its column would leave the lines
// inside it aligned left.
QLabel *wrapped(const QString &text, int px, int weight, QRgb colour)
{
    QLabel *l = frameLabel(text, px, weight, colour, true);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

}  // namespace

// The middle is replaced by four stars whatever its length, so a masked number has 10 characters:
// "13800001234" becomes "138****234" and "1234567" becomes "123****567". An empty number comes
// back empty.
QString maskPhoneForCancel(const QString &phone)
{
    if (phone.size() < 7)
        return phone;
    return phone.left(3) + QStringLiteral("****") + phone.right(3);
}

// Reacts to changes only: a screen opened while already signed out stays until the cubit next
// reports one. The connection has the screen as its context and ends with it.
void popWhenSignedOut(QWidget *screen, AuthCubit *auth)
{
    if (!auth)
        return;
    QPointer<QWidget> self(screen);
    QObject::connect(auth, &StateHolder::changed, screen, [self, auth] {
        // The cubit reports other changes too, such as a new phone number, so the status is
        // checked each time.
        AppRouter *router = AppRouter::root();
        if (signedIn(auth) || !router || !self)
            return;
        // The page of the stack this screen is on; the pages above it go with it.
        QWidget *page = self;
        // The screen may sit inside a wrapper, so the climb goes up to the widget whose parent is
        // the router's view. A screen outside the stack climbs to null, and then nothing is
        // popped.
        while (page && page->parentWidget() != static_cast<QWidget *>(router->view()))
            page = page->parentWidget();
        // Popping may delete the page, so it is watched through a QPointer. With this page second
        // in a stack of three, the first round removes the page above it and the second removes
        // the page itself; the depth test keeps the bottom page in place.
        QPointer<QWidget> guard(page);
        while (guard && router->view()->indexOf(guard) >= 0 && router->depth() > 1)
            router->pop();
    });
}

// ---- AccountSettingScreen ----

AccountSettingScreen::AccountSettingScreen(SettingCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : new SettingCubit(auth)), m_auth(auth ? auth : appAuthCubit())
{
    setObjectName(QStringLiteral("AccountSettingScreen"));
    // The screen becomes the cubit's owner even when the caller made it, so one cubit must not be
    // given to two screens.
    m_cubit->setParent(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(0);
    column->addWidget(frameLabel(QStringLiteral("账号详情"), 14, 500, palette::textGrey));
    column->addSpacing(8);
    // The whole row is the tap target; the labels and the chevron in it are only shown.
    m_phoneRow = new TapRow(QColor::fromRgba(palette::white), 12);
    m_phoneRow->setObjectName(QStringLiteral("phoneRow"));
    m_phoneRow->setAccessibleName(QStringLiteral("手机号码"));
    m_phoneRow->setFixedHeight(44);
    auto *row = new QHBoxLayout(m_phoneRow);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(frameLabel(QStringLiteral("手机号码"), 15, 400, palette::onSurface));
    // The number takes the space left over and is cut with an ellipsis when it does not fit, so
    // the chevron keeps its place.
    m_phone = new ElidedLabel(QString(), 15, 400, palette::textGrey, Qt::AlignRight);
    row->addWidget(m_phone, 1);
    row->addWidget(new IconView(QStringLiteral("account_chevron"), 16, QColor::fromRgba(palette::symbolGrey)));
    column->addWidget(m_phoneRow);
    column->addStretch(1);
    m_logout = primaryButton(QStringLiteral("退出登录"));
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_cancel = new AccountButton(QStringLiteral("注销账户"), {.fill = QColor::fromRgba(palette::white),
                                                              .text = QColor::fromRgba(palette::actionDelete)});
    m_cancel->setObjectName(QStringLiteral("cancelAccountButton"));
    m_cancel->setFixedHeight(46);
    column->addWidget(m_logout);
    column->addSpacing(16);
    column->addWidget(m_cancel);
    fillWith(this, phoneFrame(QStringLiteral("账号设置"), content, true));

    connect(m_phoneRow, &TapRow::clicked, this, &AccountSettingScreen::changePhone);
    connect(m_logout, &QPushButton::clicked, this, [this] {
        // The lambda captures nothing and takes the screen as a parameter. Parameters are copied
        // into the coroutine's frame, while captures would be gone with the temporary lambda once
        // the coroutine first suspends.
        [](QPointer<AccountSettingScreen> self) -> QCoro::Task<> {
            const bool confirmed = co_await askConfirmation(logoutConfirmation());
            // The screen may have been closed while the question was open, so the pointer is
            // tested after the wait and before the cubit is used.
            if (confirmed && self && self->m_cubit)
                co_await self->m_cubit->logout(self->m_auth);
        }(this);
    });
    connect(m_cancel, &QPushButton::clicked, this, [] {
        if (AppRouter::root())
            AppRouter::root()->push(QStringLiteral("/account-cancel"));
    });
    // Both holders feed the same render(): the cubit brings the loading state and the fallback
    // number, the login cubit the status and the record.
    connect(m_cubit, &StateHolder::changed, this, &AccountSettingScreen::render);
    if (m_auth) {
        connect(m_auth, &StateHolder::changed, this, &AccountSettingScreen::render);
        popWhenSignedOut(this, m_auth);
    }
    // The connections report later changes only, so the first state is drawn by hand.
    render();
}

AccountSettingScreen::~AccountSettingScreen()
{
    // Closed here, before the base class deletes the cubit as a child of this screen. The pointer
    // is null if something deleted it earlier.
    if (m_cubit)
        m_cubit->close();
}

QString AccountSettingScreen::phoneText() const { return m_phone->text(); }

// Works out everything that varies from the two states, so it may run at any time and any number
// of times. Signed out, the row is inert and both buttons are disabled; while a request runs both
// buttons are disabled but the phone row still answers.
void AccountSettingScreen::render()
{
    const bool in = signedIn(m_auth);
    const bool loading = m_cubit->state().isLoading;
    m_phone->setText(in ? currentPhone(m_auth, m_cubit) : QStringLiteral("未登录"));
    m_phoneRow->setTappable(in);
    m_logout->setBusy(loading);
    m_logout->setEnabled(in && !loading);
    m_cancel->setEnabled(in && !loading);
}

void AccountSettingScreen::changePhone()
{
    // The number and the login state are read at the moment of the tap, not taken from what the
    // row displays.
    if (!signedIn(m_auth))
        return;
    const QString phone = currentPhone(m_auth, m_cubit);
    AppRouter *router = AppRouter::root();
    // Without a number there is nothing to change, and without a router or a successful push no
    // page to listen to. The push has to come first, because the change screen exists only after
    // it.
    if (phone.isEmpty() || !router || !router->push(QStringLiteral("/change-phone"), phone))
        return;
    // The change screen tells its new number before it closes; this screen stores it.
    if (auto *change = qobject_cast<ChangePhoneScreen *>(router->currentPage())) {
        // This screen is the context object, so the connection ends when either of the two screens
        // goes.
        connect(change, &ChangePhoneScreen::phoneChanged, this, [this](const QString &number) {
            // An empty number is dropped, so it cannot overwrite the one in the login record.
            if (!number.isEmpty())
                storeLoginPhone(m_auth, number);
        });
    }
}

// ---- AccountCancelScreen ----

AccountCancelScreen::AccountCancelScreen(SettingCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : new SettingCubit(auth)), m_auth(auth ? auth : appAuthCubit())
{
    setObjectName(QStringLiteral("AccountCancelScreen"));
    // Ownership is as in AccountSettingScreen: the cubit passed in now belongs to this screen.
    m_cubit->setParent(this);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 56, 24, 16);
    column->setSpacing(0);
    column->addWidget(new WarningCircle, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    m_bound = wrapped(QString(), 18, 600, palette::titleText);
    m_bound->setObjectName(QStringLiteral("boundText"));
    column->addWidget(m_bound);
    column->addSpacing(7);
    column->addWidget(wrapped(QStringLiteral("注意，注销账号后信息将被清空且无法找回"), 14, 400, palette::textGrey));
    column->addSpacing(35);
    // A TapRow serves as a plain rounded panel here; turned off, it takes no focus and has no
    // hover shade.
    auto *note = new TapRow(AppColors::black05(), 12);
    note->setTappable(false);
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(16, 14, 16, 14);
    noteLayout->addWidget(frameLabel(QStringLiteral("如果您在30天内重新登录，可以撤销注销操作，账户将恢复正常。"), 14, 400,
                                     palette::textGrey, true));
    column->addWidget(note);
    column->addStretch(1);

    // The text scrolls and the button lies below the scroll area, so the button stays in view on a
    // short screen.
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->addWidget(scrollColumn(body), 1);
    m_next = primaryButton(QStringLiteral("下一步"));
    m_next->setObjectName(QStringLiteral("nextButton"));
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 0, 16, 20);
    bottom->addWidget(m_next);
    contentColumn->addLayout(bottom);
    fillWith(this, phoneFrame(QStringLiteral("注销账号"), content, false));

    connect(m_next, &QPushButton::clicked, this, [this] {
        // As with sign-out, the screen is a coroutine parameter and is tested after the wait.
        // Leaving is not done here: popWhenSignedOut closes the page once the login status
        // changes.
        [](QPointer<AccountCancelScreen> self) -> QCoro::Task<> {
            const bool confirmed = co_await askConfirmation(cancelScreenConfirmation());
            if (confirmed && self && self->m_cubit)
                co_await self->m_cubit->cancelAccount(self->m_auth);
        }(this);
    });
    connect(m_cubit, &StateHolder::changed, this, &AccountCancelScreen::render);
    if (m_auth) {
        connect(m_auth, &StateHolder::changed, this, &AccountCancelScreen::render);
        popWhenSignedOut(this, m_auth);
    }
    // Needed once by hand, since the sentence with the number is empty until then.
    render();
}

AccountCancelScreen::~AccountCancelScreen()
{
    // The cubit is still alive at this point; as a child it is deleted after this body has run.
    if (m_cubit)
        m_cubit->close();
}

QString AccountCancelScreen::boundText() const { return m_bound->text(); }

// The number is masked each time it is drawn, so "13800001234" reads "将138****234所绑定的账号注销". The
// login status is not consulted: with no number known the sentence closes up around the gap.
void AccountCancelScreen::render()
{
    m_bound->setText(QStringLiteral("将") + maskPhoneForCancel(currentPhone(m_auth, m_cubit)) + QStringLiteral("所绑定的账号注销"));
    // A second confirmation may start a second request, as the service expects.
    m_next->setBusy(m_cubit->state().isLoading, true);
}

// ---- AccountPage ----

AccountPage::AccountPage(AuthCubit *auth, std::function<SettingPageCubit *()> holder, QWidget *parent)
    : QWidget(parent), m_auth(auth ? auth : appAuthCubit()), m_holder(std::move(holder))
{
    setObjectName(QStringLiteral("AccountPage"));
    fillBackground(this, palette::white);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 30, 48, 24);
    column->setSpacing(0);
    column->addWidget(frameLabel(QStringLiteral("账号管理"), 18, 600, palette::titleText));
    column->addSpacing(20);

    auto *card = new TapRow(QColor::fromRgba(palette::barBackground), 12);
    // The outer card only groups the two rows and must not act as a button itself.
    card->setTappable(false);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(12);

    m_phoneRow = new TapRow(QColor::fromRgba(palette::white), 8);
    m_phoneRow->setObjectName(QStringLiteral("phoneRow"));
    m_phoneRow->setAccessibleName(QStringLiteral("手机号码"));
    m_phoneRow->setFixedHeight(56);
    auto *phone = new QHBoxLayout(m_phoneRow);
    phone->setContentsMargins(16, 0, 16, 0);
    phone->setSpacing(10);
    phone->addWidget(new IconView(QStringLiteral("account_phone"), 18, QColor::fromRgba(palette::textGrey)));
    phone->addWidget(frameLabel(QStringLiteral("手机号码"), 14, 500, palette::onSurface));
    phone->addSpacing(8);
    m_phone = new ElidedLabel(QString(), 14, 400, palette::textGrey);
    phone->addWidget(m_phone, 1);
    phone->addWidget(new IconView(QStringLiteral("account_edit"), 18, QColor::fromRgba(palette::symbolGrey)));
    cardColumn->addWidget(m_phoneRow);

    auto *cancelRow = new TapRow(QColor::fromRgba(palette::white), 8);
    // Only the button in this row acts; a press on its texts does nothing.
    cancelRow->setTappable(false);
    cancelRow->setMinimumHeight(64);
    auto *cancel = new QHBoxLayout(cancelRow);
    cancel->setContentsMargins(16, 10, 16, 10);
    cancel->setSpacing(10);
    cancel->addWidget(new IconView(QStringLiteral("account_warning"), 18, QColor::fromRgba(palette::textGrey)), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(frameLabel(QStringLiteral("账号注销"), 14, 500, palette::onSurface));
    texts->addWidget(frameLabel(QStringLiteral("账号下所有数据将被清空，且无法通过任何方式找回"), 12, 400, palette::symbolGrey, true));
    cancel->addLayout(texts, 1);
    m_cancel = new AccountButton(QStringLiteral("申请注销"), {.fill = Qt::transparent,
                                                              .text = QColor::fromRgba(palette::actionDelete),
                                                              .radius = 6, .fontSize = 14});
    m_cancel->setObjectName(QStringLiteral("applyCancelButton"));
    m_cancel->setFixedSize(96, 32);
    cancel->addWidget(m_cancel);
    cardColumn->addWidget(cancelRow);
    column->addWidget(card);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollColumn(content));

    connect(m_phoneRow, &TapRow::clicked, this, &AccountPage::changePhone);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Same pattern as on the phone screens: the page is a parameter, so the coroutine's frame
        // holds its own guarded pointer.
        [](QPointer<AccountPage> self) -> QCoro::Task<> {
            const bool confirmed = co_await askConfirmation(desktopCancelConfirmation());
            if (!confirmed || !self)
                co_return;
            // Looked up after the confirmation, when the page already has its place in the dialog.
            // The guarded pointer covers a holder that is gone, which then counts as not
            // cancelled.
            QPointer<SettingPageCubit> holder = self->settingPageCubit();
            // Cancelled and signed out: the settings close, nothing of the account left open.
            const bool cancelled = holder && co_await holder->cancelAccount(self->m_auth);
            // The page is tested a second time because the request was another wait. If the
            // cancellation did not succeed the dialog stays open.
            if (cancelled && self)
                PageDialog::pop(self);
        }(this);
    });
    // The number comes from the login record alone, so no settings holder is watched.
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &AccountPage::render);
    render();
}

QString AccountPage::phoneText() const { return m_phone->text(); }

// Tries three sources in order: the function given at construction, the SettingPage among the
// ancestors, then a holder of its own. The ancestors are walked at each call because the page can
// be placed in a dialog after it was built.
SettingPageCubit *AccountPage::settingPageCubit()
{
    if (SettingPageCubit *shared = m_holder ? m_holder() : nullptr)
        return shared;
    // Inside the settings dialog: the dialog's holder.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<SettingPage *>(w))
            return dialog->pageCubit();
    }
    // Made on first need and kept, so repeated calls share one holder. It is a child of the page
    // and must not be deleted by the caller.
    if (!m_ownHolder)
        m_ownHolder = new SettingPageCubit(this);
    return m_ownHolder;
}

// The optional goes to formatPhone as it is, so a login without a record reaches it as no value.
// Signing out changes the text only; the page itself stays.
void AccountPage::render()
{
    m_phone->setText(signedIn(m_auth) ? formatPhone(recordPhone(m_auth)) : QStringLiteral("未登录"));
}

void AccountPage::changePhone()
{
    // A missing record becomes an empty string, which the change screen then receives as the
    // current number.
    const QString phone = recordPhone(m_auth).value_or(QString());
    // Page and number are both parameters, so they live in the coroutine's frame for as long as
    // the dialog is open.
    [](QPointer<AccountPage> self, QString current) -> QCoro::Task<> {
        auto *screen = new ChangePhoneScreen(current);
        // No value means the dialog closed without a new number, and the record is left alone.
        const std::optional<QString> changed = co_await PlatformUtils::showPageByPlatform<QString>(screen);
        // The login record takes the new number, so every view shows it.
        if (changed && !changed->isEmpty() && self)
            storeLoginPhone(self->m_auth, *changed);
    }(this, phone);
}

}  // namespace app::account
