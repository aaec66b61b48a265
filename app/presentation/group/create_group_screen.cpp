/*
 * Builds the create-group form and ties it to its cubit in both directions. Edits in the two text
 * fields go straight to the cubit, and each state change comes back through render(), which sets
 * the submit button and the member tiles. Members come from a picker page that addMembers() opens
 * and waits for. The text fields are never written from the state, so typing cannot loop back into
 * them. CreateGroupScreen owns the cubit and wraps the content for use as a page.
 */
#include "app/presentation/group/create_group_screen.h"

#include "app/core/config/app_settings.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/login/login_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/tab_order.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

constexpr int kMemberTile = 36;

// A card's title with the red mark of a required field.
QLabel *cardTitle(const QString &text, bool required)
{
    QLabel *label = frameLabel(QString(), 15, 500, ui::palette::onSurface);
    label->setTextFormat(Qt::RichText);
    // The label is rich text, so the title is escaped first; a "<" in it would otherwise be read
    // as markup.
    label->setText(text.toHtmlEscaped() + (required ? QStringLiteral(" <span style=\"color:#F5222D\">*</span>") : QString()));
    return label;
}

// The layout makes the card the parent of the body. Only for a text field do presses on the card's
// empty area lead to the body; the member tiles handle their own clicks.
GroupCard *formCard(const QString &title, bool required, QWidget *body)
{
    auto *card = new GroupCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    column->addWidget(cardTitle(title, required));
    column->addWidget(body);
    if (qobject_cast<QLineEdit *>(body) || qobject_cast<QPlainTextEdit *>(body))
        ui::pressesReachField(card, body);
    return card;
}

}  // namespace

QString CreateGroupContent::rulesUrl() { return AppSettings::current().webHost + QStringLiteral("/group-rules"); }

CreateGroupContent::CreateGroupContent(CreateGroupCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_name(new QLineEdit), m_description(new QPlainTextEdit),
      m_tiles(new TileWrap(kMemberTile, 12)), m_submit(new PillButton(QStringLiteral("立即创建"))),
      m_rules(new TextLink(QStringLiteral("《群组公约》"), QColor::fromRgba(ui::palette::primary), 12))
{
    setObjectName(QStringLiteral("createGroupContent"));
    const QFont fieldFont = ui::AppFonts::font(14);
    m_name->setFrame(false);
    m_name->setFont(fieldFont);
    m_name->setPlaceholderText(QStringLiteral("请输入群名称"));
    m_name->setAccessibleName(QStringLiteral("群名称"));
    m_name->setFixedHeight(32);
    useHintColour(m_name);
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setFont(fieldFont);
    m_description->setPlaceholderText(QStringLiteral("简单说说你想在群内讨论的话题..."));
    m_description->setAccessibleName(QStringLiteral("群介绍"));
    // Tab moves on to the next control instead of typing a tab character, so keyboard users are
    // not held in the field.
    m_description->setTabChangesFocus(true);
    m_description->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    useThinScrollBars(m_description);
    m_description->document()->setDocumentMargin(2);
    // Room for three lines, rounded up, plus 8 that includes the document margin of 2 above and
    // below. With a line spacing of 19.6 this is ceil(58.8) + 8 = 67.
    m_description->setFixedHeight(int(std::ceil(QFontMetricsF(fieldFont).lineSpacing() * 3)) + 8);
    useHintColour(m_description);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_cubit)
            m_cubit->updateGroupName(text);
    });
    // This signal carries no text, unlike the one of QLineEdit, so the handler reads the field
    // itself.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_cubit)
            m_cubit->updateGroupDescription(m_description->toPlainText());
    });

    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(16, 16, 16, 16);
    formColumn->setSpacing(12);
    formColumn->addWidget(formCard(QStringLiteral("群名称"), true, m_name));
    formColumn->addWidget(formCard(QStringLiteral("群介绍"), false, m_description));
    formColumn->addWidget(formCard(QStringLiteral("群成员"), true, m_tiles));
    formColumn->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    scroll->setWidget(form);
    fillBackground(form, ui::palette::pageBackgroundLight);
    // The form's controls are the stops; it follows the keyboard through them.
    scroll->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(scroll);

    m_submit->setFixedHeight(PillButton::kHeight);
    // The returned task is not awaited: a QCoro task starts at once and runs on by itself, and its
    // progress shows through the cubit's state.
    connect(m_submit, &PillButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->createGroup();
    });
    connect(m_rules, &TextLink::clicked, this, [] {
        // Without a root router the link does nothing.
        if (AppRouter *router = AppRouter::root())
            router->push(routeLocation(QStringLiteral("/custom_webview"),
                                       {{QStringLiteral("title"), QStringLiteral("群组公约")},
                                        {QStringLiteral("url"), rulesUrl()}}));
    });
    auto *footer = new QWidget;
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(16, 8, 16, 24);
    footerColumn->setSpacing(10);
    footerColumn->addWidget(m_submit);
    auto *rulesRow = new QHBoxLayout;
    rulesRow->setSpacing(0);
    rulesRow->addStretch();
    rulesRow->addWidget(frameLabel(QStringLiteral("为了维护群内信息生态健康，请遵守"), 12, 400, ui::palette::symbolGrey));
    rulesRow->addWidget(m_rules);
    rulesRow->addStretch();
    footerColumn->addLayout(rulesRow);

    auto *bar = new ui::CustomNavigationBar({.title = QStringLiteral("创建群组")});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    // The form takes all the height left over, so the bar and the footer stay in place while it
    // scrolls.
    column->addWidget(scroll, 1);
    column->addWidget(footer);
    fillBackground(this, ui::palette::pageBackgroundLight);

    if (cubit)
        connect(cubit, &StateHolder::changed, this, [this] { render(); });
    // The signal reports only later changes, so the first state is drawn by hand. It disables the
    // submit button and builds the add tile.
    render();
}

// Runs on every state change, including each typed letter. Without a cubit it returns at once, so
// no member tiles and no add tile are built.
void CreateGroupContent::render()
{
    if (!m_cubit)
        return;
    const CreateGroupState &s = m_cubit->state();
    m_submit->setEnabled(s.canSubmit());
    // Tiles are rebuilt only when the member list differs from the one last shown; otherwise every
    // letter typed in the name would recreate all avatars.
    if (s.selectedMembers == m_shownMembers)
        return;
    m_shownMembers = s.selectedMembers;
    m_tiles->clearTiles();
    for (const QString &member : s.selectedMembers)
        m_tiles->addTile(new ui::CustomAvatarImage(member, kMemberTile));
    // Added after the avatars, so that it stays the last tile. A rebuild makes a new one and
    // connects it again.
    auto *add = new RoundTile(kMemberTile, QColor::fromRgba(ui::palette::pageBackgroundLight));
    add->setSymbol(QStringLiteral("group_add"), QColor::fromRgba(ui::palette::symbolGrey), 20);
    add->setToolTip(QStringLiteral("添加成员"));
    add->setAccessibleName(QStringLiteral("添加成员"));
    connect(add, &QAbstractButton::clicked, this, [this] { addMembers(); });
    m_tiles->addTile(add);
}

QCoro::Task<> CreateGroupContent::addMembers()
{
    // The form can be destroyed while the picker is open, so after the wait everything goes
    // through this guarded pointer and not through "this".
    QPointer<CreateGroupContent> self(this);
    QWidget *picker = buildRoutePage(QStringLiteral("/group/select_member"));
    if (!picker)
        co_return;
    const std::optional<QVariant> result = co_await PlatformUtils::showPage(picker, 400, 560);
    // Only a list of texts adds members; the picker's group id (or nothing) changes nothing.
    if (!self || !self->m_cubit || !result || result->typeId() != QMetaType::QStringList)
        co_return;
    // The cubit leaves out members already chosen; each one it adds publishes a state, which
    // redraws the tiles through render().
    self->m_cubit->addMembers(result->toStringList());
}

// The cubit must exist before the content that is given it; members are initialised in their
// declared order, so m_cubit has to stay declared before m_content.
CreateGroupScreen::CreateGroupScreen(QWidget *parent)
    : QWidget(parent), m_cubit(new CreateGroupCubit(this)), m_content(new CreateGroupContent(m_cubit))
{
    setObjectName(QStringLiteral("createGroupScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

// Closes the cubit before QObject's destructor deletes the children, so a submit still waiting
// publishes nothing into a form being torn down.
CreateGroupScreen::~CreateGroupScreen() { m_cubit->close(); }

}  // namespace app
