/*
 * Shows the user's points: a balance line and a painted list of transactions when signed in, a
 * sign-in note otherwise. PointsDetailScreen watches the login state and makes or drops a cubit
 * together with the PointsDetailContent that draws it, so the two come and go as a pair. The
 * content asks the cubit to load, and each state change comes back through render(), which copies
 * the records into m_rows before the list is told their count. The list's delegates read that
 * copy, not the cubit's state.
 */
#include "app/presentation/money/points_detail_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/data/repositories/point_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/money/money_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app::money {

namespace {

constexpr int kPointsRowHeight = 64;
constexpr int kRemarkColumn = 145;
constexpr int kEndHeight = 48;

QFont remarkFont() { return ui::AppFonts::font(14, 500); }
QFont smallFont() { return ui::AppFonts::font(12); }
QFont amountFont() { return ui::AppFonts::font(16, 600); }

// Remark and amount share the upper line, time and avatar text the lower one. The right-hand
// column starts 153 past the inner left edge, 145 for the remark plus a gap of 8, and takes the
// rest of the width.
void paintPointsRow(QPainter &p, const QRect &box, const UserPointsTransactionResponse &t, bool focused)
{
    if (focused)
        ui::paintFocusRing(p, QRectF(box), 8);
    const QRect inner = box.adjusted(4, 10, -4, -10);
    const int half = inner.height() / 2;
    const QFontMetrics remark(remarkFont());
    p.setFont(remarkFont());
    p.setPen(QColor::fromRgba(ui::palette::titleText));
    const QString remarkText = t.remark && !t.remark->isEmpty() ? *t.remark : QStringLiteral("--");
    p.drawText(QRect(inner.left(), inner.top(), kRemarkColumn, half), Qt::AlignLeft | Qt::AlignVCenter,
               remark.elidedText(remarkText, Qt::ElideRight, kRemarkColumn));
    p.setFont(smallFont());
    p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
    p.drawText(QRect(inner.left(), inner.top() + half, kRemarkColumn + 8, half), Qt::AlignLeft | Qt::AlignVCenter,
               pointsTimeText(t.createTime));
    const int rightLeft = inner.left() + kRemarkColumn + 8;
    const int rightWidth = std::max(0, inner.right() - rightLeft);
    p.setFont(amountFont());
    // Spent points (type 2) take the plain title colour, matching the "-" that pointsAmountText()
    // puts before them.
    p.setPen(QColor::fromRgba(t.pointsType == 2 ? ui::palette::titleText : ui::palette::moneyOrange));
    p.drawText(QRect(rightLeft, inner.top(), rightWidth, half), Qt::AlignRight | Qt::AlignVCenter, pointsAmountText(t));
    const QString avatar = pointsAvatarText(t);
    if (!avatar.isEmpty()) {
        p.setFont(smallFont());
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        const int avatarLeft = rightLeft;
        const int avatarWidth = std::max(0, inner.right() - avatarLeft);
        p.drawText(QRect(avatarLeft, inner.top() + half, avatarWidth, half), Qt::AlignRight | Qt::AlignVCenter,
                   QFontMetrics(smallFont()).elidedText(avatar, Qt::ElideRight, avatarWidth));
    }
    // QRect::bottom() is top + height - 1, so the divider lies on the row's own last pixel line
    // and does not spill into the next row.
    p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), QColor::fromRgba(ui::palette::historyDivider));
}

// The text is centred by its measured width, with a line of 40 on either side, 12 away. For a text
// 72 wide in a box centred at 180, the label starts at 144 and the left line runs from 92 to 132.
void paintEnd(QPainter &p, const QRect &box)
{
    const QString text = QStringLiteral("我是有底线的");
    p.setFont(smallFont());
    const int w = QFontMetrics(smallFont()).horizontalAdvance(text);
    const QRect label(box.center().x() - w / 2, box.top(), w, box.height());
    p.setPen(QColor::fromRgba(ui::palette::statusGrey));
    p.drawText(label, Qt::AlignCenter, text);
    const int y = box.center().y();
    p.fillRect(QRect(label.left() - 12 - 40, y, 40, 1), QColor::fromRgba(ui::palette::statusLightGrey));
    p.fillRect(QRect(label.right() + 12, y, 40, 1), QColor::fromRgba(ui::palette::statusLightGrey));
}

// The translucent white card behind the balance and the list.
class PointsCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 179));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// The two font sizes need a label set to Qt::RichText. Only a number goes into the markup, so
// nothing has to be escaped.
QString pointsBalanceHtml(qint64 points)
{
    return QStringLiteral("<span style=\"font-size:15px\">我的积分：</span><span style=\"font-size:22px; font-weight:700\">%1</span>")
        .arg(points);
}

}  // namespace

// Builds the widget tree once and connects before the first render() and the load, so that no
// change made by the load is missed. `cubit` must not be null, as loadInitialData() is called on
// it without a test.
PointsDetailContent::PointsDetailContent(PointsDetailCubit *cubit, AuthCubit *auth, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    setObjectName(QStringLiteral("pointsContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    column->addWidget(new ui::IconView(QStringLiteral("assets/images/mine/icon_my_points.png"), 120), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *card = new PointsCard;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 14, 16, 8);
    cardColumn->setSpacing(0);
    m_balance = frameLabel(QString(), 15, 500, ui::palette::titleText);
    m_balance->setObjectName(QStringLiteral("pointsBalance"));
    m_balance->setTextFormat(Qt::RichText);
    cardColumn->addWidget(m_balance);
    m_rule = new QWidget;
    m_rule->setFixedHeight(1);
    fillBackground(m_rule, ui::palette::historyDivider);
    cardColumn->addSpacing(12);
    cardColumn->addWidget(m_rule);

    // The row delegates index m_rows, so the list's row count must not exceed its size; render()
    // keeps the two in step.
    PaintedRowList::Delegate delegate;
    delegate.height = [](int, int) { return kPointsRowHeight; };
    delegate.paint = [this](QPainter &p, const QRect &box, int row, QPoint, bool focused) {
        paintPointsRow(p, box, m_rows.at(row), focused);
    };
    // The end note takes up space only when no further page is known; showsEnd() reads the
    // resulting footer rectangle.
    delegate.footerHeight = [this](int) { return m_more ? 0 : kEndHeight; };
    delegate.paintFooter = [](QPainter &p, const QRect &box) { paintEnd(p, box); };
    m_list = new PaintedRowList(std::move(delegate));
    m_list->setObjectName(QStringLiteral("pointsList"));
    m_list->setGaps(0, 0);
    m_list->setAccessibleName(QStringLiteral("积分明细"));
    m_list->setStyleSheet(seeThroughScrollStyle());
    // The cubit belongs to the screen, not to this widget, so the pull actions hold it weakly and
    // end at once when it is gone.
    QPointer<PointsDetailCubit> held(cubit);
    m_refresh = new ui::PullToRefreshWidget(m_list, {.onRefresh = [held]() -> QCoro::Task<> {
                                                         if (held)
                                                             co_await held->refreshData();
                                                     },
                                                     .onLoading = [held]() -> QCoro::Task<> {
                                                         if (held)
                                                             co_await held->loadMoreRecords();
                                                     },
                                                     .enablePullUp = false});
    cardColumn->addWidget(m_refresh, 1);
    column->addWidget(card, 1);

    m_state = new ui::StateHandlerWidget;
    m_state->setObjectName(QStringLiteral("pointsState"));
    if (auth)
        m_state->setAuthCubit(auth);
    column->addWidget(m_state, 1);

    connect(m_cubit, &StateHolder::changed, this, &PointsDetailContent::render);
    render();
    // A QCoro task starts at once and runs on without being awaited, so dropping it does not stop
    // the load; the outcome arrives through render().
    m_cubit->loadInitialData();
}

bool PointsDetailContent::showsEnd() const { return m_list->isVisibleTo(this) && !m_list->footerRect().isEmpty(); }

// Can run any number of times: it sets values from the state and hands the list new rows only on a
// real change.
void PointsDetailContent::render()
{
    if (!m_cubit)
        return;
    const PointsDetailState &s = m_cubit->state();
    // Without a balance record (not yet come, or refused) the line reads 0.
    m_balance->setText(pointsBalanceHtml(s.balance ? s.balance->remainingPoints.value_or(0) : 0));
    const bool rows = s.hasData();
    m_rule->setVisible(rows);
    // List and state view exclude each other, so a load or an error that comes while there are
    // rows leaves the rows in place.
    m_refresh->setVisible(rows);
    m_state->setVisible(!rows);
    QLayout *outer = layout();
    // Without rows the card holds the balance only and the state view takes the room.
    static_cast<QVBoxLayout *>(outer)->setStretchFactor(m_refresh->parentWidget(), rows ? 1 : 0);
    if (!rows) {
        QPointer<PointsDetailCubit> held(m_cubit);
        m_state->setConfig({.isLoading = s.isInitialLoading,
                            .errorMessage = s.error,
                            .isEmpty = s.isEmpty(),
                            .emptyText = QStringLiteral("暂无积分明细记录"),
                            .onRetry = [held] {
                                if (held)
                                    held->loadInitialData();
                            }});
    }
    m_refresh->setEnablePullUp(s.hasMore());
    // m_more is compared too, because the footer height depends on it: a state that changes only
    // the page count must still reach the list. Both copies are stored before setRowCount(), since
    // the delegates read them.
    if (s.records != m_rows || s.hasMore() != m_more) {
        m_rows = s.records;
        m_more = s.hasMore();
        m_list->setRowCount(int(m_rows.size()));
    }
}

PointsDetailScreen::PointsDetailScreen(AuthCubit *auth, CubitMaker makeCubit, QWidget *parent)
    : QWidget(parent), m_auth(auth ? auth : serviceLocator().find<AuthCubit>().get()), m_make(std::move(makeCubit)),
      m_stack(new QStackedWidget), m_signedOut(new ui::UnauthenticatedView(QStringLiteral("登录后查看您的积分明细"), QStringLiteral("money_wallet"))),
      m_holder(new QWidget)
{
    setObjectName(QStringLiteral("PointsDetailScreen"));
    if (!m_make) {
        m_make = [] {
            return new PointsDetailCubit(serviceLocator().makeOr<PointRepository, PointRepositoryImpl>());
        };
    }
    auto *signedOutPage = new QWidget;
    auto *signedOutColumn = new QVBoxLayout(signedOutPage);
    signedOutColumn->setContentsMargins(0, 0, 0, 0);
    signedOutColumn->setSpacing(0);
    signedOutColumn->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("积分明细"), .backButtonType = ui::BackButtonType::circle}));
    signedOutColumn->addWidget(m_signedOut, 1);
    // The signed-out page has to be added first: follow() and showsSignedOut() take index 0 for it
    // and 1 for the signed-in page.
    m_stack->addWidget(new ui::CustomBgView(signedOutPage, std::nullopt, QColor::fromRgba(ui::palette::webPageBackground)));

    auto *signedInPage = new QWidget;
    auto *signedInColumn = new QVBoxLayout(signedInPage);
    signedInColumn->setContentsMargins(0, 0, 0, 0);
    signedInColumn->setSpacing(0);
    signedInColumn->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("积分明细"), .backButtonType = ui::BackButtonType::circle}));
    auto *holderColumn = new QVBoxLayout(m_holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    signedInColumn->addWidget(m_holder, 1);
    m_stack->addWidget(new ui::CustomBgView(signedInPage, QStringLiteral("assets/images/mine/mine_points_bg.png"),
                                            QColor::fromRgba(ui::palette::webPageBackground)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &PointsDetailScreen::follow);
    // Called last, since it may build the content at once and then needs the holder's layout and
    // both pages.
    follow();
}

// The screen frees the cubit itself, after the content that draws it. Deleting the content also
// takes it out of m_holder, so the later clean-up of child widgets does not meet it again. Both
// pointers may be null.
PointsDetailScreen::~PointsDetailScreen()
{
    if (m_cubit)
        m_cubit->close();
    delete m_content;
    delete m_cubit;
}

bool PointsDetailScreen::showsSignedOut() const { return m_stack->currentIndex() == 0; }

// Runs at construction and on each login change. While the user stays signed in the existing pair
// is kept, so further login changes do not reload; after a sign-out the next sign-in starts with a
// fresh cubit.
void PointsDetailScreen::follow()
{
    const bool signedIn = m_auth && m_auth->state().status == AuthStatus::authenticated;
    m_stack->setCurrentIndex(signedIn ? 1 : 0);
    if (signedIn && !m_cubit) {
        m_cubit = m_make();
        m_content = new PointsDetailContent(m_cubit, m_auth);
        m_holder->layout()->addWidget(m_content);
    } else if (!signedIn && m_cubit) {
        // The content goes first, so nothing that close() changes can still reach render(). The
        // cubit is freed once control is back in the event loop, while m_cubit is cleared now so
        // that the next sign-in makes a new one.
        delete m_content;
        m_content = nullptr;
        m_cubit->close();
        m_cubit->deleteLater();
        m_cubit = nullptr;
    }
}

}  // namespace app::money
