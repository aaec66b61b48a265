/*
 * Lets the user choose an avatar, shows how many users are recommended for it and offers the next
 * step its status calls for. DatingScreen sets up the state holder, the scroll area and the first
 * loads, while DatingScreenContent inside it draws the state and opens routes and pages. The
 * holder's changed signal runs render; the login's runs authChanged, which loads or clears the
 * holder's data. Sphere and column are placed by hand in layoutColumn, which also sets the minimum
 * height that makes the scroll area scroll.
 */
#include "app/presentation/dating/dating_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/dating/dating_information_screen.h"
#include "app/presentation/dating/dating_match_screen.h"
#include "app/presentation/dating/dating_widgets.h"
#include "app/presentation/dating/universe_widget.h"
#include "app/presentation/group/group_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

using namespace dating_colors;

namespace dating_screen {

QSize pageSize()
{
    const QWidget *root = PlatformUtils::rootWidget();
    // Leaves 40 px of the window free within the limits: a root height of 700 gives 660, 900 gives
    // 760 and 500 gives 480. Without a root widget the page takes the full 760.
    const int height = root ? std::clamp(root->height() - 40, 480, 760) : 760;
    return {420, height};
}

QString plazaChatLocation(const PlazaProfileVO &profile)
{
    // Absent fields are passed as empty strings, so the route gets all three keys for each
    // profile.
    return routeLocation(QStringLiteral("/chat"), {{QStringLiteral("avatarCode"), profile.avatarCode.value_or(QString())},
                                                   {QStringLiteral("avatarName"), profile.avatarName.value_or(QString())},
                                                   {QStringLiteral("avatarUrl"), profile.avatarUrl.value_or(QString())}});
}

QString hintText(DatingAvatarStatus status)
{
    switch (status) {
    case DatingAvatarStatus::noAvatar:
        return QStringLiteral("接下来，创建你的分身，遇见更多有趣的灵魂");
    case DatingAvatarStatus::avatarNotCompleted:
        return QStringLiteral("接下来，完善你的资料，为你匹配优质灵魂");
    case DatingAvatarStatus::avatarCompleted:
        // Leaves the switch for the text at the end, which also covers a value outside the enum.
        // As there is no default label, the compiler can warn when a new status has no case.
        break;
    }
    return QStringLiteral("放宽筛选范围，遇见更多有趣的灵魂");
}

}  // namespace dating_screen

namespace {

QLabel *datingLabel(const QString &text, int size, int weight, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::AppFonts::font(size, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    // Plain text shows markup characters as they are. The recommendation label, which needs a
    // coloured number, switches itself to rich text afterwards.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One of the user's avatars: 36 px with the blue ring when selected, else 24 px with a
// white one.
class AvatarChoice : public QAbstractButton {
public:
    AvatarChoice(const UserAvatarBriefResponse &avatar, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_selected(selected)
    {
        // With the ring on both sides a selected avatar is 36 + 2 * 2 = 40 px wide and another one
        // 24 + 2 * 1 = 26; both fit the 44 px row.
        const int size = selected ? 36 : 24;
        const int ring = selected ? 2 : 1;
        setFixedSize(size + 2 * ring, size + 2 * ring);
        auto *picture = new ui::CustomAvatarImage(avatar.avatarUrl, size, this);
        picture->setGeometry(ring, ring, size, size);
        // The picture covers all but the rim, so without this it would be the target of clicks
        // meant for the button.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const QString name = avatar.name.value_or(QStringLiteral("分身"));
        // The button draws no text, so the name reaches the user through the tool tip and
        // assistive software.
        setAccessibleName(name);
        setToolTip(name);
        // Half the width as the radius makes the focus ring a circle, so the fixed size must be
        // set before this.
        ui::addFocusRingLayer(this, width() / 2.0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? QColor::fromRgba(kRing) : QColor(Qt::white));
        // A full disc is drawn; the picture on top hides its middle and leaves the rim as the
        // ring.
        p.drawEllipse(QRectF(rect()));
    }

private:
    bool m_selected;
};

}  // namespace

DatingScreenContent::DatingScreenContent(DatingCubit *cubit, std::shared_ptr<AuthCubit> auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(std::move(auth)), m_universe(new CustomUniverseWidget(this)),
      m_column(new QWidget(this))
{
    setMinimumHeight(kMinHeight);
    connect(m_universe, &CustomUniverseWidget::profileTapped, this, [](const PlazaProfileVO &profile) {
        if (AppRouter *router = AppRouter::root())
            router->push(dating_screen::plazaChatLocation(profile));
    });

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(36);

    m_selection = new QWidget(m_column);
    auto *selection = new QVBoxLayout(m_selection);
    selection->setContentsMargins(0, 0, 0, 0);
    selection->setSpacing(8);
    selection->addWidget(datingLabel(QStringLiteral("选择你的分身"), 13, 400, kInk, m_selection));
    auto *rowScroll = new QScrollArea(m_selection);
    rowScroll->setFrameShape(QFrame::NoFrame);
    rowScroll->setFocusPolicy(Qt::NoFocus);
    rowScroll->setWidgetResizable(true);
    rowScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rowScroll->setFixedHeight(44);
    rowScroll->viewport()->setAutoFillBackground(false);
    rowScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_avatarRow = new QWidget;
    m_avatarLayout = new QHBoxLayout(m_avatarRow);
    m_avatarLayout->setContentsMargins(0, 0, 0, 0);
    m_avatarLayout->setSpacing(4);
    rowScroll->setWidget(m_avatarRow);
    m_avatarRow->setAutoFillBackground(false);  // after setWidget, which turns it on
    selection->addWidget(rowScroll);
    column->addWidget(m_selection);

    auto *recommendation = new QWidget(m_column);
    auto *texts = new QVBoxLayout(recommendation);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    m_recommendation = datingLabel(QString(), 16, 500, kInk, recommendation);
    m_recommendation->setTextFormat(Qt::RichText);
    m_recommendation->setWordWrap(true);
    // The width is fixed because render asks for the height at this width; a label that could
    // stretch would wrap differently from what was measured.
    m_recommendation->setFixedWidth(221);
    m_hint = datingLabel(QString(), 13, 400, kHint, recommendation);
    m_hint->setWordWrap(true);
    texts->addWidget(m_recommendation, 0, Qt::AlignHCenter);
    texts->addWidget(m_hint);
    column->addWidget(recommendation);

    // The create button, the complete button and the match row are all built once; render shows
    // the one that fits the status.
    m_create = new DatingButton(QStringLiteral("立即创建"), DatingButton::Style::filled, 500, m_column);
    m_create->setFixedWidth(343);
    column->addWidget(m_create, 0, Qt::AlignHCenter);
    m_complete = new DatingButton(QStringLiteral("去完善"), DatingButton::Style::filled, 500, m_column);
    column->addWidget(m_complete);
    m_matchRow = new QWidget(m_column);
    auto *matchRow = new QHBoxLayout(m_matchRow);
    matchRow->setContentsMargins(0, 0, 0, 0);
    matchRow->setSpacing(16);
    m_filter = new DatingButton(QStringLiteral("调整筛选条件"), DatingButton::Style::outlined, 500, m_matchRow);
    m_match = new DatingButton(QStringLiteral("立即匹配"), DatingButton::Style::filled, 500, m_matchRow);
    matchRow->addWidget(m_filter, 1);
    matchRow->addWidget(m_match, 1);
    column->addWidget(m_matchRow);

    connect(m_create, &QAbstractButton::clicked, this, [] {
        if (AppRouter *router = AppRouter::root())
            router->push(QStringLiteral("/create_empty_avatar"));
    });
    connect(m_complete, &QAbstractButton::clicked, this, [this] { openInformation(); });
    connect(m_filter, &QAbstractButton::clicked, this, [this] { openInformation(); });
    connect(m_match, &QAbstractButton::clicked, this, &DatingScreenContent::openMatch);

    // The content also works without a holder: render then falls back to a default state and the
    // handlers test the pointer.
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &DatingScreenContent::render);
    if (m_auth) {
        // Remembers the login as it is now, so the first signal isn't taken for a sign-in when
        // nothing has changed.
        m_signedIn = m_auth->state().status == AuthStatus::authenticated;
        connect(m_auth.get(), &StateHolder::changed, this, &DatingScreenContent::authChanged);
    }
    // Fills the labels and picks the visible button before any signal arrives; it needs all the
    // widgets above.
    render();
}

QList<QAbstractButton *> DatingScreenContent::avatarButtons() const
{
    // Each choice is a direct child of the row; going no deeper leaves out whatever a choice holds
    // inside.
    return m_avatarRow->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
}

void DatingScreenContent::authChanged()
{
    // Each status other than authenticated counts as signed out, so a move between two of those
    // does nothing below.
    const bool signedIn = m_auth->state().status == AuthStatus::authenticated;
    if (signedIn == m_signedIn || !m_cubit)
        return;
    m_signedIn = signedIn;
    // A sign-in loads the avatars and the plaza anew, and a sign-out clears the holder, so one
    // user's data doesn't stay for the next.
    if (signedIn) {
        m_cubit->loadUserAvatars();
        m_cubit->loadPlazaList();
    } else {
        m_cubit->cleanAll();
    }
}

void DatingScreenContent::renderAvatars(const DatingState &state)
{
    const std::optional<QString> current = state.currentAvatar ? state.currentAvatar->avatarCode : std::nullopt;
    // Most renders change neither the avatars nor the choice, and the buttons then stay. With no
    // buttons the test fails, so the first call lays out the row even when the empty list equals
    // the stored one.
    if (state.userAvatars == m_shownAvatars && current == m_shownCurrent && !avatarButtons().isEmpty())
        return;
    m_shownAvatars = state.userAvatars;
    m_shownCurrent = current;
    // Stands before the old buttons are deleted and lives to the end of the function, so it spans
    // the whole rebuild.
    const ui::KeyboardStaysThroughRebuild keyboard(m_avatarRow);
    for (QAbstractButton *old : avatarButtons())
        delete old;
    // Deleting a widget takes its item out of the layout, so what remains here are the two
    // stretches.
    while (m_avatarLayout->count() > 0)
        delete m_avatarLayout->takeAt(0);
    // A stretch at each end centres the choices; when they need more than the width, the stretches
    // shrink to nothing and the row scrolls sideways.
    m_avatarLayout->addStretch(1);
    for (const UserAvatarBriefResponse &avatar : state.userAvatars) {
        // Without the test of current, an avatar with no code would equal an absent current one
        // and be drawn as selected.
        const bool selected = current && avatar.avatarCode == current;
        auto *choice = new AvatarChoice(avatar, selected, m_avatarRow);
        // The avatar is captured by value, because the state it comes from is a local of render
        // and gone by the time of a click.
        connect(choice, &QAbstractButton::clicked, this, [this, avatar] {
            if (m_cubit)
                m_cubit->selectAvatar(avatar);
        });
        m_avatarLayout->addWidget(choice, 0, Qt::AlignVCenter);
    }
    m_avatarLayout->addStretch(1);
}

void DatingScreenContent::render()
{
    // A copy keeps the whole pass on one state, and an empty one stands in when there is no
    // holder.
    const DatingState state = m_cubit ? m_cubit->state() : DatingState{};
    m_universe->setProfiles(state.plazaList);
    const DatingAvatarStatus status = state.avatarStatus;
    m_selection->setVisible(status != DatingAvatarStatus::noAvatar);
    renderAvatars(state);
    const std::optional<AvatarStatusVO> current = state.currentAvatarStatus();
    // Without a status for the current avatar, or without a count in it, the number shown is 0.
    const qint64 count = current ? current->matchedCount.value_or(0) : 0;
    m_recommendation->setText(QStringLiteral("<div style=\"line-height:150%\">已为你推荐<span style=\"color:#FF4D1C\">")
                              + formatDatingNumber(count) + QStringLiteral("</span>个灵魂用户</div>"));
    // A wrapped line in a centred slot: the label takes the height its text needs.
    m_recommendation->setFixedHeight(m_recommendation->heightForWidth(m_recommendation->width()));
    m_hint->setText(dating_screen::hintText(status));
    m_create->setVisible(status == DatingAvatarStatus::noAvatar);
    m_complete->setVisible(status == DatingAvatarStatus::avatarNotCompleted);
    m_matchRow->setVisible(status == DatingAvatarStatus::avatarCompleted);
    // Has to come last: texts and visibility set above decide the column's height.
    layoutColumn();
}

void DatingScreenContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutColumn();
}

void DatingScreenContent::layoutColumn()
{
    m_universe->setGeometry(0, 0, width(), kBandHeight);
    // The column keeps 16 px free on each side: a width of 420 leaves 388. The max keeps a very
    // narrow widget from giving a negative width.
    const int w = std::max(0, width() - 32);
    m_column->layout()->activate();
    // Wrapped labels make the height depend on the width, so it is asked for at the width the
    // column is about to get; the size hint serves when nothing wraps.
    const int h = m_column->layout()->hasHeightForWidth() ? m_column->layout()->heightForWidth(w)
                                                           : m_column->sizeHint().height();
    // The column never reaches up into the sphere's band: a short window scrolls instead.
    const int needed = std::max(int(kMinHeight), kBandHeight + h + kFootGap);
    // With h = 200 the content needs 360 + 200 + 50 = 610. A new minimum can make the scroll area
    // resize the content and so bring this method in again; by then the value matches and it goes
    // no further.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    // At a height of 760 and h = 200 the column starts at 510, and at the minimum of 610 it starts
    // at 360, right below the sphere.
    m_column->setGeometry(16, std::max(kBandHeight, height() - kFootGap - h), w, h);
}

QCoro::Task<> DatingScreenContent::openInformation()
{
    QPointer<DatingScreenContent> self(this);
    // The code is read before the wait and kept in the coroutine, so the status fetched at the end
    // belongs to the avatar the form was opened for, even if another was chosen meanwhile.
    const QString code = m_cubit && m_cubit->state().currentAvatar
                             ? m_cubit->state().currentAvatar->avatarCode.value_or(QString())
                             : QString();
    const QSize size = dating_screen::pageSize();
    auto *form = new DatingInformationScreen(code);
    const std::optional<bool> saved = co_await PlatformUtils::showPageByPlatform<bool>(form, size.width(), size.height(), PageDialogForm::page);
    // self comes first, as the content may be gone when the page closes and m_cubit is read
    // through it. No result, or false, fetches nothing.
    if (self && self->m_cubit && saved && *saved)
        self->m_cubit->fetchAvatarStatus(code);
}

void DatingScreenContent::openMatch()
{
    // With no current avatar this stays empty, and the match screen is opened with empty strings.
    UserAvatarBriefResponse avatar;
    if (m_cubit && m_cubit->state().currentAvatar)
        avatar = *m_cubit->state().currentAvatar;
    const QSize size = dating_screen::pageSize();
    // No holder is passed, so the match screen builds one of its own and shares no state with this
    // one.
    PlatformUtils::showPage(new DatingMatchScreen(avatar.avatarCode.value_or(QString()), avatar.avatarUrl.value_or(QString()),
                                                  avatar.name.value_or(QString())),
                            size.width(), size.height(), true, PageDialogForm::page);
}

DatingScreen::DatingScreen(QWidget *parent, DatingCubit *cubit, std::shared_ptr<AuthCubit> auth)
    : QWidget(parent), m_cubit(cubit), m_scroll(new QScrollArea(this))
{
    if (!m_cubit) {
        ServiceLocator &locator = serviceLocator();
        m_cubit = new DatingCubit(locator.makeOr<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>(),
                                  locator.makeOr<DatingRepository, DatingRepositoryImpl>());
    }
    // The screen becomes the owner, and the content is given the same holder but only watches it.
    m_cubit->setParent(this);
    // The content tests this pointer, so a locator without a login leaves it simply not following
    // one.
    if (!auth)
        auth = serviceLocator().find<AuthCubit>();
    m_content = new DatingScreenContent(m_cubit, std::move(auth));
    m_scroll->setWidget(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Comes after setWidget for the same reason as in the avatar row.
    m_content->setAutoFillBackground(false);
    useThinScrollBars(m_scroll);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    // The loads start once the content is connected, so a change they raise at once is drawn too.
    m_cubit->loadUserAvatars();
    m_cubit->loadPlazaList();
}

DatingScreen::~DatingScreen()
{
    // The guarded pointer is null if the holder was deleted earlier; otherwise it is still alive
    // here, since children go after this body.
    if (m_cubit)
        m_cubit->close();
}

}  // namespace app
