#include "app/presentation/avatar_page/avatar_page.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/membership_expiry.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/trace_log.h"
#include "app/core/utils/text_limit.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_close_dot.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/presentation/paying/member_screen.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"

#include <QDateTime>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

bool isSignedIn(const AuthCubit *auth) { return auth && auth->state().status == AuthStatus::authenticated; }

// One avatar of the row: its picture in a circle (the name's first character until it
// loads, or when it has none), the selected one larger with a blue ring.
class AvatarDot : public QPushButton {
public:
    AvatarDot(const UserAvatarBriefResponse &avatar, bool selected, QWidget *parent = nullptr)
        : QPushButton(parent), m_selected(selected)
    {
        const QString name = avatar.name.value_or(avatar.avatarCode.value_or(QString()));
        m_initial = leftVisible(name, 1);
        const int size = selected ? 40 : 30;
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        setToolTip(name);
        setAccessibleName(name);
        setCheckable(true);
        setChecked(selected);
        m_url = avatar.avatarUrl.value_or(QString()).trimmed();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QPushButton::showEvent(event);
        if (m_url.isEmpty() || !m_picture.isNull())
            return;
        const int inner = m_selected ? 32 : 30;
        const QSize pixels = QSize(inner, inner) * devicePixelRatioF();
        if (auto hit = ui::ImageLoader::instance().cached(m_url, pixels, ui::ImageFit::cover)) {
            m_picture = *hit;
            return;
        }
        ui::ImageLoader::instance().load(m_url, pixels, ui::ImageFit::cover, this, [this](const QImage &image) {
            m_picture = image;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = QRectF(rect());
        if (m_selected) {
            p.setPen(QPen(QColor::fromRgba(ui::palette::avatarRing), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            r = r.adjusted(4, 4, -4, -4);
        }
        if (!m_picture.isNull()) {
            QPainterPath circle;
            circle.addEllipse(r);
            p.setClipPath(circle);
            p.drawImage(r, m_picture);
            p.setClipping(false);
            if (ui::showsFocusRing(this))
                ui::paintFocusRing(p, rect(), height() / 2.0);
            return;
        }
        QLinearGradient fill(r.topLeft(), r.bottomRight());
        fill.setColorAt(0, QColor::fromRgba(ui::palette::gradientStart));
        fill.setColorAt(1, QColor::fromRgba(ui::palette::gradientEnd));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        QFont f = font();
        f.setPixelSize(int(r.height() * 0.45));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, m_initial);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), height() / 2.0);
    }

private:
    bool m_selected;
    QString m_initial;
    QString m_url;
    QImage m_picture;
};

// The round "+" after the avatars.
class AddDot : public QPushButton {
public:
    explicit AddDot(QWidget *parent = nullptr) : QPushButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("创建分身"));
        setAccessibleName(QStringLiteral("创建分身"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(underMouse() ? ui::palette::barBorder : ui::palette::closeButtonFill));
        p.drawEllipse(rect());
        p.setPen(QPen(QColor::fromRgba(ui::palette::closeSymbol), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
        p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), height() / 2.0);
    }
};

// A button that paints nothing itself: its children are the picture.
class PlainButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintFace(p);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), 8);
    }
    virtual void paintFace(QPainter &) {}
};

// The member card: a blue band with the membership background's soft rings.
class MemberCard : public PlainButton {
public:
    using PlainButton::PlainButton;

protected:
    void paintFace(QPainter &p) override
    {
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor::fromRgba(ui::palette::memberCardStart));
        fill.setColorAt(1, QColor::fromRgba(ui::palette::memberCardEnd));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, fill);
        p.save();
        p.setClipPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawEllipse(QPointF(width() - 18, 8), height() * 0.75, height() * 0.75);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawEllipse(QPointF(width() - 56, height() + 6), height() * 0.5, height() * 0.5);
        p.restore();
    }
};

class SearchBar : public PlainButton {
public:
    using PlainButton::PlainButton;

protected:
    void paintFace(QPainter &p) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, QColor::fromRgba(ui::palette::searchFill));
        ui::KitIcons::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), QStringLiteral("search"),
                            QColor::fromRgba(ui::palette::symbolGrey));
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        p.drawText(QRectF(rect()).adjusted(36, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("搜索"));
    }
};

QLabel *sideLabel(const QString &text, int size, int weight, QRgb colour, QWidget *parent, bool wrap = false)
{
    QLabel *label = frameLabel(text, size, weight, colour, wrap);
    label->setParent(parent);
    // A button's children take its text colour unless told otherwise.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    pal.setColor(QPalette::Text, QColor::fromRgba(colour));
    label->setPalette(pal);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(colour).name(QColor::HexArgb)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void printSelection(const std::optional<QString> &code, SidebarMenuItem item)
{
    qCDebug(lcTrace).noquote() << QString(QStringLiteral("选中变化: avatar=") + code.value_or(QStringLiteral("null"))
                                          + QStringLiteral(", menu=") + sidebarMenuItemText(item));
}

}  // namespace

QString memberExpiryText(const std::optional<AvatarDO> &detail)
{
    if (!detail)
        return {};
    const QDateTime expiry = membershipExpiry(detail->expiryTime, detail->createTime, QDateTime::currentDateTime());
    return QStringLiteral("您的会员权益于") + formatExpiryDate(expiry) + QStringLiteral("过期");
}

// ---- AvatarSidebar ----

AvatarSidebar::AvatarSidebar(AvatarSidebarCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(auth)
{
    setObjectName(QStringLiteral("avatarSidebar"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 24, 17, 16);
    column->setSpacing(12);

    m_avatarRow = new QHBoxLayout;
    m_avatarRow->setContentsMargins(0, 0, 0, 0);
    m_avatarRow->setSpacing(8);
    column->addLayout(m_avatarRow);
    m_add = new AddDot(this);
    connect(m_add, &QPushButton::clicked, this, [this] { onAdd(); });

    m_member = new MemberCard(this);
    m_member->setObjectName(QStringLiteral("memberCard"));
    m_member->setFixedHeight(70);
    m_member->setCursor(Qt::PointingHandCursor);
    m_member->setAccessibleName(QStringLiteral("会员权益"));
    auto *card = new QVBoxLayout(m_member);
    card->setContentsMargins(12, 8, 12, 8);
    card->setSpacing(2);
    m_memberLabel = sideLabel(QStringLiteral("尊贵的年会员"), 14, 600, ui::palette::white, m_member);
    m_memberExpiry = sideLabel(QString(), 11, 400, ui::palette::white, m_member, true);
    card->addWidget(m_memberLabel);
    card->addWidget(m_memberExpiry);
    card->addStretch(1);
    connect(m_member, &QPushButton::clicked, this, [this] { openMember(); });
    column->addWidget(m_member);

    m_search = new SearchBar(this);
    m_search->setObjectName(QStringLiteral("sidebarSearch"));
    m_search->setFixedHeight(36);
    m_search->setCursor(Qt::PointingHandCursor);
    m_search->setAccessibleName(QStringLiteral("搜索"));
    connect(m_search, &QPushButton::clicked, this, [this] { openSearch(); });
    column->addWidget(m_search);

    auto addEntry = [&](SidebarMenuItem item, const QString &text) {
        auto *button = new FrameButton(text, {.text = QColor::fromRgba(ui::palette::onSurface), .fontSize = 14});
        button->setFixedHeight(40);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, item] { m_cubit->selectMenuItem(item); });
        column->addWidget(button);
        m_entries.append({item, button});
        return button;
    };
    addEntry(SidebarMenuItem::shapeAvatar, QStringLiteral("塑造分身"));
    addEntry(SidebarMenuItem::resourceConfig, QStringLiteral("资源配置"));
    addEntry(SidebarMenuItem::history, QStringLiteral("历史记录"));
    column->addSpacing(4);
    column->addWidget(sideLabel(QStringLiteral("摘要"), 12, 400, ui::palette::symbolGrey, this));
    FrameButton *memory = addEntry(SidebarMenuItem::keyMemory, QStringLiteral("关键记忆"));
    auto *memoryRow = new QHBoxLayout(memory);
    memoryRow->setContentsMargins(0, 0, 12, 0);
    memoryRow->addStretch(1);
    m_counter = sideLabel(QStringLiteral("0"), 12, 400, ui::palette::symbolGrey, memory);
    memoryRow->addWidget(m_counter);
    column->addStretch(1);

    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

QPushButton *AvatarSidebar::entry(SidebarMenuItem item) const
{
    for (const auto &e : m_entries) {
        if (e.first == item)
            return e.second;
    }
    return nullptr;
}

void AvatarSidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    // After the first frame, so the dialog appears at once.
    QTimer::singleShot(0, this, [this] { m_cubit->loadUserAvatars(); });
}

void AvatarSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(ui::palette::barBorder));
}

void AvatarSidebar::rebuildAvatarRow()
{
    const AvatarSidebarState &s = m_cubit->state();
    if (m_shownAvatars == s.userAvatars && m_shownSelection == s.selectedAvatarCode && !m_avatarButtons.isEmpty())
        return;
    m_shownAvatars = s.userAvatars;
    m_shownSelection = s.selectedAvatarCode;
    for (QPushButton *b : std::as_const(m_avatarButtons))
        b->deleteLater();
    m_avatarButtons.clear();
    while (m_avatarRow->count() > 0)
        delete m_avatarRow->takeAt(0);
    for (const UserAvatarBriefResponse &avatar : s.userAvatars) {
        auto *dot = new AvatarDot(avatar, avatar.avatarCode && avatar.avatarCode == s.selectedAvatarCode, this);
        connect(dot, &QPushButton::clicked, this, [this, avatar] { m_cubit->selectAvatar(avatar); });
        m_avatarRow->addWidget(dot, 0, Qt::AlignVCenter);
        m_avatarButtons.append(dot);
    }
    m_avatarRow->addWidget(m_add, 0, Qt::AlignVCenter);
    m_avatarRow->addStretch(1);
    // Tab follows the row: avatars, then the add button, then the card.
    QWidget *previous = nullptr;
    for (QPushButton *b : std::as_const(m_avatarButtons)) {
        if (previous)
            setTabOrder(previous, b);
        previous = b;
    }
    if (previous)
        setTabOrder(previous, m_add);
    setTabOrder(m_add, m_member);
}

void AvatarSidebar::render()
{
    const AvatarSidebarState &s = m_cubit->state();
    rebuildAvatarRow();
    m_memberLabel->setText(s.memberInfo ? s.memberInfo->memberLabel : QStringLiteral("尊贵的年会员"));
    m_memberExpiry->setText(memberExpiryText(s.avatarDetail));
    m_counter->setText(QString::number(s.summaryStats ? s.summaryStats->summaryCount : 0));
    for (const auto &e : std::as_const(m_entries)) {
        const bool selected = e.first == s.selectedMenuItem;
        FrameButton::Look look = e.second->look();
        look.fill = selected ? QColor::fromRgba(ui::palette::selectedRow) : QColor(Qt::transparent);
        look.weight = selected ? 600 : 400;
        e.second->setLook(look);
        e.second->setChecked(selected);
    }
}

void AvatarSidebar::onAdd()
{
    if (!isSignedIn(m_auth)) {
        showLoginDialog();
        return;
    }
    PageDialog::pop(this);
    if (AppRouter *router = AppRouter::root())
        router->push(routeLocation(QStringLiteral("/create_empty_avatar")));
}

QCoro::Task<> AvatarSidebar::openMember()
{
    const std::optional<QString> code = m_cubit->state().selectedAvatarCode;
    if (!code)
        co_return;
    co_await PlatformUtils::showPage(new MemberScreen(*code), MemberScreen::kDialogWidth, MemberScreen::kDialogHeight);
}

QCoro::Task<> AvatarSidebar::openSearch()
{
    const std::optional<QString> code = m_cubit->state().selectedAvatarCode;
    if (!code)
        co_return;
    co_await PlatformUtils::showPage(new HistorySearchView(*code));
}

// ---- AvatarPage ----

AvatarPage::ContentBuilder &AvatarPage::contentBuilder()
{
    static ContentBuilder builder = defaultContent;
    return builder;
}

QWidget *AvatarPage::defaultContent(SidebarMenuItem item, const std::optional<QString> &avatarCode)
{
    switch (item) {
    case SidebarMenuItem::resourceConfig:
        return new ResourceConfigPage(avatarCode);
    case SidebarMenuItem::history:
        return new HistoryPage(avatarCode);
    case SidebarMenuItem::keyMemory:
        return new KeyMemoryPage(avatarCode);
    case SidebarMenuItem::shapeAvatar:
        break;
    }
    return new EditAvatarPage(avatarCode);
}

AvatarPage::AvatarPage(std::unique_ptr<AvatarSidebarCubit> cubit, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    setObjectName(QStringLiteral("avatarPage"));
    if (!m_cubit)
        m_cubit = serviceLocator().make<AvatarSidebarCubit>();
    m_pageCubit = new AvatarPageCubit(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    AuthCubit *auth = serviceLocator().find<AuthCubit>().get();
    m_sidebar = new AvatarSidebar(m_cubit.get(), auth, this);
    row->addWidget(m_sidebar);
    m_contentArea = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_contentArea, 1);
    m_close = new FrameCloseDot(this);
    m_close->setObjectName(QStringLiteral("avatarPageClose"));
    connect(m_close, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    connect(m_cubit.get(), &StateHolder::changed, this, [this] { showContent(); });
    showContent();
}

AvatarPage::~AvatarPage()
{
    m_cubit->close();
}

void AvatarPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

void AvatarPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_close->move(width() - 16 - m_close->width(), 16);
    m_close->raise();
}

void AvatarPage::showContent()
{
    const AvatarSidebarState &s = m_cubit->state();
    // Keyed by the avatar: another avatar builds the page anew.
    if (m_content && m_contentCode == s.selectedAvatarCode && m_contentItem == s.selectedMenuItem)
        return;
    if (m_contentItem)
        printSelection(s.selectedAvatarCode, s.selectedMenuItem);
    m_contentCode = s.selectedAvatarCode;
    m_contentItem = s.selectedMenuItem;
    if (m_content)
        m_content->deleteLater();
    m_content = contentBuilder()(s.selectedMenuItem, s.selectedAvatarCode);
    m_contentArea->layout()->addWidget(m_content);
    m_close->raise();
}

QCoro::Task<> showAvatarPageDialog()
{
    co_await PlatformUtils::showPage(new AvatarPage);
}

}  // namespace app
