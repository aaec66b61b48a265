#include "app/presentation/invites/invites_page.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/clipboard_util.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/invites/withdraw_dialogs.h"
#include "app/presentation/invites/withdraw_record_card.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/state_handler_widget.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

using Part = WithdrawRecordCard::Part;

constexpr int kLoadMoreDistance = 80;
constexpr int kCardGap = 12;

// One line of text cut with an ellipsis at the widget's width.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent = nullptr)
        : QWidget(parent), m_text(text), m_colour(colour)
    {
        setFont(font);
        setToolTip(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(24);
        setFixedHeight(QFontMetrics(font).height());
        setAccessibleName(text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(m_text), QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor::fromRgba(m_colour));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QRgb m_colour;
};

// The page's tab: 15 px semibold dark with a 3 px blue underline when selected, else
// 14 px medium grey.
class InvitesTabButton : public QPushButton {
public:
    InvitesTabButton(const QString &text, QWidget *parent = nullptr) : QPushButton(text, parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setFont(ui::AppFonts::font(15, 600));
    }
    QSize sizeHint() const override { return {QFontMetrics(ui::AppFonts::font(15, 600)).horizontalAdvance(text()) + 32, 44}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QFont f = on ? ui::AppFonts::font(15, 600) : ui::AppFonts::font(14, 500);
        p.setFont(f);
        p.setPen(QColor::fromRgba(on ? ui::palette::titleText : ui::palette::symbolGrey));
        const QRect textBox = rect().adjusted(0, 0, 0, -8);
        p.drawText(textBox, Qt::AlignCenter, text());
        if (on) {
            const int w = std::min(28, width() - 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::reviewBlue));
            p.drawRoundedRect(QRectF((width() - w) / 2.0, height() - 7, w, 3), 1.5, 1.5);
        }
        if (ui::showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(ui::palette::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }
};

// The picture with a 1.5 px white ring.
class RingedAvatar : public QWidget {
public:
    RingedAvatar(const std::optional<QString> &url, QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(43, 43);
        auto *image = new ui::CustomNetImage({.url = url,
                                              .width = 40,
                                              .height = 40,
                                              .fit = ui::ImageFit::cover,
                                              .borderRadius = ui::CornerRadii::all(20),
                                              .type = ui::CustomNetImageType::avatar},
                                             this);
        image->setFixedSize(40, 40);
        image->move(1, 1);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::white));
        p.drawEllipse(QRectF(rect()).adjusted(0, 0, 0, 0));
    }
};

// The invited user's marker: a 22 px pale blue circle with a blue ring and person.
class InvitedMarker : public QWidget {
public:
    explicit InvitedMarker(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(ui::palette::reviewBlue), 1));
        p.setBrush(QColor::fromRgba(ui::palette::inviteHeadStrip));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        ui::KitIcons::paint(p, QRectF(5, 5, 12, 12), QStringLiteral("person"), QColor::fromRgba(ui::palette::reviewBlue));
    }
};

// The code in blue followed by the copy symbol, as one control.
class CopyCodeButton : public QPushButton {
public:
    explicit CopyCodeButton(const QString &code, QWidget *parent = nullptr) : QPushButton(code, parent)
    {
        setObjectName(QStringLiteral("inviteCopy"));
        setFont(ui::AppFonts::font(14, 600));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("复制邀请码"));
        setAccessibleName(QStringLiteral("复制邀请码 ") + code);
    }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 4 + 16 + 12, 28}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || ui::showsFocusRing(this)) {
            p.setPen(ui::showsFocusRing(this) ? QPen(QColor::fromRgba(ui::palette::primary), 1.5) : Qt::NoPen);
            p.setBrush(ui::AppColors::white70());
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QColor blue = QColor::fromRgba(ui::palette::reviewBlue);
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        p.setPen(blue);
        p.drawText(QRect(6, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        ui::KitIcons::paint(p, QRectF(6 + textWidth + 4, (height() - 16) / 2.0, 16, 16), QStringLiteral("invites_copy"), blue);
    }
};

QWidget *countColumn(qint64 count, const QString &label)
{
    auto *column = new QWidget;
    column->setFixedWidth(120);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel *number = invitesLabel(QString::number(count), 16, 600, ui::palette::titleText);
    QLabel *text = invitesLabel(label, 12, 400, ui::palette::symbolGrey);
    number->setAlignment(Qt::AlignHCenter);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(number);
    layout->addWidget(text);
    return column;
}

QWidget *invitedUserRow(const InviteDetail &detail)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    layout->addWidget(new InvitedMarker);
    const QString name = detail.createdAvatarName.value_or(QStringLiteral("匿名分身")) + QStringLiteral("诞生了");
    auto *label = new ElidedLabel(name, ui::AppFonts::font(13), ui::palette::onSurface);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(label);
    layout->addWidget(new ui::IconView(QStringLiteral("assets/images/mine/icon_birth.png"), 13));
    layout->addStretch(1);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    if (detail.userPhone && !detail.userPhone->isEmpty()) {
        QLabel *phone = invitesLabel(*detail.userPhone, 10, 400, ui::palette::symbolGrey);
        phone->setAlignment(Qt::AlignRight);
        right->addWidget(phone);
    }
    QLabel *time = invitesLabel(detail.formattedTime(), 10, 400, ui::palette::symbolGrey);
    time->setAlignment(Qt::AlignRight);
    right->addWidget(time);
    layout->addLayout(right);
    return row;
}

QWidget *inviteCodeCard(const InviteCodeInfo &info)
{
    auto *card = new RoundedPanel(ui::palette::white, 12);
    card->setObjectName(QStringLiteral("inviteCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    auto *head = new RoundedPanel(ui::palette::inviteHeadStrip, 12);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 12, 16, 12);
    headRow->setSpacing(10);
    headRow->addWidget(new RingedAvatar(info.avatarUrl));
    headRow->addWidget(new ElidedLabel(info.avatarName.value_or(QStringLiteral("未知分身")), ui::AppFonts::font(15, 600),
                                       ui::palette::titleText),
                       1);
    if (info.inviteCode) {
        auto *copy = new CopyCodeButton(*info.inviteCode);
        const QString code = *info.inviteCode;
        QObject::connect(copy, &QPushButton::clicked, copy, [code] { ClipboardUtil::copyToClipboard(code); });
        headRow->addWidget(copy);
    }
    column->addWidget(head);

    auto *counts = new QHBoxLayout;
    counts->setContentsMargins(16, 12, 16, 0);
    counts->addStretch();
    counts->addWidget(countColumn(info.invitedUserCount.value_or(0), QStringLiteral("邀请用户")));
    counts->addStretch();
    auto *rule = new QWidget;
    rule->setFixedSize(1, 24);
    fillBackground(rule, ui::palette::barBorder);
    counts->addWidget(rule, 0, Qt::AlignVCenter);
    counts->addStretch();
    counts->addWidget(countColumn(info.paidAvatarCount.value_or(0), QStringLiteral("分身用户")));
    counts->addStretch();
    column->addLayout(counts);

    if (info.inviteDetails && !info.inviteDetails->isEmpty()) {
        column->addSpacing(12);
        auto *users = new QVBoxLayout;
        users->setContentsMargins(16, 0, 16, 0);
        users->setSpacing(0);
        for (const InviteDetail &detail : *info.inviteDetails)
            users->addWidget(invitedUserRow(detail));
        column->addLayout(users);
    }
    return card;
}

QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

QString cancelFailedText() { return QStringLiteral("撤销失败，请稍后重试"); }

}  // namespace

// ---- detail tab ----

QPushButton *InvitesDetailTab::retryButton() const { return m_error->retryButton(); }

InvitesDetailTab::InvitesDetailTab(InviteCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_stack(new QStackedWidget(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    m_stack->addWidget(centred(new ui::CircularProgress(36, 4)));

    m_error = new ui::ErrorView;
    m_error->retryButton()->setObjectName(QStringLiteral("inviteRetry"));
    m_stack->addWidget(m_error);
    connect(m_error, &ui::ErrorView::retry, this, [this] {
        if (m_cubit)
            m_cubit->loadInviteData(false);
    });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *cardsBox = new QWidget;
    m_cards = new QVBoxLayout(cardsBox);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    column->addWidget(cardsBox);
    m_empty = new QWidget;
    m_empty->setFixedHeight(200);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch();
    emptyColumn->addWidget(new ui::IconView(QStringLiteral("invites_people"), 48, QColor::fromRgba(ui::palette::unauthIcon)), 0,
                           Qt::AlignHCenter);
    QLabel *emptyText = invitesLabel(QStringLiteral("暂无邀请数据"), 14, 400, ui::palette::symbolGrey);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    column->addWidget(m_empty);
    m_refreshing = new ui::CircularProgress(28, 3);
    column->addWidget(m_refreshing, 0, Qt::AlignHCenter);
    column->addStretch();
    m_stack->addWidget(thinScrollArea(content));

    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

InvitesDetailTab::Shown InvitesDetailTab::shown() const { return Shown(m_stack->currentIndex()); }

QList<QPushButton *> InvitesDetailTab::copyButtons() const
{
    QList<QPushButton *> buttons;
    for (QPushButton *b : findChildren<QPushButton *>(QStringLiteral("inviteCopy")))
        buttons.append(b);
    return buttons;
}

void InvitesDetailTab::render()
{
    if (!m_cubit)
        return;
    const InviteState &s = m_cubit->state();
    if (s.isLoading) {
        m_stack->setCurrentIndex(int(Shown::loading));
        return;
    }
    if (s.error && !s.inviteCodes) {
        m_error->setMessage(*s.error);
        m_stack->setCurrentIndex(int(Shown::error));
        return;
    }
    m_stack->setCurrentIndex(int(Shown::content));
    if (!m_rendered || s.inviteCodes != m_shownCodes) {
        m_rendered = true;
        m_shownCodes = s.inviteCodes;
        const ui::KeyboardStaysThroughRebuild keyboard(m_cards->parentWidget());
        while (QLayoutItem *item = m_cards->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        for (const InviteCodeInfo &info : s.inviteCodes.value_or(QList<InviteCodeInfo>{}))
            m_cards->addWidget(inviteCodeCard(info));
    }
    const bool hasCodes = s.inviteCodes && !s.inviteCodes->isEmpty();
    m_empty->setVisible(!hasCodes && !s.isRefreshing);
    m_refreshing->setVisible(s.isRefreshing);
}

// ---- records list ----

WithdrawRecordList::WithdrawRecordList(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("提现记录"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WithdrawRecordList::setRecords(const QList<WithdrawRecord> &records, std::optional<qint64> cancellingId)
{
    const bool changed = records != m_records;
    if (!changed && cancellingId == m_cancellingId)
        return;
    m_cancellingId = cancellingId;
    if (m_cancellingId && !m_spinnerTimer)
        m_spinnerTimer = startTimer(16);
    else if (!m_cancellingId && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
    if (changed) {
        m_records = records;
        m_current = std::min(m_current, int(m_records.size()) - 1);
        m_laidOutWidth = -1;
        relayout(width());
        updateGeometry();
    }
    update();
}

void WithdrawRecordList::relayout(int width)
{
    if (width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    m_tops.clear();
    m_tops.reserve(size_t(m_records.size()) + 1);
    int y = 0;
    for (const WithdrawRecord &record : m_records) {
        m_tops.push_back(y);
        y += WithdrawRecordCard::layout(record, width).height + kCardGap;
    }
    m_tops.push_back(m_records.isEmpty() ? 0 : y - kCardGap);
}

int WithdrawRecordList::heightForWidth(int width) const
{
    if (width == m_laidOutWidth)
        return m_tops.empty() ? 0 : m_tops.back();
    int y = 0;
    for (const WithdrawRecord &record : m_records)
        y += WithdrawRecordCard::layout(record, width).height + kCardGap;
    return m_records.isEmpty() ? 0 : y - kCardGap;
}

QSize WithdrawRecordList::sizeHint() const { return {400, heightForWidth(std::max(width(), 400))}; }

QRect WithdrawRecordList::cardRect(int row) const
{
    if (row < 0 || row >= m_records.size() || size_t(row) + 1 >= m_tops.size())
        return {};
    const int bottom = m_tops[size_t(row) + 1] - (row + 1 < m_records.size() ? kCardGap : 0);
    return QRect(0, m_tops[size_t(row)], width(), bottom - m_tops[size_t(row)]);
}

QRect WithdrawRecordList::cancelRect(int row) const
{
    const QRect card = cardRect(row);
    if (card.isEmpty())
        return {};
    return WithdrawRecordCard::layout(m_records.at(row), card.width()).cancel.translated(card.topLeft());
}

QRect WithdrawRecordList::detailRect(int row) const
{
    const QRect card = cardRect(row);
    if (card.isEmpty())
        return {};
    return WithdrawRecordCard::layout(m_records.at(row), card.width()).detail.translated(card.topLeft());
}

void WithdrawRecordList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(width());
}

void WithdrawRecordList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect dirty = event->rect();
    if (m_tops.size() < 2)
        return;
    // The first card whose bottom reaches the dirty area, then only while visible.
    auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, dirty.top());
    int row = std::max(0, int(first - m_tops.begin()) - 1);
    const bool ring = ui::showsFocusRing(this);
    for (; row < m_records.size(); ++row) {
        const QRect card = cardRect(row);
        if (card.top() > dirty.bottom())
            break;
        const WithdrawRecord &record = m_records.at(row);
        const Part hovered = m_hover.row == row ? Part(m_hover.part) : Part::none;
        WithdrawRecordCard::paint(p, card, record, m_cancellingId == record.id, m_spinnerPhase, hovered, ring && row == m_current);
    }
}

WithdrawRecordList::Hit WithdrawRecordList::hitAt(QPoint point) const
{
    for (int row = 0; row < m_records.size(); ++row) {
        const QRect card = cardRect(row);
        if (!card.contains(point))
            continue;
        if (m_records.at(row).canCancel() && cancelRect(row).contains(point))
            return {row, int(Part::cancel)};
        if (detailRect(row).contains(point))
            return {row, int(Part::detail)};
        return {row, int(Part::card)};
    }
    return {};
}

void WithdrawRecordList::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    const bool active = hit.part == int(Part::cancel) || hit.part == int(Part::detail);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hit.row != m_hover.row || hit.part != m_hover.part) {
        m_hover = hit;
        update();
    }
}

void WithdrawRecordList::leaveEvent(QEvent *)
{
    m_hover = {};
    update();
}

void WithdrawRecordList::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit{};
    // No scrolling here: the release would land where the pointer is, beside the button.
    if (m_pressed.row >= 0)
        setCurrent(m_pressed.row, false);
}

void WithdrawRecordList::mouseReleaseEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    const Hit pressed = std::exchange(m_pressed, Hit{});
    if (event->button() != Qt::LeftButton || hit.row != pressed.row || hit.part != pressed.part)
        return;
    activate(hit.row, hit.part);
}

void WithdrawRecordList::activate(int row, int part)
{
    if (row < 0 || row >= m_records.size())
        return;
    const WithdrawRecord record = m_records.at(row);
    if (part == int(Part::cancel) && record.canCancel() && m_cancellingId != record.id)
        Q_EMIT cancelRequested(record.id);
    else if (part == int(Part::detail))
        Q_EMIT detailRequested(record);
}

void WithdrawRecordList::setCurrent(int row, bool reveal)
{
    m_current = row;
    const QRect card = cardRect(row);
    if (reveal && !card.isEmpty())
        Q_EMIT visibleRequest(card.top(), card.bottom());
    update();
}

void WithdrawRecordList::keyPressEvent(QKeyEvent *event)
{
    if (m_records.isEmpty())
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrent(std::min(int(m_records.size()) - 1, m_current + 1));
        return;
    case Qt::Key_Up:
        setCurrent(std::max(0, m_current - 1));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(std::max(0, m_current), int(Part::detail));
        return;
    case Qt::Key_Delete:
        activate(std::max(0, m_current), int(Part::cancel));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void WithdrawRecordList::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_current < 0 && !m_records.isEmpty())
        m_current = 0;
    update();
}

void WithdrawRecordList::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void WithdrawRecordList::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinnerTimer)
        return QWidget::timerEvent(event);
    ++m_spinnerPhase;
    for (int row = 0; row < m_records.size(); ++row) {
        if (m_records.at(row).id == m_cancellingId)
            update(cancelRect(row).adjusted(-2, -2, 2, 2));
    }
}

// ---- earnings tab ----

InvitesEarningsTab::InvitesEarningsTab(InviteCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // Summary card.
    auto *summary = new RoundedPanel(ui::palette::white, 12);
    summary->setObjectName(QStringLiteral("commissionSummary"));
    auto *summaryOuter = new QVBoxLayout(summary);
    summaryOuter->setContentsMargins(20, 16, 20, 16);
    // Until the amounts are known (loading, or a failed load) the card says so instead.
    m_summaryState = new ui::StateHandlerWidget;
    m_summaryState->setObjectName(QStringLiteral("commissionSummaryState"));
    m_summaryState->setMinimumHeight(120);
    summaryOuter->addWidget(m_summaryState);
    m_summaryBody = new QWidget;
    summaryOuter->addWidget(m_summaryBody);
    auto *summaryColumn = new QVBoxLayout(m_summaryBody);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(12);
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(invitesLabel(QStringLiteral("邀请总金额"), 13, 400, ui::palette::textGrey));
    m_total = invitesLabel(yuanText(0), 22, 700, ui::palette::moneyOrange);
    m_levels = invitesLabel(QString(), 12, 400, ui::palette::symbolGrey);
    left->addWidget(m_total);
    left->addWidget(m_levels);
    top->addLayout(left, 1);
    m_withdraw = new GradientButton(QStringLiteral("去提现"), 13);
    m_withdraw->setObjectName(QStringLiteral("goWithdraw"));
    m_withdraw->setFixedSize(96, 36);
    top->addWidget(m_withdraw, 0, Qt::AlignVCenter);
    summaryColumn->addLayout(top);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    fillBackground(rule, ui::palette::navBorder);
    summaryColumn->addWidget(rule);
    auto *columns = new QHBoxLayout;
    for (const char *label : {"可提现", "提现中", "已提现"}) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(2);
        QLabel *amount = invitesLabel(yuanText(0), 15, 600, ui::palette::titleText);
        QLabel *text = invitesLabel(QString::fromUtf8(label), 12, 400, ui::palette::symbolGrey);
        amount->setAlignment(Qt::AlignHCenter);
        text->setAlignment(Qt::AlignHCenter);
        cell->addWidget(amount);
        cell->addWidget(text);
        columns->addLayout(cell, 1);
        m_columns.append(amount);
    }
    summaryColumn->addLayout(columns);
    column->addWidget(summary);
    column->addSpacing(16);
    column->addWidget(invitesLabel(QStringLiteral("提现记录"), 15, 600, ui::palette::titleText));
    column->addSpacing(12);

    m_list = new WithdrawRecordList;
    column->addWidget(m_list);

    // Foot: large spinner, empty text, small spinner, nothing, or the end.
    m_footStack = new QStackedWidget;
    auto *bigSpinner = centred(new ui::CircularProgress(32, 3));
    bigSpinner->setFixedHeight(120);
    QLabel *empty = invitesLabel(QStringLiteral("暂无提现记录"), 13, 400, ui::palette::symbolGrey);
    empty->setAlignment(Qt::AlignCenter);
    empty->setFixedHeight(120);
    auto *smallSpinner = centred(new ui::CircularProgress(20, 2));
    smallSpinner->setFixedHeight(48);
    auto *nothing = new QWidget;
    nothing->setFixedHeight(12);
    QLabel *noMore = invitesLabel(QStringLiteral("没有更多记录了"), 12, 400, ui::palette::faintText);
    noMore->setAlignment(Qt::AlignCenter);
    noMore->setContentsMargins(0, 12, 0, 12);
    for (QWidget *w : {static_cast<QWidget *>(bigSpinner), static_cast<QWidget *>(empty), smallSpinner, nothing,
                       static_cast<QWidget *>(noMore)})
        m_footStack->addWidget(w);
    column->addWidget(m_footStack);
    column->addStretch();

    m_scroll = thinScrollArea(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    connect(m_withdraw, &QPushButton::clicked, this, [this] { openApplyDialog(); });
    connect(m_list, &WithdrawRecordList::cancelRequested, this, [this](qint64 id) { confirmCancel(id); });
    connect(m_list, &WithdrawRecordList::detailRequested, this, [this](const WithdrawRecord &r) { openDetailDialog(r); });
    connect(m_list, &WithdrawRecordList::visibleRequest, this, [this](int top, int bottom) {
        const QPoint origin = m_list->mapTo(m_scroll->widget(), QPoint(0, 0));
        m_scroll->ensureVisible(0, origin.y() + (top + bottom) / 2, 0, (bottom - top) / 2 + 8);
    });
    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { maybeLoadMore(); });
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

QPushButton *InvitesEarningsTab::withdrawButton() const { return m_withdraw; }

QStringList InvitesEarningsTab::summaryTexts() const
{
    QStringList texts{m_total->text(), m_levels->text()};
    for (const QLabel *l : m_columns)
        texts.append(l->text());
    return texts;
}

void InvitesEarningsTab::render()
{
    if (!m_cubit)
        return;
    const InviteState &s = m_cubit->state();
    m_summaryBody->setVisible(s.commissionSummary.has_value());
    m_summaryState->setVisible(!s.commissionSummary);
    if (!s.commissionSummary) {
        QPointer<InviteCubit> held(m_cubit);
        m_summaryState->setConfig({.isLoading = !s.error,
                                   .errorMessage = s.error,
                                   .onRetry = [held] {
                                       if (held)
                                           held->loadInviteData(false);
                                   }});
    }
    const CommissionSummary summary = s.commissionSummary.value_or(CommissionSummary{});
    m_total->setText(yuanText(summary.totalCommission.value_or(0)));
    double first = 0;
    double second = 0;
    for (const InviteCodeInfo &code : s.inviteCodes.value_or(QList<InviteCodeInfo>{})) {
        first += code.firstLevelCommission.value_or(0);
        second += code.secondLevelCommission.value_or(0);
    }
    m_levels->setText(QStringLiteral("一级：") + yuanText(first) + QStringLiteral("  二级：") + yuanText(second));
    m_columns[0]->setText(yuanText(summary.availableCommission.value_or(0)));
    m_columns[1]->setText(yuanText(summary.frozenCommission.value_or(0)));
    m_columns[2]->setText(yuanText(summary.withdrawnCommission.value_or(0)));

    const QList<WithdrawRecord> records = s.withdrawRecords.value_or(QList<WithdrawRecord>{});
    m_list->setRecords(records, s.cancellingId);
    if (s.withdrawRecordsLoading && records.isEmpty())
        m_foot = Foot::loading;
    else if (records.isEmpty())
        m_foot = Foot::empty;
    else if (s.isLoadingMoreWithdraw)
        m_foot = Foot::loadingMore;
    else if (s.withdrawCurrentPage < s.withdrawTotalPages)
        m_foot = Foot::nothing;
    else
        m_foot = Foot::noMore;
    m_footStack->setCurrentIndex(int(m_foot));
    // The foot is as tall as what it shows, not as its tallest form.
    const QWidget *foot = m_footStack->currentWidget();
    m_footStack->setFixedHeight(std::max(foot->sizeHint().height(), foot->minimumHeight()));
}

void InvitesEarningsTab::restart()
{
    m_scroll->verticalScrollBar()->setValue(0);
    if (m_cubit)
        m_cubit->refreshWithdrawRecords();
}

void InvitesEarningsTab::maybeLoadMore()
{
    if (!m_cubit || !isVisible())
        return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const InviteState &s = m_cubit->state();
    if (!s.withdrawRecords || s.withdrawRecords->isEmpty())
        return;
    if (bar->maximum() - bar->value() <= kLoadMoreDistance && !s.isLoadingMoreWithdraw
        && s.withdrawCurrentPage < s.withdrawTotalPages)
        m_cubit->loadMoreWithdrawRecords();
}

QCoro::Task<> InvitesEarningsTab::confirmCancel(qint64 id)
{
    QPointer<InvitesEarningsTab> self(this);
    const bool confirmed = co_await account::askConfirmation(
        {.title = QStringLiteral("撤销申请"),
         .message = QStringLiteral("确认撤销该提现申请吗？撤销后金额将退回到您的可提现余额。"),
         .confirmText = QStringLiteral("确认撤销"),
         .confirmFill = ui::palette::reviewRed,
         .irreversible = true});
    if (!self || !confirmed || !m_cubit)
        co_return;
    QPointer<InviteCubit> cubit = m_cubit;
    const bool done = co_await cubit->cancelWithdraw(id);
    if (!done && self && self->isVisible())
        ui::SnackBar::showIn(ui::snackBarPageOf(self), ui::plainSnack(cancelFailedText(), std::chrono::seconds(4)));
}

QCoro::Task<> InvitesEarningsTab::openApplyDialog()
{
    if (!m_cubit)
        co_return;
    const double available =
        m_cubit->state().commissionSummary.value_or(CommissionSummary{}).availableCommission.value_or(0);
    co_await WithdrawApplyDialog::open(m_cubit, available);
}

QCoro::Task<> InvitesEarningsTab::openDetailDialog(WithdrawRecord record)
{
    co_await WithdrawDetailDialog::open(record);
}

// ---- page ----

InvitesPage::InvitesPage(InviteCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : serviceLocator().make<InviteCubit>().release())
{
    setObjectName(QStringLiteral("invitesPage"));
    fillBackground(this, ui::palette::white);
    m_cubit->setParent(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(0);
    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(8);
    for (const char *title : {"邀请详情", "邀请收益"}) {
        auto *tab = new InvitesTabButton(QString::fromUtf8(title));
        tab->setObjectName(QStringLiteral("invitesTab"));
        const int index = int(m_tabs.size());
        connect(tab, &QPushButton::clicked, this, [this, index] { selectTab(index); });
        tabRow->addWidget(tab);
        m_tabs.append(tab);
    }
    tabRow->addStretch();
    column->addLayout(tabRow);
    column->addSpacing(24);

    auto *panel = new RoundedPanel(ui::palette::invitesPanel, 12);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    m_detail = new InvitesDetailTab(m_cubit);
    m_earnings = new InvitesEarningsTab(m_cubit);
    m_pages->addWidget(m_detail);
    m_pages->addWidget(m_earnings);
    panelLayout->addWidget(m_pages);
    column->addWidget(panel, 1);

    m_tabs.first()->setChecked(true);
    m_cubit->loadInviteData(true);
}

InvitesPage::~InvitesPage() { m_cubit->close(); }

int InvitesPage::currentTab() const { return m_pages->currentIndex(); }

void InvitesPage::selectTab(int index)
{
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == index);
    if (m_pages->currentIndex() == index)
        return;
    m_pages->setCurrentIndex(index);
    if (index == 1)
        m_earnings->restart();
}

}  // namespace app
