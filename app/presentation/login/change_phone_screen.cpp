/*
 * Builds the phone change form and ties it to its cubit. Field edits and link clicks go to the
 * cubit, and each state it emits comes back through render(), which sets the link texts, their
 * availability and the busy button. The widgets must be built before the first render, as it uses
 * them without a test. Confirming awaits the cubit, announces the new number and then closes the
 * page with it. The cubit is held by a QPointer, because callbacks can run when it is already
 * gone.
 */
#include "app/presentation/login/change_phone_screen.h"

#include "app/di/service_locator.h"
#include "app/presentation/login/change_phone_cubit.h"
#include "app/presentation/login/login_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/tab_order.h"
#include "app/ui/kit/kit_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app {

using namespace ui;

namespace {

// The label is returned without a parent; the layout it is added to hands it to the form.
QLabel *caption(const QString &text)
{
    auto *l = new QLabel(text);
    l->setFont(AppFonts::font(14, 500));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(palette::onSurface));
    l->setPalette(p);
    return l;
}

QLineEdit *field(const QString &hint, const QString &name, Qt::InputMethodHints hints)
{
    auto *f = new QLineEdit;
    f->setObjectName(name);
    // No frame and no background of its own, because the rounded row from fieldRow() forms the
    // visible box.
    f->setFrame(false);
    f->setFont(AppFonts::font(15));
    f->setPlaceholderText(hint);
    f->setInputMethodHints(hints);
    f->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    useHintColour(f);
    return f;
}

// A white rounded row around `child` and, when given, a link at its right.
QWidget *fieldRow(QWidget *child, QWidget *trailing = nullptr)
{
    auto *row = new RoundedBox(QColor::fromRgba(palette::white), 12);
    row->setFixedHeight(48);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    // Stretch 1 gives the child all spare width, while a trailing link keeps its natural size.
    layout->addWidget(child, 1);
    if (trailing)
        layout->addWidget(trailing);
    ui::pressesReachField(row, child);
    return row;
}

// While a wait is active, 42 gives "42秒后重发"; otherwise `seconds` is ignored.
QString linkText(bool active, int seconds)
{
    return active ? QString::number(seconds) + QStringLiteral("秒后重发") : QStringLiteral("获取验证码");
}

// Prefers the registered repository and makes a default one when there is none, so the screen can
// open without a registration.
std::shared_ptr<AuthUserRepository> registeredRepository()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<AuthUserRepository>())
        return locator.make<AuthUserRepository>();
    return std::make_shared<AuthUserRepository>();
}

}  // namespace

// The cubit is created without a parent here; the constructor it is passed to adopts it.
ChangePhoneScreen::ChangePhoneScreen(const QString &phone, QWidget *parent)
    : ChangePhoneScreen(phone, new ChangePhoneCubit(registeredRepository()), parent)
{
}

ChangePhoneScreen::ChangePhoneScreen(const QString &phone, ChangePhoneCubit *cubit, QWidget *parent)
    : QWidget(parent), m_phone(phone), m_cubit(cubit)
{
    setObjectName(QStringLiteral("ChangePhoneScreen"));
    // Adopted as a child, so Qt deletes the cubit together with the screen.
    m_cubit->setParent(this);
    // Set before the signal is connected: a render at this point would use widgets that build()
    // has not created yet.
    m_cubit->setOldPhone(m_phone);
    build();
    connect(m_cubit, &StateHolder::changed, this, [this] { render(m_cubit->state()); });
    // Called directly, since the number set above was emitted before anything listened.
    render(m_cubit->state());
}

// Qt deletes children only after this body, so the cubit is normally still alive here; the test
// covers one deleted earlier. Closing it stops the countdowns and makes a request still out end
// without a result.
ChangePhoneScreen::~ChangePhoneScreen()
{
    if (m_cubit)
        m_cubit->close();
}

void ChangePhoneScreen::build()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(0);
    auto addSection = [column](const QString &title, QWidget *row) {
        column->addWidget(caption(title));
        column->addSpacing(8);
        column->addWidget(row);
        column->addSpacing(20);
    };

    m_oldPhone = new QLabel;
    m_oldPhone->setObjectName(QStringLiteral("oldPhone"));
    m_oldPhone->setFont(AppFonts::font(15));
    // With the width ignored, a long number cannot force the form wider than the window.
    m_oldPhone->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *oldBox = new RoundedBox(AppColors::black05(), 12);
    oldBox->setFixedHeight(48);
    auto *oldLayout = new QHBoxLayout(oldBox);
    oldLayout->setContentsMargins(16, 0, 16, 0);
    oldLayout->addWidget(m_oldPhone);
    addSection(QStringLiteral("当前手机号"), oldBox);

    // Each change of a field goes to the holder; links call it while it lives.
    auto bind = [this](QLineEdit *f, void (ChangePhoneCubit::*update)(const QString &)) {
        // `this` as context ends the connection with the screen, and the test inside covers a
        // cubit that went first.
        connect(f, &QLineEdit::textChanged, this, [this, update](const QString &text) {
            if (m_cubit)
                (m_cubit->*update)(text);
        });
        return f;
    };
    auto link = [this](const QString &name, QCoro::Task<> (ChangePhoneCubit::*send)()) {
        auto *l = new TextLink(QStringLiteral("获取验证码"), QColor::fromRgba(palette::primary));
        l->setObjectName(name);
        // The returned task is not awaited: the outcome arrives through the state or a toast, and
        // the cubit itself turns down repeated calls.
        connect(l, &TextLink::clicked, this, [this, send] {
            if (m_cubit)
                (m_cubit->*send)();
        });
        return l;
    };

    m_oldSmsCodeController = bind(field(QStringLiteral("请输入原手机验证码"), QStringLiteral("oldCodeField"), Qt::ImhDigitsOnly),
                                  &ChangePhoneCubit::updateOldSmsCode);
    m_oldLink = link(QStringLiteral("oldCodeLink"), &ChangePhoneCubit::sendOldSmsCode);
    addSection(QStringLiteral("验证码"), fieldRow(m_oldSmsCodeController, m_oldLink));

    m_newPhoneController = bind(field(QStringLiteral("请输入新手机号"), QStringLiteral("newPhoneField"),
                                      Qt::ImhDialableCharactersOnly),
                                &ChangePhoneCubit::updateNewPhone);
    addSection(QStringLiteral("新手机号"), fieldRow(m_newPhoneController));

    m_newSmsCodeController = bind(field(QStringLiteral("请输入新手机验证码"), QStringLiteral("newCodeField"), Qt::ImhDigitsOnly),
                                  &ChangePhoneCubit::updateNewSmsCode);
    m_newLink = link(QStringLiteral("newCodeLink"), &ChangePhoneCubit::sendNewSmsCode);
    addSection(QStringLiteral("验证码"), fieldRow(m_newSmsCodeController, m_newLink));

    column->addSpacing(12);
    m_confirm = new PillButton(QStringLiteral("确认更换"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    connect(m_confirm, &PillButton::clicked, this, &ChangePhoneScreen::confirm);
    column->addWidget(m_confirm);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The form takes the viewport's width and can grow taller than it, so only vertical scrolling
    // is needed and the horizontal bar stays off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    // The fields and buttons are the stops; the form follows the keyboard through them.
    scroll->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(scroll);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    // Going back closes the page without a result, whereas confirm() hands over the new number.
    pageColumn->addWidget(new CustomNavigationBar({.title = QStringLiteral("更换手机号"),
                                                   .onBack = [this] { closePageOf(this); },
                                                   .backButtonType = BackButtonType::circle}));
    pageColumn->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CustomBgView(page));
}

// Applies the whole state each time without comparing it to the last one. The edit fields are left
// out: their text flows only towards the cubit, so a render cannot disturb the cursor while the
// user types.
void ChangePhoneScreen::render(const ChangePhoneState &state)
{
    m_oldPhone->setText(state.oldPhone);
    m_oldLink->setText(linkText(state.isOldCountdownActive, state.oldCountdown));
    // A link whose request is out keeps the keyboard (refusing presses) for a retry.
    ui::setAvailable(m_oldLink, !state.isOldCountdownActive && !state.isOldSmsSending);
    m_newLink->setText(linkText(state.isNewCountdownActive, state.newCountdown));
    ui::setAvailable(m_newLink, !state.isNewCountdownActive && !state.isNewSmsSending);
    // confirm() reads this busy flag back and drops presses while the change runs.
    m_confirm->setBusy(state.isLoading);
}

void ChangePhoneScreen::confirm()
{
    if (!m_cubit || m_confirm->isBusy())
        return;
    QPointer<ChangePhoneScreen> self(this);
    // The lambda captures nothing and takes both pointers as parameters, because a coroutine
    // copies its parameters into its frame. Captures would live in the temporary lambda object,
    // which is destroyed at the end of this statement while the coroutine may still be suspended.
    [](QPointer<ChangePhoneScreen> screen, QPointer<ChangePhoneCubit> cubit) -> QCoro::Task<> {
        const std::optional<QString> phone = co_await cubit->confirmChange();
        // No number means the change did not happen, so the page stays open for another try. The
        // screen may also have been deleted during the await, which the QPointer shows as null.
        if (phone && screen) {
            Q_EMIT screen->phoneChanged(*phone);
            // Tested again because a slot connected to phoneChanged may have deleted the screen.
            if (screen)
                closePageOf(screen, *phone);
        }
    }(self, m_cubit);
}

}  // namespace app
