/*
 * Builds the Mine tab once, as a stack of spinner, error and content pages, and afterwards only
 * updates the widgets it made. A change in the cubit runs a full render, which picks the page and
 * sets the version text; a change in the login state redraws just the header. The header mixes
 * both sources, preferring the login's own record to the cubit's values. Taps work out a location,
 * with the sign-in state read at that moment, and pass it to one method that navigates. The
 * widgets must all exist before the first render, which uses them without checks.
 */
#include "app/presentation/mine/mine_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/setting_cubit.h"
#include "app/presentation/mine/mine_cubit.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace app {

using account::ElidedLabel;
using account::TapRow;
using namespace ui;

namespace {

// Sizes are in logical pixels; the ring and both of its pictures are derived from kMinePicture.
constexpr int kMineSide = 16;
constexpr int kMineBackgroundHeight = 340;
constexpr int kMinePicture = 64;

QString mineAsset(const char *name) { return QStringLiteral("assets/images/mine/") + QString::fromLatin1(name); }

// For entries that lead to the same place whether signed in or not. The lambda holds its own copy
// of the location, as it outlives this call.
MineEntry mineFixed(const QString &label, const char *icon, const QString &location)
{
    return {label, mineAsset(icon), [location](bool) { return location; }};
}

// The 64 px picture inside a white 1.5 px ring.
class MineRing : public QWidget {
public:
    explicit MineRing(QWidget *parent = nullptr) : QWidget(parent)
    {
        // 64 + 3 = 67 px a side. The white disc is painted whole, and the picture on top leaves
        // just its rim visible.
        setFixedSize(kMinePicture + 3, kMinePicture + 3);
        // This also covers the child pictures, so a tap on them lands on the header row beneath,
        // which handles it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor::fromRgba(palette::white));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(rect()));
    }
};

// The white card around the list rows.
class MineCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, QColor::fromRgba(palette::white));
    }
};

// The card's icon tile: a light blue rounded square with the picture.
QWidget *mineTile(const QString &icon)
{
    // Local to this function, since callers need no more than a QWidget.
    class Tile : public QWidget {
    public:
        explicit Tile(QString icon) : m_icon(std::move(icon)) { setFixedSize(40, 40); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 10, 10);
            p.fillPath(path, QColor::fromRgba(palette::mineTile));
            // The 24 px picture is centred in the 40 px tile: (40 - 24) / 2 = 8 on each side.
            KitIcons::paint(p, QRectF(8, 8, 24, 24), m_icon);
        }

    private:
        QString m_icon;
    };
    // Made without a parent; the layout it is added to gives it one, and with that an owner.
    return new Tile(icon);
}

}  // namespace

// The host is read when this is called. The list rows call it while the screen is being built, so
// they keep the address of that moment.
QString MineScreen::webLocation(const QString &path, const QString &title)
{
    return routeLocation(QStringLiteral("/custom_webview"),
                         {{QStringLiteral("url"), AppSettings::current().webHost + path}, {QStringLiteral("title"), title}});
}

// The label carries two lines parted by a line break: the constructor shows the first as the title
// and the last as the smaller text below it.
QList<MineEntry> MineScreen::cardEntries()
{
    return {{QStringLiteral("订单管理") + QChar(u'\n') + QStringLiteral("历史订单记录"), mineAsset("icon_order.png"),
             [](bool) { return QStringLiteral("/order_management"); }},
            {QStringLiteral("我的邀请") + QChar(u'\n') + QStringLiteral("邀请详情记录"), mineAsset("icon_yq.png"),
             [](bool) { return QStringLiteral("/invite"); }}};
}

// The order here is the order on screen. The entry without a location is the version row, and one
// must remain: the constructor creates m_version from it, and render uses that label unchecked.
QList<MineEntry> MineScreen::listEntries()
{
    return {mineFixed(QStringLiteral("我的卡券"), "icon_my_coupon.png", QStringLiteral("/coupon")),
            mineFixed(QStringLiteral("问题反馈"), "icon_my_problem.png", QStringLiteral("/feedback")),
            mineFixed(QStringLiteral("使用帮助"), "icon_my_help.png", webLocation(QStringLiteral("/docs"), QStringLiteral("使用帮助"))),
            mineFixed(QStringLiteral("用户协议"), "icon_my_reading.png",
                      webLocation(QStringLiteral("/static-page/user-agreement"), QStringLiteral("用户协议"))),
            mineFixed(QStringLiteral("隐私协议"), "icon_my_privacy.png",
                      webLocation(QStringLiteral("/static-page/privacy-policy"), QStringLiteral("隐私政策"))),
            mineFixed(QStringLiteral("服务条款"), "icon_my_serve.png",
                      webLocation(QStringLiteral("/static-page/service-agreement"), QStringLiteral("服务条款"))),
            {QStringLiteral("账号管理"), mineAsset("icon_deregister.png"),
             [](bool signedIn) { return signedIn ? QStringLiteral("/account-setting") : QStringLiteral("/login"); }},
            {QStringLiteral("版本信息"), mineAsset("icon_my_version.png"), {}}};
}

// Objects passed in win; null ones are looked up in the service locator and the app's login.
// Either may still be null after that, so later uses test for it.
MineScreen::MineScreen(MineCubit *cubit, AuthCubit *auth, Navigate navigate, QWidget *parent)
    : QWidget(parent),
      m_cubit(cubit ? cubit : serviceLocator().find<MineCubit>().get()),
      m_auth(auth ? auth : account::appAuthCubit()),
      m_navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("MineScreen"));
    // The order of adding fixes the page numbers that render and paintEvent rely on: spinner 0,
    // error 1, content 2.
    m_stack = new QStackedLayout(this);

    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QHBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new CircularProgress, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    m_error = new ErrorView;
    // A retry runs the whole load again, cache first and then service.
    connect(m_error, &ErrorView::retry, this, [this] {
        if (m_cubit)
            m_cubit->loadInitialData();
    });
    m_stack->addWidget(m_error);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kMineSide, 44, kMineSide, 24);
    column->setSpacing(0);

    // Header: picture and names (a tap signs in while signed out), the points chip.
    m_header = new TapRow(Qt::transparent, 12);
    m_header->setObjectName(QStringLiteral("mineHeader"));
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    auto *ring = new MineRing;
    // Both pictures lie in the same ring, the net image above the default one because it is
    // created later; renderHeader shows one and hides the other.
    m_defaultPicture = new IconView(mineAsset("mine_user_photo_default.png"), kMinePicture, std::nullopt, ring);
    m_defaultPicture->move(1, 1);
    m_picture = new CustomAvatarImage(std::nullopt, kMinePicture, ring);
    // 65 px at offset 1 inside the 67 px ring leaves a 1 px rim on each side: 1 + 65 + 1 = 67.
    m_picture->setGeometry(1, 1, kMinePicture + 1, kMinePicture + 1);
    m_picture->setFixedSize(kMinePicture + 1, kMinePicture + 1);
    headerRow->addWidget(ring);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    m_name = new ElidedLabel(QString(), 20, 600, palette::titleText);
    nameRow->addWidget(m_name, 0);
    auto *edit = new TapRow(Qt::transparent, 6);
    edit->setObjectName(QStringLiteral("mineEdit"));
    edit->setLabel(QStringLiteral("编辑资料"));
    edit->setFixedSize(28, 28);
    auto *editLayout = new QHBoxLayout(edit);
    editLayout->setContentsMargins(2, 2, 2, 2);
    editLayout->addWidget(new IconView(mineAsset("mine_edit.png"), 24));
    connect(edit, &TapRow::clicked, this, [this] { open(QStringLiteral("/edit-profile")); });
    m_edit = edit;
    nameRow->addWidget(edit);
    // The stretch takes the spare width, which keeps the edit button right beside the name instead
    // of at the far end.
    nameRow->addStretch(1);
    names->addStretch(1);
    names->addLayout(nameRow);
    m_secondLine = new ElidedLabel(QString(), 13, 400, palette::textGrey);
    names->addWidget(m_secondLine);
    names->addStretch(1);
    headerRow->addLayout(names, 1);
    // The login is asked at tap time, so the handler stays connected and does nothing while
    // someone is signed in.
    connect(m_header, &TapRow::clicked, this, [this] {
        if (!signedIn())
            open(QStringLiteral("/login"));
    });

    auto *headerLine = new QHBoxLayout;
    headerLine->setSpacing(8);
    headerLine->addWidget(m_header, 1);
    m_chip = new TapRow(QColor::fromRgba(palette::mineChip), 14);
    m_chip->setObjectName(QStringLiteral("minePoints"));
    m_chip->setFixedHeight(28);
    // With margins of 8 and 10, a 16 px icon and a gap of 4, at most 80 - 38 = 42 px remain for
    // the number; a longer one is shortened by its label.
    m_chip->setMaximumWidth(80);
    auto *chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(8, 0, 10, 0);
    chipRow->setSpacing(4);
    chipRow->addWidget(new IconView(mineAsset("icon_nav_point.png"), 16));
    m_points = new ElidedLabel(QString(), 13, 600, palette::titleText);
    chipRow->addWidget(m_points, 1);
    connect(m_chip, &TapRow::clicked, this, [this] { open(QStringLiteral("/setting/points-detail")); });
    headerLine->addWidget(m_chip, 0, Qt::AlignVCenter);
    column->addLayout(headerLine);
    column->addSpacing(24);

    // The two cards.
    auto *cards = new QHBoxLayout;
    cards->setSpacing(13);
    for (const MineEntry &entry : cardEntries()) {
        const QStringList lines = entry.label.split(QChar(u'\n'));
        auto *card = new TapRow(QColor::fromRgba(palette::white), 12);
        card->setObjectName(QStringLiteral("mineCard"));
        card->setAccessibleName(lines.first());
        card->setFixedHeight(72);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 0, 10, 0);
        row->setSpacing(10);
        row->addWidget(mineTile(entry.icon));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch(1);
        texts->addWidget(new ElidedLabel(lines.first(), 15, 600, palette::titleText));
        texts->addWidget(new ElidedLabel(lines.last(), 12, 400, palette::symbolGrey));
        texts->addStretch(1);
        row->addLayout(texts, 1);
        // The entry is captured by copy because the list it comes from is gone after the loop. Its
        // location is worked out on each tap, so a later sign-in counts.
        connect(card, &TapRow::clicked, this, [this, entry] { open(entry.location(signedIn())); });
        cards->addWidget(card, 1);
        m_entries.append(card);
    }
    column->addLayout(cards);
    column->addSpacing(24);

    // The list.
    auto *list = new MineCard;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);
    for (const MineEntry &entry : listEntries()) {
        auto *row = new TapRow(Qt::transparent, 12);
        row->setObjectName(QStringLiteral("mineRow"));
        row->setAccessibleName(entry.label);
        row->setFixedHeight(54);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 0, 16, 0);
        line->setSpacing(12);
        line->addWidget(new IconView(entry.icon, 24));
        line->addWidget(new ElidedLabel(entry.label, 15, 400, palette::onSurface), 1);
        // An empty location function marks a row that leads nowhere: it gets the version label in
        // place of the chevron and cannot be tapped.
        if (entry.location) {
            line->addWidget(new IconView(QStringLiteral("account_chevron"), 16, QColor::fromRgba(palette::symbolGrey)));
            connect(row, &TapRow::clicked, this, [this, entry] { open(entry.location(signedIn())); });
        } else {
            m_version = new ElidedLabel(QString(), 13, 400, palette::symbolGrey, Qt::AlignRight);
            line->addWidget(m_version);
            row->setTappable(false);
        }
        rows->addWidget(row);
        // The cards were appended first, so m_entries holds the two cards at 0 and 1 and the eight
        // rows at 2 to 9.
        m_entries.append(row);
    }
    column->addWidget(list);
    column->addStretch(1);

    QScrollArea *scroll = account::scrollColumn(content);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_stack->addWidget(scroll);

    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    // The header needs its own connection, since name and picture come from the login's record and
    // can change while the cubit's state does not.
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, [this] { renderHeader(); });
    // The signals report later changes only, so the present state has to be drawn once here.
    render();
}

MineScreen::~MineScreen() = default;

bool MineScreen::signedIn() const { return m_auth && m_auth->state().status == AuthStatus::authenticated; }

void MineScreen::open(const QString &location)
{
    // An empty location means there is nowhere to go and is dropped before any navigation.
    if (location.isEmpty())
        return;
    // A navigate function given to the constructor replaces the app's router entirely. With
    // neither at hand, the tap has no effect.
    if (m_navigate)
        m_navigate(location);
    else if (AppRouter::root())
        AppRouter::root()->push(location);
}

void MineScreen::render()
{
    // Without a cubit a default state stands in; its status is initial, which leads to the content
    // page like loaded does.
    const MineState s = m_cubit ? m_cubit->state() : MineState{};
    if (s.status == MineStatus::loading) {
        m_stack->setCurrentIndex(0);
    } else if (s.status == MineStatus::error) {
        m_error->setMessage(QStringLiteral("加载失败: ") + s.errorMessage.value_or(QString()));
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
    }
    // Set whichever page is showing, so the content page is up to date when it comes to the front.
    m_version->setText(s.appVersion);
    renderHeader();
    // The background picture depends on the current page, so a page switch needs a repaint of the
    // screen itself.
    update();
}

void MineScreen::renderHeader()
{
    const MineState s = m_cubit ? m_cubit->state() : MineState{};
    const bool in = signedIn();
    // Stays empty while signed out, even if the login state still holds a record.
    const std::optional<UserInfo> record = in && m_auth ? m_auth->state().userInfo : std::nullopt;
    QString url;
    if (in) {
        url = record ? record->avatar.value_or(QString()) : QString();
        // The login's avatar comes first; the cubit's fills in when the login has none.
        if (url.isEmpty())
            url = s.avatarUrl;
    }
    // Setting the address again is skipped if nothing changed: with "a" already set and the
    // picture shown, both tests are false. A picture that is hidden although there is an address,
    // or shown without one, is set anew.
    if (url != pictureUrl() || m_picture->isHidden() != url.isEmpty())
        m_picture->setUrl(url.isEmpty() ? std::nullopt : std::optional<QString>(url));
    m_picture->setVisible(!url.isEmpty());
    m_defaultPicture->setVisible(url.isEmpty());

    m_name->setText(in ? (record ? record->displayName() : s.username) : QStringLiteral("立即登录"));
    // Must follow setText, as the hint depends on the new text. The cap stops the label from
    // growing beyond its text and pushing the edit button away.
    m_name->setMaximumWidth(m_name->sizeHint().width());
    m_edit->setVisible(in);
    m_secondLine->setText(in ? s.userId : QStringLiteral("登录后享受更多功能"));
    // The row reacts as a whole only while signed out, when a tap leads to the login page.
    m_header->setTappable(!in);
    m_header->setAccessibleName(in ? m_name->text() : QStringLiteral("立即登录"));
    m_chip->setVisible(in);
    m_points->setText(QString::number(s.pointsBalance));
    m_chip->setAccessibleName(QStringLiteral("积分 ") + QString::number(s.pointsBalance));
}

void MineScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(palette::minePage));
    // The picture belongs to the content page; the spinner and error pages get the plain fill. It
    // spans the full width at a fixed height.
    if (m_stack->currentIndex() == 2)
        KitIcons::paint(p, QRectF(0, 0, width(), kMineBackgroundHeight), mineAsset("img_mine_bg.png"));
}

QWidget *MineScreen::pointsChip() const { return m_chip; }
QString MineScreen::nameText() const { return m_name->text(); }
QString MineScreen::secondLineText() const { return m_secondLine->text(); }
QString MineScreen::versionText() const { return m_version->text(); }
// Reads the flag that renderHeader sets, so the answer holds even while the screen itself is not
// shown; isVisible() would then be false.
bool MineScreen::showsDefaultPicture() const { return !m_defaultPicture->isHidden(); }
// The address last given to the picture, empty if none; renderHeader compares against it to detect
// a change.
QString MineScreen::pictureUrl() const { return m_picture->options().url.value_or(QString()); }
// 0 is the spinner, 1 the error page and 2 the content.
int MineScreen::shownPage() const { return m_stack->currentIndex(); }
QString MineScreen::errorText() const { return m_error->message(); }

}  // namespace app
