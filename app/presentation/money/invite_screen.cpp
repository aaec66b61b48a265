/*
 * Builds the invitations page and the cards on it. The constructor makes the widgets around the
 * cards once, connects the cubit's change signal to render(), renders the state already there and
 * only then starts the first load. From then on data flows one way: a pull or a retry only calls
 * the cubit, and the new state comes back through render(). Cards are the one part rebuilt, and
 * only when the list of codes differs from the copy kept from the last build; everything else is
 * switched by visibility.
 */
#include "app/presentation/money/invite_screen.h"

#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/money/money_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app::money {

namespace {

// The strip's 76 px include the 12 px that the white body covers, so 64 px stay visible. The head
// row's bottom margin is the same kOverlap, which centres the picture and name in the visible
// part.
constexpr int kHeadStrip = 76;
constexpr int kOverlap = 12;

// The 24 px circle with a blue ring and a person.
class PersonMark : public QWidget {
public:
    PersonMark() { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(ui::palette::statusBlue), 1));
        p.setBrush(QColor::fromRgba(ui::palette::inviteHeadStrip));
        // The half pixel inset centres the 1 px pen on 0.5 and 23.5, so the stroke fills the
        // widget's outermost pixels and is not cut at its edge.
        p.drawEllipse(QRectF(0.5, 0.5, 23, 23));
        ui::KitIcons::paint(p, QRectF(5, 5, 14, 14), QStringLiteral("person"), QColor::fromRgba(0xFF93C5FD));
    }
};

// The card's face: the pale blue strip on top, white below with rounded corners.
class InviteCardFace : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 24, 24);
        p.setClipPath(shape);
        // The fill covers the whole card, not just the strip. The white comes from the body panel
        // that inviteCard() lays on top, and the strip colour shows behind that panel's rounded
        // top corners.
        p.fillRect(rect(), QColor::fromRgba(ui::palette::inviteHeadStrip));
    }
};

// The column has no parent when it is returned; the layout it is added to gives it one, and with
// that an owner.
QWidget *countColumn(qint64 count, const QString &label)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel *number = frameLabel(QString::number(count), 13, 500, ui::palette::titleText);
    number->setAlignment(Qt::AlignCenter);
    QLabel *name = frameLabel(label, 12, 400, ui::palette::symbolGrey);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    layout->addWidget(name);
    return column;
}

QWidget *invitedRow(const InviteDetail &detail)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("invitedRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    layout->addWidget(new PersonMark);
    // The fallback stands in for a missing name only. The suffix is added either way, so a row
    // without a name reads "匿名分身诞生了", while an empty name leaves the suffix alone.
    auto *name = new ElidedText(detail.createdAvatarName.value_or(QStringLiteral("匿名分身")) + QStringLiteral("诞生了"), 13, 400,
                                  ui::palette::titleText);
    name->setObjectName(QStringLiteral("invitedName"));
    // ElidedText ignores its own text width, so it needs the stretch to get any room. It takes
    // what the mark, the icon and the right column leave.
    layout->addWidget(name, 1);
    layout->addWidget(new ui::IconView(QStringLiteral("assets/images/mine/icon_birth.png"), 14));
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // A missing phone still gets its empty label, so the time stays on the second line in every
    // row.
    QLabel *phone = frameLabel(detail.userPhone.value_or(QString()), 10, 400, ui::palette::symbolGrey);
    phone->setObjectName(QStringLiteral("invitedPhone"));
    phone->setAlignment(Qt::AlignRight);
    QLabel *time = frameLabel(detail.formattedTime(), 10, 400, ui::palette::symbolGrey);
    time->setObjectName(QStringLiteral("invitedTime"));
    time->setAlignment(Qt::AlignRight);
    // The time's width keeps the rows' pictures in one column.
    const int timeWidth = QFontMetrics(time->font()).horizontalAdvance(QStringLiteral("2026年12月01日 08:07:09"));
    // Both labels get the width of a full sample time. Without this minimum a row with a short or
    // empty time would have a narrower right column, and its birth icon would shift to the right
    // of the others.
    phone->setMinimumWidth(timeWidth);
    time->setMinimumWidth(timeWidth);
    right->addWidget(phone);
    right->addWidget(time);
    layout->addLayout(right);
    return row;
}

}  // namespace

QWidget *inviteCard(const InviteCodeInfo &info)
{
    auto *card = new InviteCardFace;
    card->setObjectName(QStringLiteral("inviteCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QWidget;
    head->setFixedHeight(kHeadStrip);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 0, 16, kOverlap);
    headRow->setSpacing(12);
    auto *picture = new ui::CustomNetImage({.url = info.avatarUrl, .width = 48, .height = 48, .fit = ui::ImageFit::cover,
                                            .borderRadius = ui::CornerRadii::all(24), .type = ui::CustomNetImageType::avatar});
    picture->setFixedSize(48, 48);
    auto *ring = new QWidget;
    ring->setFixedSize(51, 51);
    ring->setStyleSheet(QStringLiteral("background: white; border-radius: 25px;"));
    // The picture sits in the ring by position, not by a layout. At (1, 1) the 48 px picture
    // leaves 1 px of white on the left and top and 2 px on the right and bottom of the 51 px ring.
    picture->setParent(ring);
    picture->move(1, 1);
    headRow->addWidget(ring);
    auto *name = new ElidedText(info.avatarName.value_or(QStringLiteral("未知分身")), 16, 600, ui::palette::titleText);
    name->setObjectName(QStringLiteral("inviteAvatarName"));
    headRow->addWidget(name, 1);
    column->addWidget(head);

    auto *body = new RoundedPanel(ui::palette::white, 24);
    auto *shadow = new QGraphicsDropShadowEffect(body);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 15));
    // The body takes ownership of the effect. With an alpha of 15 out of 255 the shadow is about
    // 6% black.
    body->setGraphicsEffect(shadow);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->setSpacing(0);
    auto *counts = new QHBoxLayout;
    // Equal stretches give both counts half the width, however long their numbers are. A missing
    // count shows as 0.
    counts->addWidget(countColumn(info.invitedUserCount.value_or(0), QStringLiteral("邀请用户")), 1);
    counts->addWidget(countColumn(info.paidAvatarCount.value_or(0), QStringLiteral("分身用户")), 1);
    bodyColumn->addLayout(counts);
    // A missing list and an empty one look the same: no rows, and no 16 px gap under the counts
    // either.
    if (info.inviteDetails && !info.inviteDetails->isEmpty()) {
        bodyColumn->addSpacing(16);
        for (const InviteDetail &detail : *info.inviteDetails)
            bodyColumn->addWidget(invitedRow(detail));
    }
    // The negative gap pulls the body 12 px up over the strip. The body must be added after the
    // head, because later siblings are stacked above earlier ones and it would otherwise lie under
    // the strip.
    column->addSpacing(-kOverlap);
    column->addWidget(body);
    return card;
}

QWidget *InviteScreen::errorBlock() const { return m_error; }

QLabel *InviteScreen::errorText() const { return m_error->textLabel(); }

QPushButton *InviteScreen::retryButton() const { return m_error->retryButton(); }

// The cubit has to exist here, since its signal is connected and its first load started straight
// away. Later uses go through the guarded pointer, so the screen may outlive the cubit.
InviteScreen::InviteScreen(InviteCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("InviteScreen"));
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(0);
    column->addWidget(frameLabel(QStringLiteral("我的邀请"), 16, 500, ui::palette::titleText));
    column->addSpacing(12);
    // Cards get a column of their own, so render() can append to it and they still stay above the
    // spinner, the error and the empty view.
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(12);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_cardColumn);

    m_refreshing = new QWidget;
    auto *refreshingRow = new QHBoxLayout(m_refreshing);
    refreshingRow->addWidget(new ui::CircularProgress(24, 3), 0, Qt::AlignHCenter);
    column->addWidget(m_refreshing);

    m_error = new ui::ErrorView;
    m_error->setObjectName(QStringLiteral("inviteError"));
    m_error->retryButton()->setObjectName(QStringLiteral("inviteRetry"));
    column->addWidget(m_error);

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("inviteEmpty"));
    m_empty->setFixedHeight(300);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch();
    emptyColumn->addWidget(new ui::IconView(QStringLiteral("money_account_circle"), 64, QColor::fromRgba(ui::palette::statusLightGrey)), 0,
                           Qt::AlignHCenter);
    emptyColumn->addSpacing(16);
    QLabel *emptyText = frameLabel(QStringLiteral("暂无邀请数据"), 14, 400, ui::palette::symbolGrey);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch();
    column->addWidget(m_empty);
    column->addSpacing(24);
    // The stretch takes up spare height, which keeps a short list at the top of the scroll area.
    column->addStretch();

    QScrollArea *scroll = thinScrollArea(content);
    scroll->setAccessibleName(QStringLiteral("我的邀请"));
    // The callback is kept by the refresh widget and may run after the cubit is gone, so it
    // captures a guarded pointer and looks at it on each pull.
    QPointer<InviteCubit> held(cubit);
    m_refresh = new ui::PullToRefreshWidget(scroll, {.onRefresh = [held]() -> QCoro::Task<> {
                                                         // Not awaited: the content follows the state.
                                                         if (held)
                                                             held->refresh();
                                                         co_return;
                                                     },
                                                     .enablePullUp = false});
    // The order matters: render() and shown() cast between the stack's index and Shown, so the
    // spinner must be page 0 (loading) and the scrolling content page 1 (list).
    m_stack->addWidget(loading);
    m_stack->addWidget(m_refresh);

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    pageColumn->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("邀请详情"), .backButtonType = ui::BackButtonType::circle}));
    pageColumn->addWidget(m_stack, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), QColor::fromRgba(ui::palette::webPageBackground)));

    connect(m_error, &ui::ErrorView::retry, this, [this] {
        if (m_cubit)
            m_cubit->refresh();
    });
    // Connected before the load starts, so a change emitted during the call to loadInviteData()
    // already reaches render(). The direct render() shows the start state, for which no signal
    // comes.
    connect(m_cubit, &StateHolder::changed, this, &InviteScreen::render);
    render();
    m_cubit->loadInviteData(true);
}

InviteScreen::Shown InviteScreen::shown() const { return Shown(m_stack->currentIndex()); }

// Safe to call for every change of state, as each call sets the visibility of all parts from the
// state alone and leaves unchanged cards in place.
void InviteScreen::render()
{
    if (!m_cubit)
        return;
    const InviteState &s = m_cubit->state();
    const bool hasCodes = s.inviteCodes && !s.inviteCodes->isEmpty();
    // The full page spinner is for a load with nothing to show yet. Once the state has data, a
    // further load keeps the list on screen.
    m_stack->setCurrentIndex(int(s.isLoading && !s.hasData() ? Shown::loading : Shown::list));
    // Changes that touch only the loading flags or the error skip the rebuild, so the cards and
    // their pictures stay. The m_rendered flag makes the first call go through even when the state
    // has no codes, which equals the start value of m_shownCodes.
    if (!m_rendered || s.inviteCodes != m_shownCodes) {
        m_rendered = true;
        m_shownCodes = s.inviteCodes;
        // Deletion waits for the event loop, because render() runs inside a signal. The list is
        // cleared at once, so cards() does not hand out widgets that are about to go.
        for (QWidget *card : m_cards)
            card->deleteLater();
        m_cards.clear();
        if (hasCodes) {
            for (const InviteCodeInfo &info : *s.inviteCodes) {
                QWidget *card = inviteCard(info);
                m_cardColumn->addWidget(card);
                m_cards.append(card);
            }
        }
    }
    // Cards win over the small spinner and the error. With two codes on screen, a refresh that
    // fails changes neither: both cards stay and the error block remains hidden.
    m_refreshing->setVisible(s.isRefreshing && !hasCodes);
    m_error->setVisible(s.error.has_value() && !hasCodes);
    m_error->setMessage(s.error.value_or(QString()));
    m_empty->setVisible(!s.isLoading && !hasCodes);
}

}  // namespace app::money
