#include "app/presentation/paying/create_empty_avatar_screen.h"

#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/toast/toast_util.h"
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
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/navigation.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

// A field's title with the red mark of a required one.
QLabel *requiredTitle(const QString &text)
{
    QLabel *label = frameLabel(QString(), 15, 600, ui::palette::titleText);
    label->setTextFormat(Qt::RichText);
    label->setText(text.toHtmlEscaped() + QStringLiteral(" <span style=\"color:#F5222D\">*</span>"));
    return label;
}

QWidget *fieldBox(QWidget *field)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("emptyAvatarFieldBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#emptyAvatarFieldBox{background:#FFFFFF;border:1px solid #E5E7EB;border-radius:12px;}"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(field);
    return box;
}

void emitAvatarsChanged() { EventBus::instance()->emit(std::make_shared<RefreshMyAvatarsEvent>()); }

}  // namespace

CreateEmptyAvatarScreen::CreateEmptyAvatarScreen(std::optional<QString> code, std::optional<QString> redeemCode,
                                                 CreateEmptyAvatarCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : makeCreateEmptyAvatarCubit().release()), m_name(new QLineEdit),
      m_description(new QPlainTextEdit), m_submit(new PillButton(QStringLiteral("创建并支付")))
{
    setObjectName(QStringLiteral("createEmptyAvatarScreen"));
    m_cubit->setParent(this);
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
    m_description->setTabChangesFocus(true);
    m_description->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_description->document()->setDocumentMargin(2);
    m_description->setFixedHeight(int(std::ceil(QFontMetricsF(fieldFont).lineSpacing() * 5)) + 8);
    useThinScrollBars(m_description);
    useHintColour(m_description);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_cubit)
            m_cubit->setNickname(text);
    });
    limitUnits(m_description, CreateEmptyAvatarState::kMaxDescriptionLength);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_cubit)
            m_cubit->setDescription(m_description->toPlainText());
    });
    connect(m_name, &QLineEdit::returnPressed, m_description, [this] { m_description->setFocus(Qt::TabFocusReason); });

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);
    QLabel *heading = frameLabel(QStringLiteral("你想创建一个什么样的分身？"), 24, 700, ui::palette::titleText, true);
    column->addWidget(heading);
    column->addSpacing(28);
    column->addWidget(requiredTitle(QStringLiteral("分身名称")));
    column->addSpacing(10);
    column->addWidget(fieldBox(m_name));
    column->addSpacing(8);
    column->addWidget(frameLabel(QStringLiteral("只能包含汉字、字母和数字，最多20个字符"), 12, 400, ui::palette::symbolGrey, true));
    column->addSpacing(24);
    column->addWidget(requiredTitle(QStringLiteral("分身描述")));
    column->addSpacing(10);
    column->addWidget(fieldBox(m_description));
    column->addSpacing(8);
    column->addWidget(frameLabel(QStringLiteral("详细描述你希望创建的分身特征和性格"), 12, 400, ui::palette::symbolGrey, true));
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    scroll->setWidget(form);
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));

    m_submit->setFixedHeight(PillButton::kHeight);
    connect(m_submit, &PillButton::clicked, this, [this] { submit(); });
    auto *footer = new QWidget;
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(24, 8, 24, 24);
    footerColumn->addWidget(m_submit);

    auto *bar = new ui::CustomNavigationBar({.onBack = [this] { closeForm(); }});
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar);
    page->addWidget(scroll, 1);
    page->addWidget(footer);
    setAutoFillBackground(true);
    QPalette colours = palette();
    QLinearGradient wash(0, 0, 0, 600);
    wash.setColorAt(0, QColor(0xE8, 0xF1, 0xFF));
    wash.setColorAt(1, QColor::fromRgba(ui::palette::white));
    colours.setBrush(QPalette::Window, wash);
    setPalette(colours);

    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

CreateEmptyAvatarScreen::~CreateEmptyAvatarScreen()
{
    if (m_cubit)
        m_cubit->close();
}

void CreateEmptyAvatarScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
        if (name)
            name->setFocus(Qt::OtherFocusReason);
    });
}

void CreateEmptyAvatarScreen::mousePressEvent(QMouseEvent *event)
{
    // A press outside the fields puts the keyboard away.
    if (QWidget *focused = focusWidget(); focused == m_name || focused == m_description)
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void CreateEmptyAvatarScreen::render()
{
    if (!m_cubit)
        return;
    const CreateEmptyAvatarState &s = m_cubit->state();
    m_submit->setBusy(s.isSubmitting);
    m_submit->setEnabled(s.isValid() && !s.isSubmitting);
}

void CreateEmptyAvatarScreen::closeForm() { PayView::closeHost(this); }

void CreateEmptyAvatarScreen::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves as the back arrow does, on the desktop too, where no system back runs.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (!event->isAutoRepeat())
            closeForm();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> CreateEmptyAvatarScreen::submit()
{
    QPointer<CreateEmptyAvatarScreen> self(this);
    if (!m_cubit)
        co_return;
    const CreateEmptyAvatarOutcome outcome = co_await m_cubit->submit();
    if (!self || !self->m_cubit)
        co_return;
    if (outcome.kind == CreateEmptyAvatarOutcome::created) {
        co_await self->showSuccessDialog(outcome.orderNo);
        co_return;
    }
    if (outcome.kind != CreateEmptyAvatarOutcome::openPay)
        co_return;
    const CreateEmptyAvatarState &s = self->m_cubit->state();
    PayView::open({.type = PaymentType::createAvatar,
                   .inviteCode = s.code,
                   .soulForgeRequest = self->m_cubit->soulForgeRequest(),
                   .onResult = [self](const PayResult &result) {
                       if (self)
                           self->handlePayResult(result);
                   }});
}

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

QCoro::Task<> CreateEmptyAvatarScreen::showSuccessDialog(QString orderNo)
{
    QPointer<CreateEmptyAvatarScreen> self(this);
    auto *dialog = new AvatarCreatedDialog(m_cubit, orderNo);
    const std::optional<QVariant> answer =
        co_await PlatformUtils::showPage(dialog, AvatarCreatedDialog::kWidth, AvatarCreatedDialog::kHeight, false);
    if (!self)
        co_return;
    const QString avatarCode = answer ? answer->toString() : QString();
    self->closeForm();
    emitAvatarsChanged();
    if (!avatarCode.isEmpty()) {
        if (AppRouter *router = AppRouter::root())
            router->push(CreateEmptyAvatarCubit::completionLocation(avatarCode));
    }
}

AvatarCreatedDialog::AvatarCreatedDialog(CreateEmptyAvatarCubit *cubit, QString orderNo, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_orderNo(std::move(orderNo)), m_complete(new PillButton(QStringLiteral("完善分身"))),
      m_later(new PillButton(QStringLiteral("暂不完善"), PillButton::Style::outlined))
{
    setObjectName(QStringLiteral("avatarCreatedDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(frameLabel(QStringLiteral("创建成功"), 18, 700, ui::palette::titleText), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(frameLabel(QStringLiteral("您的数字分身已创建成功"), 14, 400, ui::palette::textGrey, true), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_later->setFixedHeight(40);
    m_complete->setFixedHeight(40);
    buttons->addWidget(m_later, 1);
    buttons->addWidget(m_complete, 1);
    column->addLayout(buttons);
    fillBackground(this, ui::palette::white);
    connect(m_later, &PillButton::clicked, this, [this] { PageDialog::pop(this); });
    connect(m_complete, &PillButton::clicked, this, [this] { complete(); });
}

QCoro::Task<> AvatarCreatedDialog::complete()
{
    QPointer<AvatarCreatedDialog> self(this);
    if (!m_cubit)
        co_return;
    QPointer<QDialog> loading = ui::LoadingDialog::showLoading(this, QStringLiteral("加载中..."));
    const std::optional<QString> code = co_await m_cubit->avatarCodeForOrder(m_orderNo);
    // Not close(): the spinner refuses reject(), which close() goes through.
    if (loading)
        loading->done(QDialog::Rejected);
    if (!self || !code)
        co_return;
    PageDialog::pop(self, *code);
}

}  // namespace app
