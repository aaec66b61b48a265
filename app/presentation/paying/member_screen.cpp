/*
 * Builds the membership page as one scrolling column and repaints its status card whenever the
 * cubit's state changes. The constructor assembles the static panels, connects the cubit's change
 * signal to render() and draws once; a cubit the screen made itself is then loaded. render() picks
 * one of three looks from the state, and paintEvent reads the same state for the background. The
 * plan bar leads to openPayment, whose result comes back through handlePayResult, which closes the
 * page's host.
 */
#include "app/presentation/paying/member_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/membership_expiry.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/paying/pay_view.h"
#include "app/presentation/paying/paying_holders.h"
#include "app/presentation/paying/paying_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/tab_order.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app {

namespace {

struct Benefit {
    const char *title;
    const char *subtitle;
    const char *mark;
};

// The grid in benefitsPanel places these in order, four to a row, so eight entries fill two rows.
// The text is read with fromUtf8.
constexpr Benefit kBenefits[] = {
    {"多个分身", "随时切换角色", "多"}, {"专属记忆库", "保存你的灵感", "忆"}, {"海量知识仓", "文档一键入库", "知"},
    {"长文速读", "提炼重点摘要", "读"}, {"会议代记", "自动记录要点", "记"}, {"创作助手", "文案一键起稿", "创"},
    {"方案军师", "提供多版决策", "策"}, {"安全隔离", "加密多地备份", "安"},
};

// Row 0 is the header, which comparisonTable recognises by its index alone, so it has to stay
// first. Each row has exactly four cells: the feature, then the three tiers. A \n inside a cell is
// a deliberate line break.
constexpr const char *kComparison[][4] = {
    {"权益说明", "觉醒级", "身份级", "永续级"},
    {"知识库容量", "3GB", "20GB", "200GB"},
    {"记忆系统", "3000条", "10000条", "100000条"},
    {"批量上传文件数", "单次10个", "单次20个", "单次100个"},
    {"链接/网页抓取", "50个/月", "100个/月", "1000个/月\n（自动同步）"},
    {"Q&A训练", "300条", "500条", "5000条/月\n（AI辅助生成）"},
    {"文字对话", "不限次数", "不限次数", "不限次数"},
    {"语音对话", "300次/月", "不限次数", "不限次数"},
    {"支持文件格式", "pdf、txt、word", "pdf、txt、word\nexcel、ppt", "全格式支持"},
    {"群聊系统", "不支持", "单群聊", "多人+多分身+多\nLLM（上下文隔离\n与记忆）"},
    {"分身间智能协作", "不支持", "心理预判\n+主动交流", "深度心里预判\n+主动交流\n+协作策略"},
    {"企业IM集成", "不支持", "基础Webhook", "深度接入飞书\n/企微/钉钉"},
};

// Wraps a layout in a rounded white card. The layout must not belong to another widget yet,
// because setLayout hands it and its widgets to the card. The card itself has no parent until the
// caller adds it to a layout.
QWidget *whiteCard(QLayout *content)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("memberCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the white background and the rounding on the card; a bare rule would
    // also reach the labels inside it.
    card->setStyleSheet(QStringLiteral("#memberCard{background:#FFFFFF;border-radius:16px;}"));
    content->setContentsMargins(16, 16, 16, 16);
    card->setLayout(content);
    return card;
}

QWidget *benefitsPanel()
{
    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    column->addWidget(frameLabel(QStringLiteral("我的会员权益"), 16, 700, ui::palette::titleText));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(14);
    int index = 0;
    for (const Benefit &b : kBenefits) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        QLabel *tile = frameLabel(QString::fromUtf8(b.mark), 16, 700, 0xFFB07A3B);
        tile->setAlignment(Qt::AlignCenter);
        tile->setFixedSize(40, 40);
        tile->setStyleSheet(QStringLiteral("background:#FFF6E9;border-radius:10px;color:#B07A3B;"));
        cell->addWidget(tile, 0, Qt::AlignHCenter);
        // The first pair is the title and the second the subtitle; the size decides the weight
        // too, so 12 gets 500 and 10 gets 400. Changing the title's size means changing that test.
        for (auto [text, size, colour] : {std::tuple{b.title, 12, ui::palette::titleText}, std::tuple{b.subtitle, 10, ui::palette::symbolGrey}}) {
            QLabel *line = frameLabel(QString::fromUtf8(text), size, size == 12 ? 500 : 400, colour);
            line->setAlignment(Qt::AlignCenter);
            line->setMinimumWidth(0);
            // Ignored drops the text's own width from the layout, so a long subtitle cannot widen
            // its column and the cells follow the space available.
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            cell->addWidget(line);
        }
        // Row and column come from the running index: index 5 gives row 1, column 1.
        grid->addLayout(cell, index / 4, index % 4);
        ++index;
    }
    column->addLayout(grid);
    return whiteCard(column);
}

QWidget *comparisonTable()
{
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    QLabel *title = frameLabel(QStringLiteral("—  权益对比  —"), 16, 700, ui::palette::titleText);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("memberTable"));
    table->setAttribute(Qt::WA_StyledBackground);
    // The label rules apply to each QLabel below the table and draw the row lines; the head rule
    // adds the tint to the header cells. With zero grid spacing the bottom borders of neighbouring
    // cells meet in one continuous line.
    table->setStyleSheet(QStringLiteral("#memberTable{border:1px solid #F0E2CC;border-radius:8px;}"
                                        "#memberTable QLabel{border-bottom:1px solid #F0E2CC;padding:6px 2px;}"
                                        "#memberTable QLabel[head=\"true\"]{background:#FFF6E9;}"));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    int row = 0;
    for (const auto &cells : kComparison) {
        for (int c = 0; c < 4; ++c) {
            QLabel *cell = frameLabel(QString::fromUtf8(cells[c]), 11, row == 0 ? 600 : 400, ui::palette::onSurface, true);
            cell->setAlignment(Qt::AlignCenter);
            // The stylesheet matches this dynamic property as the text "true". It is set before
            // the cell joins the table, so it is in place when the style is first applied; a later
            // change would need the label to be polished again.
            cell->setProperty("head", row == 0);
            if (c == 0)
                cell->setFixedWidth(80);
            grid->addWidget(cell, row, c);
        }
        ++row;
    }
    // Column 0 stays at 80 pixels and the other three share the rest equally. In a 400 pixel wide
    // screen the page and card margins leave 336, so about 85 pixels go to each tier.
    for (int c = 1; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    column->addWidget(table);
    return whiteCard(column);
}

// The plan bar: price on the left, the action on the right; the whole bar is the button.
class PlanBar : public KeyButton {
public:
    // Takes the action label from outside so that MemberScreen can keep a pointer to it and change
    // its text; adding it to the row makes the bar its parent.
    explicit PlanBar(QLabel *action) : m_action(action)
    {
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(24, 0, 24, 0);
        QLabel *price = frameLabel(QStringLiteral("¥1000"), 22, 700, ui::palette::white);
        price->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
        row->addWidget(price);
        row->addStretch();
        row->addWidget(m_action);
        // Mouse events pass through the label to the bar, so a press on the text counts as a press
        // on the button.
        m_action->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_action->setStyleSheet(QStringLiteral("color:#FFE3B8;"));
    }

protected:
    // Replaces the button's own painting entirely, which is why the focus ring has to be drawn
    // here as well. The labels are child widgets and appear on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel is kept free on each side for the smoothed edge. At the fixed height of 52 the
        // shape is 50 high, so a radius of 25 gives full half-circle ends.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath pill;
        pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QLinearGradient left(r.topLeft(), r.topRight());
        left.setColorAt(0, QColor(0xFF, 0x9A, 0x3C));
        left.setColorAt(0.45, QColor(0xFF, 0x6A, 0x1A));
        // Two stops almost at the same place make a hard edge instead of a blend. For a shape 400
        // wide, orange ends at 180 and the dark part begins at 180.4.
        left.setColorAt(0.451, QColor(0x2B, 0x20, 0x18));
        left.setColorAt(1, QColor(0x4A, 0x36, 0x26));
        p.fillPath(pill, left);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, r, r.height() / 2);
    }

private:
    QLabel *m_action;
};

}  // namespace

// The initialisers rely on the declaration order in the class: m_planLabel has to exist before
// PlanBar receives it.
MemberScreen::MemberScreen(QString avatarCode, MemberCubit *cubit, QWidget *parent)
    : QWidget(parent), m_avatarCode(std::move(avatarCode)), m_cubit(cubit), m_card(new QWidget), m_badge(new QLabel),
      m_cardTitle(frameLabel(QStringLiteral("觉醒·会员"), 22, 700, 0xFF4A2C12)),
      m_foot(frameLabel(QString(), 12, 400, 0xFF4A2C12, true)), m_planLabel(frameLabel(QString(), 16, 700, 0xFFFFE3B8)),
      m_plan(new PlanBar(m_planLabel))
{
    setObjectName(QStringLiteral("memberScreen"));
    const bool ownCubit = !m_cubit;
    // Remember who supplied the cubit, since m_cubit is no longer null after this. A supplied
    // cubit is not loaded here; its caller does that.
    if (ownCubit)
        m_cubit = makeMemberCubit().release();
    // Both kinds of cubit become children of the screen, so Qt deletes them with it.
    m_cubit->setParent(this);

    m_card->setObjectName(QStringLiteral("memberStatusCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setFixedHeight(150);
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    m_badge->setFont(ui::AppFonts::font(11, 600));
    m_badge->setContentsMargins(10, 3, 10, 3);
    cardColumn->addWidget(m_badge, 0, Qt::AlignLeft);
    cardColumn->addSpacing(18);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 0, 20, 0);
    titleRow->addWidget(m_cardTitle);
    cardColumn->addLayout(titleRow);
    cardColumn->addStretch(1);
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("memberStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(20, 8, 20, 8);
    stripRow->addWidget(m_foot);
    cardColumn->addWidget(strip);

    m_plan->setAccessibleName(QStringLiteral("会员续费"));
    // m_plan is declared as a plain QWidget because PlanBar is local to this file. The cast gives
    // connect a type that has the clicked signal, and it holds because m_plan is created as a
    // PlanBar.
    connect(static_cast<KeyButton *>(m_plan), &QAbstractButton::clicked, this, [this] { openPayment(); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(16);
    column->addWidget(m_card);
    column->addWidget(benefitsPanel());
    column->addWidget(m_plan);
    column->addWidget(agreementLine(), 0, Qt::AlignHCenter);
    column->addWidget(comparisonTable());
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    scroll->setWidget(content);
    // Its controls are the stops; it follows the keyboard through them.
    scroll->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(scroll);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this property on, so it must be switched off after that call;
    // otherwise the content would cover the gradient that the screen paints.
    content->setAutoFillBackground(false);

    auto *bar = new ui::CustomNavigationBar({.title = QStringLiteral("会员权益"),
                                             .onBack = [this] { PayView::closeHost(this); },
                                             .backButtonType = ui::BackButtonType::circle});
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar);
    page->addWidget(scroll, 1);

    // Connect before loading so that no change is missed, and render once by hand because the
    // initial state sends no signal.
    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
    // The returned task is dropped on purpose: the coroutine runs on by itself and its outcome
    // arrives through the changed signal.
    if (ownCubit)
        m_cubit->loadMemberData(m_avatarCode);
}

// Closing comes before the base destructor deletes the children, so a load still waiting publishes
// nothing to a half-destroyed screen. The pointer is null if the cubit was deleted earlier.
MemberScreen::~MemberScreen()
{
    if (m_cubit)
        m_cubit->close();
}

QString MemberScreen::badgeText() const { return m_badge->text(); }
QString MemberScreen::footText() const { return m_foot->text(); }
QString MemberScreen::planText() const { return m_planLabel->text(); }

// Paints the page background from the cubit's current state. The top colour fades out over the
// first 40 percent, so at a height of 560 the wash is even from 224 down.
void MemberScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool expired = m_cubit && m_cubit->state().isExpired;
    QLinearGradient wash(0, 0, 0, height());
    wash.setColorAt(0, expired ? QColor(0xE4, 0xE6, 0xEA) : QColor(0xFF, 0xE9, 0xC8));
    wash.setColorAt(0.4, QColor(0xFF, 0xF8, 0xEF));
    wash.setColorAt(1, QColor(0xFF, 0xF8, 0xEF));
    p.fillRect(rect(), wash);
}

// Sets every text and style that depends on the state in each branch, so nothing from the previous
// look is left behind and the branches can follow one another in any order.
void MemberScreen::render()
{
    if (!m_cubit)
        return;
    const MemberState &s = m_cubit->state();
    // Set on the card, the sheet also reaches the strip inside it. The strip repeats the 16 pixel
    // bottom corners because it is painted over the card's own.
    const QString grey = QStringLiteral("#memberStatusCard{border-radius:16px;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                        "stop:0 #9AA0AA,stop:1 #6B717C);}#memberStrip{background:#5B616B;"
                                        "border-bottom-left-radius:16px;border-bottom-right-radius:16px;}");
    const QString gold = QStringLiteral("#memberStatusCard{border-radius:16px;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                        "stop:0 #FBE3B8,stop:1 #E9BB78);}#memberStrip{background:#D9A55E;"
                                        "border-bottom-left-radius:16px;border-bottom-right-radius:16px;}");
    // Tested first because isExpired is false by default: a failed read would otherwise fall
    // through to the gold, active look.
    if (s.isFailed()) {
        // Nothing is known: neither the active nor the expired look.
        m_card->setStyleSheet(grey);
        m_badge->setText(QStringLiteral("读取失败"));
        m_badge->setStyleSheet(QStringLiteral("background:#8C9199;color:white;border-top-left-radius:16px;border-bottom-right-radius:12px;"));
        m_cardTitle->setStyleSheet(QStringLiteral("color:white;"));
        m_foot->setText(QStringLiteral("会员信息获取失败，请稍后重试"));
        m_foot->setStyleSheet(QStringLiteral("color:white;"));
        m_planLabel->setText(QStringLiteral("立即开通"));
    } else if (s.isExpired) {
        m_card->setStyleSheet(grey);
        m_badge->setText(QStringLiteral("已过期"));
        m_badge->setStyleSheet(QStringLiteral("background:#8C9199;color:white;border-top-left-radius:16px;border-bottom-right-radius:12px;"));
        m_cardTitle->setStyleSheet(QStringLiteral("color:white;"));
        m_foot->setText(QStringLiteral("立即开通，享受会员权益"));
        m_foot->setStyleSheet(QStringLiteral("color:white;"));
        m_planLabel->setText(QStringLiteral("立即开通"));
    } else {
        m_card->setStyleSheet(gold);
        m_badge->setText(QStringLiteral("当前等级"));
        m_badge->setStyleSheet(QStringLiteral("background:#C8913F;color:white;border-top-left-radius:16px;border-bottom-right-radius:12px;"));
        m_cardTitle->setStyleSheet(QStringLiteral("color:#4A2C12;"));
        // This branch also serves the state before the first answer, so formatExpiryDate can be
        // handed an empty optional here.
        m_foot->setText(QStringLiteral("您的会员权益于") + formatExpiryDate(s.expiryDate) + QStringLiteral("过期"));
        m_foot->setStyleSheet(QStringLiteral("color:#4A2C12;"));
        m_planLabel->setText(QStringLiteral("立即续费"));
    }
    // The card's widgets refresh themselves, but the background is drawn in paintEvent and needs
    // its own request.
    update();
}

void MemberScreen::openPayment()
{
    // The callback may run after the screen has been destroyed; the QPointer is null by then and
    // the result is dropped.
    QPointer<MemberScreen> self(this);
    PayView::open({.type = PaymentType::memberSubscription,
                   .avatarCode = m_avatarCode,
                   .inviteCode = QString(),
                   .version = QStringLiteral("v2"),
                   .onResult = [self](const PayResult &result) {
                       if (self)
                           self->handlePayResult(result);
                   }});
}

void MemberScreen::handlePayResult(const PayResult &result)
{
    // Processing is tested first because such a result carries an order number too and would
    // otherwise be announced as paid. With neither a processing flag nor a number no toast
    // appears, yet the page still closes.
    if (result.isProcessing)
        ToastUtil::showSuccess(QStringLiteral("订单处理中，请稍候"));
    else if (result.orderNo && !result.orderNo->isEmpty())
        ToastUtil::showSuccess(QStringLiteral("支付成功"));
    PayView::closeHost(this);
}

}  // namespace app
