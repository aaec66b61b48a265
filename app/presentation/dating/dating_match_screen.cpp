/*
 * Shows one proposed match and lets the user ask for another or open a chat with it. The holder's
 * changed signal runs render, which passes the state to the sphere, the text, the card, the tag
 * rows and the buttons and then calls place. The button handlers go to the holder; a chat waits
 * for its answer before a route is pushed. The layers inside m_stack and the sphere and column
 * inside m_content have no layout of their own, so place has to follow each render and each resize
 * and keeps the bar on top.
 */
#include "app/presentation/dating/dating_match_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/di/service_locator.h"
#include "app/presentation/dating/dating_screen.h"
#include "app/presentation/dating/dating_widgets.h"
#include "app/presentation/dating/radar_widget.h"
#include "app/presentation/dating/universe_widget.h"
#include "app/presentation/group/group_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/custom_scroll_tag_widget.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

using namespace dating_colors;

namespace {

constexpr int kNavHeight = 44;
constexpr int kCardMargin = 10;  // room for the shadow around the card

QString noSessionText() { return QStringLiteral("已创建红娘相亲群聊，请稍后在消息页面继续聊天"); }

// The 192 x 72 card: the partner (or the unknown sign), the heart, the own avatar.
class MatchCard : public QWidget {
public:
    MatchCard(const QString &ownUrl, QWidget *parent)
        : QWidget(parent), m_partner(new ui::CustomAvatarImage(std::nullopt, 36, this)),
          m_own(new ui::CustomAvatarImage(ownUrl, 36, this))
    {
        // The widget is 212 x 92, so that the 192 x 72 card starts at (10, 10) and the shadow has
        // pixels of its own to fall on.
        setFixedSize(192 + 2 * kCardMargin, 72 + 2 * kCardMargin);
        const QRect inner(kCardMargin + 12, kCardMargin + 8, 192 - 24, 72 - 16);
        // inner is (22, 18, 168, 56), so top is 18 + (56 - 36) / 2 = 28.
        const int top = inner.y() + (inner.height() - 36) / 2;
        m_partner->setGeometry(inner.x(), top, 36, 36);
        // QRect::right() is the last column inside, here 189; the + 1 turns it into the edge, and
        // the picture starts at 154.
        m_own->setGeometry(inner.right() + 1 - 36, top, 36, 36);
        m_partner->hide();
    }
    void setPartner(const std::optional<PlazaQuickMatchDetail> &match)
    {
        // The partner's picture and the unknown sign share one square. This flag shows the child
        // widget and keeps paintEvent from drawing the sign, so the two can't appear together.
        m_hasPartner = match.has_value();
        m_partner->setVisible(m_hasPartner);
        if (match)
            m_partner->setUrl(match->avatarUrl);
        // The sign is painted by the card itself, so showing or hiding the child isn't enough to
        // refresh it.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(kCardMargin, kCardMargin, 192, 72);
        // A soft pink shadow, fading out over the margin.
        for (int i = kCardMargin; i > 0; --i) {
            QColor c = QColor::fromRgba(0xFFFF8FB1);
            c.setAlphaF(0.035f * float(kCardMargin - i + 1) / kCardMargin);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), 30 + i, 30 + i);
        }
        p.setBrush(Qt::white);
        p.drawRoundedRect(card, 30, 30);
        ui::KitIcons::paint(p, QRectF(card.center().x() - 78, card.center().y() - 26, 156, 52),
                            QStringLiteral("assets/images/dating/dating_match_bg.png"));
        const QRectF inner = card.adjusted(12, 8, -12, -8);
        // 46 - 18 gives 28, the same top as in the constructor, which puts the sign just where the
        // partner's picture would be.
        const double top = inner.center().y() - 18;
        if (!m_hasPartner)
            ui::KitIcons::paint(p, QRectF(inner.left(), top, 36, 36), QStringLiteral("assets/images/dating/dating_unknown_icon.png"));
        ui::KitIcons::paint(p, QRectF(inner.center().x() - 18, top, 36, 36), QStringLiteral("assets/images/dating/dating_love_icon.png"));
    }

private:
    ui::CustomAvatarImage *m_partner;
    ui::CustomAvatarImage *m_own;
    bool m_hasPartner = false;
};

// The score is coloured with a span, so the label that shows this must be in rich text mode. A
// match without a score reads 0%.
QString matchTextOf(const DatingMatchState &state)
{
    if (!state.matchDetail)
        return QStringLiteral("红娘暂时没有为您匹配到灵魂伴侣");
    return QStringLiteral("红娘为你匹配到一位契合度<span style=\"color:#FF4D1C\">")
           + QString::number(state.matchDetail->matchScore.value_or(0)) + QStringLiteral("%</span>的灵魂");
}

}  // namespace

DatingMatchScreen::DatingMatchScreen(const QString &avatarCode, const QString &avatarUrl, const QString &name,
                                     DatingMatchCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_avatarUrl(avatarUrl)
{
    if (!m_cubit) {
        ServiceLocator &locator = serviceLocator();
        m_cubit = new DatingMatchCubit(locator.makeOr<DatingRepository, DatingRepositoryImpl>(),
                                       locator.makeOr<GroupChatRepository, GroupChatRepositoryImpl>());
    }
    // Parenting makes the ownership real for a holder passed in as well as for one built above: Qt
    // deletes it along with the screen's other children.
    m_cubit->setParent(this);

    m_stack = new QWidget;
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new ui::CustomBgView(m_stack, std::nullopt, QColor::fromRgba(0xFFEEF2F6)));

    auto *scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    useThinScrollBars(scroll);
    m_scroll = scroll;
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    // The scroll area stretches the content to its viewport but not below this height; in a
    // shorter window it scrolls instead.
    m_content->setMinimumHeight(kMinHeight);
    scroll->setWidget(m_content);
    // The scroll area decides the content's size, so the sphere and the column, placed by hand in
    // it, need to hear of a change that the screen's own resizeEvent would see too early.
    m_content->installEventFilter(this);

    m_universe = new CustomUniverseWidget(m_content);
    connect(m_universe, &CustomUniverseWidget::profileTapped, this, [](const PlazaProfileVO &profile) {
        if (AppRouter *router = AppRouter::root())
            router->push(dating_screen::plazaChatLocation(profile));
    });

    m_column = new QWidget(m_content);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *matchArea = new QWidget(m_column);
    auto *matchLayout = new QVBoxLayout(matchArea);
    matchLayout->setContentsMargins(0, 0, 0, 0);
    // The card widget already has 10 px of margin above the visible card, so a spacing of 6 gives
    // 16 px to the eye.
    matchLayout->setSpacing(16 - kCardMargin);
    m_matchText = new QLabel(matchArea);
    m_matchText->setTextFormat(Qt::RichText);
    m_matchText->setWordWrap(true);
    m_matchText->setAlignment(Qt::AlignCenter);
    m_matchText->setFont(ui::AppFonts::font(16, 500));
    QPalette pal = m_matchText->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kInk));
    m_matchText->setPalette(pal);
    matchLayout->addWidget(m_matchText);
    m_card = new MatchCard(avatarUrl, matchArea);
    matchLayout->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addWidget(matchArea);

    m_tags = new QWidget(m_column);
    m_tagLayout = new QVBoxLayout(m_tags);
    m_tagLayout->setContentsMargins(0, 0, 0, 0);
    m_tagLayout->setSpacing(12);
    column->addWidget(m_tags);

    auto *actions = new QWidget(m_column);
    auto *actionLayout = new QHBoxLayout(actions);
    actionLayout->setContentsMargins(16, 0, 16, 0);
    actionLayout->setSpacing(16);
    m_change = new DatingButton(QStringLiteral("换一位"), DatingButton::Style::outlined, 600, actions);
    m_chat = new DatingButton(QStringLiteral("立即聊天"), DatingButton::Style::filled, 600, actions);
    actionLayout->addWidget(m_change, 1);
    actionLayout->addWidget(m_chat, 1);
    column->addWidget(actions);
    connect(m_change, &QAbstractButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->refreshMatch();
    });
    // The task is dropped here: a QCoro task starts at once and runs on without its handle.
    connect(m_chat, &QAbstractButton::clicked, this, [this] { chatTapped(); });

    m_radar = new CustomRadarWidget(m_stack);
    m_radar->hide();
    ui::CustomNavigationBar::Options bar;
    m_bar = new ui::CustomNavigationBar(bar, m_stack);

    // Connecting and rendering come before the load, so no change raised by loadData is missed.
    // Render needs all the child widgets, which is why it stands this late.
    connect(m_cubit, &StateHolder::changed, this, &DatingMatchScreen::render);
    render();
    m_cubit->loadData(avatarCode, name, avatarUrl);
}

DatingMatchScreen::~DatingMatchScreen()
{
    // The holder is a child and is deleted later, by the QWidget destructor, so it can still be
    // closed here.
    if (m_cubit)
        m_cubit->close();
}

ui::CustomScrollTagWidget *DatingMatchScreen::tagRow(int row) const
{
    // itemAt gives null for a row out of range, and the cast gives null for the plain widget that
    // fills an empty row.
    QLayoutItem *item = m_tagLayout->itemAt(row);
    return item ? qobject_cast<ui::CustomScrollTagWidget *>(item->widget()) : nullptr;
}

void DatingMatchScreen::renderTags(const DatingMatchState &state)
{
    // Render also runs for changes that leave the tags alone, and these keep their row widgets.
    // The flag is needed for the first pass: absent tags would equal the absent stored ones, and
    // no rows would be built.
    if (m_tagsShown && state.matchTags1 == m_shownTags1 && state.matchTags2 == m_shownTags2)
        return;
    m_tagsShown = true;
    m_shownTags1 = state.matchTags1;
    m_shownTags2 = state.matchTags2;
    // takeAt hands over the layout item but doesn't delete its widget, so both have to go.
    while (QLayoutItem *item = m_tagLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<QStringList> rows[] = {state.matchTags1, state.matchTags2};
    const int delays[] = {500, 1000};
    for (int i = 0; i < 2; ++i) {
        QWidget *row;
        if (rows[i] && !rows[i]->isEmpty())
            row = new ui::CustomScrollTagWidget(*rows[i], delays[i]);
        else
            row = new QWidget;
        // An empty row keeps the strip's height, so the column doesn't jump when tags come or go.
        row->setFixedHeight(ui::CustomScrollTagWidget::stripHeight);
        row->setParent(m_tags);
        m_tagLayout->addWidget(row);
        // A newly parented widget is hidden, and layouts skip hidden items. Shown now, the row
        // counts in the height that place works out in this same pass.
        row->show();
    }
}

void DatingMatchScreen::render()
{
    const DatingMatchState &state = m_cubit->state();
    m_universe->setProfiles(state.plazaList);
    m_matchText->setText(matchTextOf(state));
    static_cast<MatchCard *>(m_card)->setPartner(state.matchDetail);
    renderTags(state);
    m_chat->setVisible(state.matchDetail.has_value());
    m_chat->setBusy(state.isChatting);
    // While a chat is being set up, no other match can be asked for, as that would replace the one
    // being confirmed.
    m_change->setEnabled(!state.isChatting);
    m_chat->setEnabled(!state.isChatting);
    m_radar->setVisible(state.isLoading);
    // Under the radar nothing is reached, by pointer or by keyboard.
    m_scroll->setEnabled(!state.isLoading);
    if (state.isLoading) {
        // The order matters: the bar goes up last, so its back button stays reachable above the
        // radar.
        m_radar->raise();
        m_bar->raise();
    }
    // New text and a shown or hidden button change the column's height, and with it its top edge.
    place();
}

void DatingMatchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool DatingMatchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void DatingMatchScreen::place()
{
    const QRect area = m_stack->rect();
    m_bar->setGeometry(0, 0, area.width(), kNavHeight);
    // This can resize m_content at once and bring place in again through the event filter. The
    // width is read only afterwards, so the inner and the outer call end on the same numbers.
    m_scroll->setGeometry(0, kNavHeight, area.width(), std::max(0, area.height() - kNavHeight));
    m_radar->setGeometry(area);
    m_bar->raise();
    const int w = m_content->width();
    m_universe->setGeometry(0, 0, w, kBandHeight);
    // Applies pending layout changes first, or the height below could still be that of the
    // previous text.
    m_column->layout()->activate();
    const int h = m_column->layout()->hasHeightForWidth() ? m_column->layout()->heightForWidth(w) : m_column->sizeHint().height();
    // The column hangs from the bottom with a gap of 20: for a content height of 700 and h = 260
    // it starts at 420.
    m_column->setGeometry(0, m_content->height() - 20 - h, w, h);
}

QCoro::Task<> DatingMatchScreen::chatTapped()
{
    // The screen can be closed during the wait below, so it is watched by a guarded pointer and no
    // member is touched after the wait.
    QPointer<DatingMatchScreen> self(this);
    QPointer<DatingMatchCubit> cubit = m_cubit;
    if (!cubit || cubit->state().isChatting)
        co_return;
    const std::optional<ChatSessionResult> result = co_await cubit->confirmChatAndGetSession();
    if (!self || !result)
        co_return;
    // A result without a session id can't open the chat yet, so the user gets a message instead of
    // a route.
    if (result->sessionId) {
        const QString location = groupChatLocation(*result);
        if (AppRouter *router = AppRouter::root())
            router->push(location);
        co_return;
    }
    ToastUtil::showInfo(noSessionText());
}

QString groupChatLocation(const ChatSessionResult &result)
{
    // Absent ids are passed as empty strings, so the route gets the same three keys for each
    // result.
    return routeLocation(QStringLiteral("/group/chat"), {{QStringLiteral("groupId"), result.groupId},
                                                         {QStringLiteral("sessionId"), result.sessionId.value_or(QString())},
                                                         {QStringLiteral("conversationId"), result.conversationId.value_or(QString())}});
}

}  // namespace app
