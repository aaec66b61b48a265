/*
 * Builds the form, mirrors its two fields into the cubit, and redraws the submit button whenever
 * the cubit's state changes. A submit ends in nothing, in the success dialog, or on the payment
 * page, whose result comes back through handlePayResult() and may lead to the same dialog. The
 * dialog answers with an avatar code or with nothing; the form then closes, the avatar list is
 * told to refresh, and a code opens the completion page. Screen and dialog share one cubit, owned
 * by the screen. Each coroutine guards itself with a QPointer, since its widget can be gone when
 * an await returns.
 */
#include "app/presentation/paying/create_empty_avatar_screen.h"

#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/keyboard_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/text_limit.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/paying/pay_view.h"
#include "app/presentation/paying/paying_holders.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/tab_order.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

// A field's title with the red mark of a required one.
QLabel *requiredTitle(const QString &text)
{
    // Created empty so that the rich format is set before the markup arrives. The title is escaped
    // because the label would otherwise read its characters as HTML.
    QLabel *label = frameLabel(QString(), 15, 600, ui::palette::titleText);
    label->setTextFormat(Qt::RichText);
    label->setText(text.toHtmlEscaped() + QStringLiteral(" <span style=\"color:#F5222D\">*</span>"));
    return label;
}

// Wraps a bare field in a rounded white frame. The style sheet selects by object name, so the
// border stays on the box and does not cascade to the field inside.
QWidget *fieldBox(QWidget *field)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("emptyAvatarFieldBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#emptyAvatarFieldBox{background:#FFFFFF;border:1px solid #E5E7EB;border-radius:12px;}"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(field);
    ui::pressesReachField(box, field);
    return box;
}

void emitAvatarsChanged() { EventBus::instance()->emit(std::make_shared<RefreshMyAvatarsEvent>()); }

// "创建并支付": the dark gradient over a soft shadow once both fields hold text, plain grey
// before; whether it reacts is the form's validity, apart from its look.
class CreateButton : public PillButton {
public:
    // Hover events make the button repaint as the pointer enters and leaves; paintEvent() reads
    // underMouse() for its highlight.
    explicit CreateButton(const QString &text) : PillButton(text) { setAttribute(Qt::WA_Hover); }

    void setFilled(bool filled)
    {
        // render() calls this on each state change, thus on every keystroke; without the early
        // return the shadow would be rebuilt each time.
        if (filled == m_filled)
            return;
        m_filled = filled;
        if (filled) {
            auto *shadow = new QGraphicsDropShadowEffect;
            shadow->setBlurRadius(16);
            shadow->setOffset(0, 4);
            shadow->setColor(ui::AppColors::withOpacity(ui::palette::darkGradientEnd, 0.25));
            // The widget owns its effect and deletes the former one, so passing null below also
            // frees the shadow.
            setGraphicsEffect(shadow);
        } else {
            setGraphicsEffect(nullptr);
        }
        update();
    }
    bool isFilled() const { return m_filled; }

protected:
    // Paints in layers: fill, hover veil, focus ring, then label. Being busy drops the veil and
    // the label but keeps the fill and the ring.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side. A button 40 high gives a rectangle 39 high and a
        // radius of 19.5, so the ends are true half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        ui::paintPrimaryFill(p, r, true,
                             m_filled ? ui::PrimaryLook{ui::palette::darkGradientStart, ui::palette::darkGradientEnd}
                                      : ui::PrimaryLook::flat(ui::palette::closeButtonFill));
        if (isEnabled() && !isBusy() && underMouse()) {
            p.setBrush(ui::AppColors::white10());
            p.drawRoundedRect(r, radius, radius);
        }
        if (ui::showsFocusRing(this)) {
            // The ring must stand out from the fill: white on the dark gradient, the primary
            // colour on grey.
            p.setPen(QPen(m_filled ? QColor(Qt::white) : QColor::fromRgba(ui::palette::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            // The radius shrinks by the same 2.5 as the rectangle, which keeps the ring parallel
            // to the button's edge.
            p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), radius - 2.5, radius - 2.5);
        }
        if (isBusy())
            return;
        p.setPen(QColor::fromRgba(m_filled ? ui::palette::white : ui::palette::symbolGrey));
        p.setFont(font());
        // Text keeps clear of the round ends. At 300 by 40 the rectangle is 299 wide and the
        // radius 19.5, leaving 260 for the label before it is elided.
        p.drawText(r.adjusted(radius, 0, -radius, 0), Qt::AlignCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, int(r.width() - 2 * radius)));
    }

private:
    bool m_filled = false;
};

// "暂不完善": a plain text button under the dialog's call to action.
class TextButton : public PillButton {
public:
    explicit TextButton(const QString &text) : PillButton(text, Style::outlined) {}

protected:
    // Replaces the outlined look altogether: no border, just a faint veil under the pointer, the
    // focus ring and the grey text.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::AppColors::black05());
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), r.height() / 2);
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        p.setFont(font());
        // Elided 16 short of the width, so centred text keeps at least 8 on either side.
        p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16));
    }
};

// The success dialog's mark: a pale green disc with the green check.
class CreatedMark : public QWidget {
public:
    CreatedMark() { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::AppColors::withOpacity(ui::palette::successGreen, 0.15));
        p.drawEllipse(QRectF(rect()));
        // The 32 wide check starts at 16, which centres it in the 64 wide disc.
        ui::KitIcons::paint(p, QRectF(16, 16, 32, 32), QStringLiteral("done"), QColor::fromRgba(ui::palette::successGreen));
    }
};

// The form's translucent white card.
class FormCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::AppColors::withOpacity(ui::palette::white, 0.9), 1));
        p.setBrush(ui::AppColors::withOpacity(ui::palette::white, 0.7));
        // The inset of half the pen's width keeps the whole 1 pixel border inside the widget and
        // on full pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

}  // namespace

// Wires everything in a fixed order: cubit and codes first, then the fields and their limits, the
// layout, and last the state connection with a first render().
CreateEmptyAvatarScreen::CreateEmptyAvatarScreen(std::optional<QString> code, std::optional<QString> redeemCode,
                                                 CreateEmptyAvatarCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : makeCreateEmptyAvatarCubit().release()), m_name(new QLineEdit),
      m_description(new QPlainTextEdit), m_submit(new CreateButton(QStringLiteral("创建并支付")))
{
    setObjectName(QStringLiteral("createEmptyAvatarScreen"));
    // Takes over a cubit passed in as well as one made here; release() left the latter without an
    // owner until this line.
    m_cubit->setParent(this);
    // Set before `changed` is connected, so this emit does not reach render(); the explicit call
    // at the end draws the first state.
    m_cubit->setCodes(std::move(code), std::move(redeemCode));

    const QFont fieldFont = ui::AppFonts::font(14);
    m_name->setFrame(false);
    m_name->setFont(fieldFont);
    limitVisibleLength(m_name, CreateEmptyAvatarState::kMaxNicknameLength);
    m_name->setPlaceholderText(QStringLiteral("例如：严教练、小橘、投资人老王..."));
    m_name->setAccessibleName(QStringLiteral("分身名称"));
    m_name->setFixedHeight(32);
    useHintColour(m_name);
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setFont(fieldFont);
    m_description->setPlaceholderText(
        QStringLiteral("描述你想要创建的分身，例如：帮我回怼杠精的毒舌律师、我的橘猫傲娇毒舌看不起人类..."));
    m_description->setAccessibleName(QStringLiteral("分身描述"));
    // Tab moves on to the next control instead of typing a tab character into the text.
    m_description->setTabChangesFocus(true);
    m_description->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_description->document()->setDocumentMargin(2);
    // Room for five lines. A line spacing of 18.5 gives 92.5, rounded up to 93, plus 8 makes 101;
    // the document margin of 2 above and below comes out of that 8.
    m_description->setFixedHeight(int(std::ceil(QFontMetricsF(fieldFont).lineSpacing() * 5)) + 8);
    useThinScrollBars(m_description);
    useHintColour(m_description);
    // The cubit is fed the raw text; trimming is left to its checks and to the request.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_cubit)
            m_cubit->setNickname(text);
    });
    // isValidDescription() only rejects blank text, so the length is held here and not checked
    // again on submit.
    limitUnits(m_description, CreateEmptyAvatarState::kMaxDescriptionLength);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_cubit)
            m_cubit->setDescription(m_description->toPlainText());
    });
    // Enter in the name goes on to the description rather than submitting. The tab reason marks
    // the move as one made by keyboard.
    connect(m_name, &QLineEdit::returnPressed, m_description, [this] { m_description->setFocus(Qt::TabFocusReason); });

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(0);
    QLabel *heading = frameLabel(QStringLiteral("你想创建一个什么样的分身？"), 24, 700, ui::palette::titleText, true);
    column->addWidget(heading);
    column->addSpacing(20);
    auto *card = new FormCard;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 20, 16, 20);
    cardColumn->setSpacing(0);
    cardColumn->addWidget(requiredTitle(QStringLiteral("分身名称")));
    cardColumn->addSpacing(10);
    cardColumn->addWidget(fieldBox(m_name));
    cardColumn->addSpacing(8);
    cardColumn->addWidget(frameLabel(QStringLiteral("只能包含汉字、字母和数字，最多20个字符"), 12, 400, ui::palette::symbolGrey, true));
    cardColumn->addSpacing(24);
    cardColumn->addWidget(requiredTitle(QStringLiteral("分身描述")));
    cardColumn->addSpacing(10);
    cardColumn->addWidget(fieldBox(m_description));
    cardColumn->addSpacing(8);
    cardColumn->addWidget(frameLabel(QStringLiteral("详细描述你希望创建的分身特征和性格"), 12, 400, ui::palette::symbolGrey, true));
    column->addWidget(card);
    column->addSpacing(28);
    m_submit->setFixedHeight(PillButton::kHeight);
    // The returned task is dropped; QCoro starts it at once and it runs on by itself.
    connect(m_submit, &PillButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    // The fields and the button inside take the keyboard; the area follows them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    scroll->setWidget(form);
    ui::scrollFollowsFocus(scroll);
    // Has to follow setWidget(), which switches the form's background filling on. Form, viewport
    // and area must all be see-through for the page background to show.
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));

    auto *back = new ui::NavigationItem(QStringLiteral("assets/images/nav_back.png"), [this] { closeForm(); }, 30);
    back->setObjectName(QStringLiteral("emptyAvatarBack"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setToolTip(QStringLiteral("返回"));
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 10, 20, 6);
    barRow->addWidget(back);
    barRow->addStretch(1);
    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar);
    // The scroll area takes all spare height, so the bar with the back button stays in place while
    // the form scrolls.
    page->addWidget(scroll, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(content, QStringLiteral("assets/images/page_bg.png"),
                                          QColor::fromRgba(ui::palette::pageBackgroundLight)));

    ui::takeBackKey(this, [this] { closeForm(); });
    // The name is where the user starts typing.
    ui::startFocusOn(m_name);

    // The state never compares equal to another, so even an edit that changes nothing visible
    // comes through here.
    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

// Closes the cubit while it still exists; as a child it is deleted only after this body. A submit
// still waiting then sees it closed and yields nothing.
CreateEmptyAvatarScreen::~CreateEmptyAvatarScreen()
{
    if (m_cubit)
        m_cubit->close();
}

// The press is passed on to the base class in either case; giving up the focus does not consume
// it.
void CreateEmptyAvatarScreen::mousePressEvent(QMouseEvent *event)
{
    // A press outside the fields puts the keyboard away.
    if (QWidget *focused = focusWidget();
        (focused == m_name || focused == m_description) && !KeyboardUtil::pressFellOn(focused, event))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

// Enabled asks only for two non-blank fields, not for the naming rule. "a b" therefore lights the
// button, and submit() answers with the toast that explains the rule.
void CreateEmptyAvatarScreen::render()
{
    if (!m_cubit)
        return;
    const CreateEmptyAvatarState &s = m_cubit->state();
    // Busy, it refuses presses itself: disabled, it would lose the keyboard.
    m_submit->setBusy(s.isSubmitting);
    m_submit->setEnabled(s.isValid());
    // The cast holds because the constructor put a CreateButton there; the header knows just the
    // base, as the class is local to this file. The look is read from the fields themselves, not
    // from the state.
    static_cast<CreateButton *>(m_submit)->setFilled(!m_name->text().trimmed().isEmpty()
                                                     && !m_description->toPlainText().trimmed().isEmpty());
}

void CreateEmptyAvatarScreen::closeForm() { PayView::closeHost(this); }

// Runs the cubit's submit and acts on its outcome. For `nothing` the form stays as it is, since
// the cubit has already shown any toast.
QCoro::Task<> CreateEmptyAvatarScreen::submit()
{
    QPointer<CreateEmptyAvatarScreen> self(this);
    if (!m_cubit)
        co_return;
    const CreateEmptyAvatarOutcome outcome = co_await m_cubit->submit();
    // From here on members are reached through `self`, which is null if the screen was deleted
    // during the await.
    if (!self || !self->m_cubit)
        co_return;
    if (outcome.kind == CreateEmptyAvatarOutcome::created) {
        co_await self->showSuccessDialog(outcome.orderNo);
        co_return;
    }
    if (outcome.kind != CreateEmptyAvatarOutcome::openPay)
        co_return;
    // The reference is good because nothing suspends between here and its last use.
    const CreateEmptyAvatarState &s = self->m_cubit->state();
    PayView::open({.type = PaymentType::createAvatar,
                   .inviteCode = s.code,
                   .soulForgeRequest = self->m_cubit->soulForgeRequest(),
                   .onResult = [self](const PayResult &result) {
                       // The payment page may report after the form is gone; the captured QPointer
                       // turns that into a no-op.
                       if (self)
                           self->handlePayResult(result);
                   }});
}

// Processing is tested first and wins even if an order number came along, as the avatar may not be
// there yet. A result with neither leaves the form.
void CreateEmptyAvatarScreen::handlePayResult(const PayResult &result)
{
    if (result.isProcessing) {
        ToastUtil::showSuccess(QStringLiteral("订单处理中，请稍候"));
        closeForm();
        return;
    }
    if (result.orderNo && !result.orderNo->isEmpty()) {
        showSuccessDialog(*result.orderNo);
        return;
    }
    closeForm();
}

// Reached from a redemption and from a payment alike. The order number is a by-value copy because
// the payment path does not wait for this task.
QCoro::Task<> CreateEmptyAvatarScreen::showSuccessDialog(QString orderNo)
{
    QPointer<CreateEmptyAvatarScreen> self(this);
    auto *dialog = new AvatarCreatedDialog(m_cubit, orderNo);
    const std::optional<QVariant> answer =
        co_await PlatformUtils::showPage(dialog, AvatarCreatedDialog::kWidth, AvatarCreatedDialog::kHeight, false);
    if (!self)
        co_return;
    // Dismissing the dialog or choosing "later" gives no answer, which becomes an empty code and
    // skips the navigation below.
    const QString avatarCode = answer ? answer->toString() : QString();
    // Closing comes before the push, so the completion page is not opened on top of the finished
    // form. The steps after it use only locals and static calls, since the screen may not outlast
    // its closing.
    self->closeForm();
    // Sent for both answers: the avatar exists whether or not the user completes it now.
    emitAvatarsChanged();
    if (!avatarCode.isEmpty()) {
        if (AppRouter *router = AppRouter::root())
            router->push(CreateEmptyAvatarCubit::completionLocation(avatarCode));
    }
}

// Borrows the cubit without owning it; the QPointer goes null if the screen takes it along.
AvatarCreatedDialog::AvatarCreatedDialog(CreateEmptyAvatarCubit *cubit, QString orderNo, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_orderNo(std::move(orderNo)), m_complete(new PillButton(QStringLiteral("完善分身"))),
      m_later(new TextButton(QStringLiteral("暂不完善")))
{
    setObjectName(QStringLiteral("avatarCreatedDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 16);
    column->setSpacing(0);
    column->addWidget(new CreatedMark, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(frameLabel(QStringLiteral("创建成功"), 18, 700, ui::palette::titleText), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    QLabel *line = frameLabel(QStringLiteral("您的数字分身已创建成功"), 14, 400, ui::palette::textGrey, true);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    column->addStretch(1);
    // A minimum gap of 20 that remains when the stretch above has no height left to give.
    column->addSpacing(20);
    m_complete->setFixedHeight(44);
    column->addWidget(m_complete);
    column->addSpacing(4);
    m_later->setFixedHeight(36);
    column->addWidget(m_later);
    fillBackground(this, ui::palette::white);
    // Popped without a value, which the waiting screen reads as "no code".
    connect(m_later, &PillButton::clicked, this, [this] { PageDialog::pop(this); });
    connect(m_complete, &PillButton::clicked, this, [this] { complete(); });
}

// Looks up the avatar code behind a loading dialog and answers with it. If the lookup fails, the
// cubit shows the toast and this dialog stays open, so the button can be pressed again.
QCoro::Task<> AvatarCreatedDialog::complete()
{
    QPointer<AvatarCreatedDialog> self(this);
    if (!m_cubit)
        co_return;
    QPointer<QWidget> loading = ui::LoadingDialog::showLoading(this, QStringLiteral("加载中..."));
    const std::optional<QString> code = co_await m_cubit->avatarCodeForOrder(m_orderNo);
    // Done before the checks below, so the loading dialog goes away on failure and also when this
    // dialog has vanished meanwhile.
    if (loading)
        PageDialog::pop(loading);
    if (!self || !code)
        co_return;
    PageDialog::pop(self, *code);
}

}  // namespace app
