/*
 * Shows the folder list of one avatar and the form that creates a folder. The list page owns its
 * cubit only while the user is signed in: auth changes create or drop it, and each state it emits
 * rebuilds the whole column of cards. Tapping the last card opens the creation form and waits for
 * its answer; a true answer reloads the list. The form sends the trimmed name to its cubit, swaps
 * its button for a spinner while the request runs, and closes itself with true on success.
 */
#include "app/presentation/resource_folders/resource_folder_pages.h"
#include "app/routes/snack_page.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/data/repositories/folder_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/avatar_home/home_navigation.h"
#include "app/presentation/avatar_home/home_repository.h"
#include "app/presentation/avatar_home/home_widgets.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace app {

namespace {

QString folderPageTitle() { return QStringLiteral("资源配置"); }

// Lays the card out from the box's left edge and vertical centre. In a box of 343 by 80 at the
// origin the icon fills x 16 to 64 and y 16 to 64, the text starts at x 76 and is 251 wide, the
// title takes y 20 to 40 and the subtitle y 42 to 60.
void paintFolderCard(QPainter &p, const QRectF &box, bool hover, const QString &title, const QString &subtitle, const QString &picture)
{
    QPainterPath path;
    path.addRoundedRect(box, 24, 24);
    p.fillPath(path, hover ? QColor(0xFA, 0xFB, 0xFD) : QColor(Qt::white));
    const QRectF icon(box.left() + 16, box.center().y() - 24, 48, 48);
    ui::KitIcons::paint(p, icon, picture);
    const qreal x = icon.right() + 12;
    const qreal w = box.right() - 16 - x;
    drawElided(p, QRectF(x, box.center().y() - 20, w, 20), title, ui::AppFonts::font(13, 500), QColor::fromRgba(ui::palette::titleText));
    drawElided(p, QRectF(x, box.center().y() + 2, w, 18), subtitle, ui::AppFonts::font(12), QColor::fromRgba(ui::palette::symbolGrey));
}

// "我创建的" with the inert "知识广场" at its right end.
QWidget *createdHeader()
{
    auto *row = new QWidget;
    row->setFixedHeight(21);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(frameLabel(QStringLiteral("我创建的"), 14, 500, ui::palette::titleText));
    line->addStretch(1);
    line->addWidget(new ui::IconView(QStringLiteral("assets/images/resource/resource_knowledge_icon.png"), 16));
    line->addWidget(frameLabel(QStringLiteral("知识广场"), 12, 400, ui::palette::textGrey));
    return row;
}

QWidget *sectionHeader(const QString &text)
{
    QLabel *label = frameLabel(text, 14, 500, ui::palette::titleText);
    label->setFixedHeight(21);
    return label;
}

// A missing number becomes an empty route parameter, which stays distinct from the "0" that the
// system folder uses as its id.
QString numberText(const std::optional<qint64> &n) { return n ? QString::number(*n) : QString(); }

// Takes its arguments by value because the coroutine outlives the call that starts it.
QCoro::Task<> reloadWhenCreated(QPointer<MyResourceView> view, QString location)
{
    const std::optional<QVariant> answer = co_await HomeNavigation::current().pushForResult(location);
    // While the other page was open this view may have been destroyed, or a sign-out may have
    // dropped its cubit, so both are checked after the await. Leaving without creating anything
    // gives no true answer and costs no reload.
    if (view && view->cubit() && answeredTrue(answer))
        view->cubit()->loadResources();
}

}  // namespace

// Builds both faces of the page first, then subscribes to auth, and starts a load only if the user
// is already signed in. The widgets must exist before the first render, which switches between
// them and fills the column.
MyResourceView::MyResourceView(std::optional<QString> avatarCode, AuthCubit *auth, Maker maker, QWidget *parent)
    : QWidget(parent), m_code(std::move(avatarCode)), m_auth(auth), m_maker(std::move(maker))
{
    setObjectName(QStringLiteral("MyResourceView"));
    if (!m_auth && serviceLocator().isRegistered<AuthCubit>())
        m_auth = serviceLocator().get<AuthCubit>().get();
    if (!m_maker) {
        // Reads m_auth and m_code when it is called, not here, so the same maker serves each later
        // sign-in. A maker passed in replaces it entirely.
        m_maker = [this] {
            return std::make_unique<MyResourceCubit>(homeRepository<FolderRepository, FolderRepositoryImpl>(),
                                                     m_auth.data(), m_code);
        };
    }
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::CustomNavigationBar({.title = folderPageTitle(), .backButtonType = ui::BackButtonType::circle}));
    auto *body = new QWidget;
    // Holds two pages, the signed-out notice and the pull-to-refresh list; render picks one by
    // whether a cubit exists.
    m_stack = new QStackedLayout(body);
    m_unauthenticated = new ui::UnauthenticatedView(QStringLiteral("登录后查看您的资源"),
                                                    QStringLiteral("assets/images/resource/resource_folder_outline.png"));
    m_stack->addWidget(m_unauthenticated);

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("folderList"));
    m_column = new QVBoxLayout(m_list);
    m_column->setContentsMargins(16, 8, 16, 24);
    m_column->setSpacing(12);
    QScrollArea *scroll = account::scrollColumn(m_list);
    m_pull = new ui::PullToRefreshWidget(scroll, {.onRefresh = [this]() -> QCoro::Task<> {
                                                      // The indicator ends at once; the page follows the load.
                                                      if (m_cubit)
                                                          m_cubit->loadResources();
                                                      co_return;
                                                  },
                                                  .onLoading = []() -> QCoro::Task<> { co_return; },
                                                  .enablePullUp = true});
    m_content = m_pull;
    m_stack->addWidget(m_content);
    column->addWidget(body, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), QColor::fromRgba(ui::palette::pageBackgroundLight)));

    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &MyResourceView::followAuth);
    // Records the starting status so that followAuth reacts only to a change from it and does not
    // load a second time.
    m_wasSignedIn = m_auth && m_auth->state().status == AuthStatus::authenticated;
    if (m_wasSignedIn) {
        m_cubit = m_maker();
        // Connected before the load starts, so the loading state it emits first already reaches
        // render.
        connect(m_cubit.get(), &StateHolder::changed, this, &MyResourceView::render);
        m_cubit->loadResources();
    }
    // Needed when signed out, since there is then no cubit whose state would trigger the first
    // render.
    render();
}

MyResourceView::~MyResourceView()
{
    // Closed before the members are released, the same order followAuth uses on sign-out.
    if (m_cubit)
        m_cubit->close();
}

bool MyResourceView::showsUnauthenticated() const { return m_stack->currentWidget() == m_unauthenticated; }

QStringList MyResourceView::cardTitles() const { return m_titles; }

// Acts only when the user crosses between signed in and not signed in. Other auth changes, such as
// new user info during a session, return early and leave the list untouched.
void MyResourceView::followAuth()
{
    const bool now = m_auth && m_auth->state().status == AuthStatus::authenticated;
    if (now == m_wasSignedIn)
        return;
    m_wasSignedIn = now;
    if (now) {
        if (!m_cubit) {
            m_cubit = m_maker();
            connect(m_cubit.get(), &StateHolder::changed, this, &MyResourceView::render);
        }
        m_cubit->loadResources();
    } else if (m_cubit) {
        // Dropping the cubit discards its folders with it, so the next sign-in starts from an
        // empty state and never shows the previous user's list.
        m_cubit->close();
        m_cubit.reset();
    }
    // Without a cubit no state change will follow, so the switch to the signed-out notice has to
    // be made here.
    render();
}

// Appends one card to the column, so the order of calls is the order on screen. The painter
// captures its texts by value because it runs long after this call returns. m_cards and m_titles
// grow together and keep matching indexes.
void MyResourceView::addCard(const QString &title, const QString &subtitle, const QString &picture, std::function<void()> onTap)
{
    auto *card = new PaintedTap(
        title,
        [title, subtitle, picture](QPainter &p, const QRectF &box, bool hover) { paintFolderCard(p, box, hover, title, subtitle, picture); },
        24, m_list);
    card->setFixedHeight(80);
    connect(card, &PaintedTap::clicked, this, std::move(onTap));
    m_column->addWidget(card);
    m_cards.append(card);
    m_titles.append(title);
}

// Rebuilds the column from the cubit's current state. There are three outcomes: the signed-out
// notice without a cubit, a header with a loading, error or empty view when there is no data to
// show, and otherwise the full set of cards.
void MyResourceView::render()
{
    if (!m_cubit) {
        m_stack->setCurrentWidget(m_unauthenticated);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    // The list is short (one answer, no pages): it is built again on each state.
    const ui::KeyboardStaysThroughRebuild keyboard(m_list);
    // These refer to widgets of the previous build, so they are reset before those widgets are
    // removed.
    m_cards.clear();
    m_titles.clear();
    m_stateView = nullptr;
    // takeAt hands over the layout item, which must be deleted here, and returns null once the
    // column is empty. Widgets are hidden at once but deleted later, because this can run inside a
    // handler of one of them: retry starts a load, whose loading state comes straight back to
    // render. Stretches have no widget, so only their item is deleted.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const MyResourceState &s = m_cubit->state();
    const auto push = [](const QString &location) { HomeNavigation::current().push(location); };
    // Reached before the first answer and after any error, even if folders from an earlier load
    // are still in the state. An empty but successful answer does not come here, because the
    // system folder is set by then.
    if (!s.hasData()) {
        m_column->addWidget(createdHeader());
        m_stateView = new ui::StateHandlerWidget(m_list);
        m_stateView->setAuthCubit(m_auth.data());
        // The retry handler holds a guarded pointer, since a sign-out can destroy the cubit while
        // this view still waits for its deferred deletion.
        QPointer<MyResourceCubit> cubit = m_cubit.get();
        m_stateView->setConfig({.isLoading = s.isLoading,
                                .errorMessage = s.error,
                                .isEmpty = s.isInitial(),
                                .emptyText = QStringLiteral("暂无资源"),
                                .onRetry = [cubit] {
                                    if (cubit)
                                        cubit->loadResources();
                                }});
        m_stateView->setMinimumHeight(360);
        m_column->addWidget(m_stateView, 1);
        return;
    }
    m_column->addWidget(sectionHeader(QStringLiteral("知识库")));
    // One card with a fixed title stands for the voice folders and opens the first of them; the
    // folder's own name travels only in the route.
    if (!s.voiceFolders.isEmpty()) {
        // Copied because the tap comes later, when the state this list belongs to may have been
        // replaced.
        const FolderRespVO f = s.voiceFolders.first();
        addCard(QStringLiteral("AI录音纪要"), QStringLiteral("会议录音总结"), QStringLiteral("assets/images/resource/resource_voice_fold_icon.png"),
                [push, f] {
                    push(routeLocation(QStringLiteral("/edit_voice_resource"), {{QStringLiteral("resourceId"), numberText(f.id)},
                                                                                {QStringLiteral("name"), f.name.value_or(QString())},
                                                                                {QStringLiteral("parentId"), numberText(f.id)},
                                                                                {QStringLiteral("userId"), numberText(f.userId)}}));
                });
    }
    // The id is written as "0" to match the folder the cubit builds; only the user id varies
    // between users.
    if (s.systemFolder) {
        const FolderRespVO f = *s.systemFolder;
        addCard(QStringLiteral("系统文件夹"), QStringLiteral("个人资源"), QStringLiteral("assets/images/resource/resource_system_fold_icon.png"),
                [push, f] {
                    push(routeLocation(QStringLiteral("/edit_resource"), {{QStringLiteral("resourceId"), QStringLiteral("0")},
                                                                          {QStringLiteral("name"), QStringLiteral("系统文件夹")},
                                                                          {QStringLiteral("parentId"), QStringLiteral("0")},
                                                                          {QStringLiteral("userId"), numberText(f.userId)},
                                                                          {QStringLiteral("avatarCode"), QString()}}));
                });
    }
    m_column->addWidget(createdHeader());
    for (const FolderRespVO &f : s.folders) {
        // Missing counts are shown as 0. A folder with 3 files and 1200 words reads "文件数: 3, 字数:
        // 1200".
        const QString subtitle = QStringLiteral("文件数: ") + QString::number(f.subFileCount.value_or(0)) + QStringLiteral(", 字数: ")
                                 + QString::number(f.totalWordCount.value_or(0));
        addCard(f.name.value_or(QStringLiteral("未知文件夹")), subtitle, QStringLiteral("assets/images/resource/resource_system_fold_icon.png"),
                [push, f] {
                    push(routeLocation(QStringLiteral("/edit_resource"), {{QStringLiteral("resourceId"), numberText(f.id)},
                                                                          {QStringLiteral("name"), f.name.value_or(QString())},
                                                                          {QStringLiteral("parentId"), numberText(f.id)},
                                                                          {QStringLiteral("userId"), numberText(f.userId)},
                                                                          {QStringLiteral("avatarCode"), f.avatarCode.value_or(QString())}}));
                });
    }
    // Added last whenever there is data, so a user without folders still sees the system folder
    // and this card.
    addCard(QStringLiteral("创建资源"), QStringLiteral("我的资源介绍"), QStringLiteral("assets/images/resource/resource_add_fold_icon.png"),
            [this] { createFolder(); });
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    m_column->addStretch(1);
}

void MyResourceView::createFolder()
{
    // The returned task is dropped on purpose: the coroutine keeps running by itself and reloads
    // through the guarded pointer.
    reloadWhenCreated(QPointer<MyResourceView>(this),
                      routeLocation(QStringLiteral("/create_resource"), {{QStringLiteral("avatarCode"), m_code.value_or(QString())}}));
}

// Folder creation.

namespace {

// A white rounded box for one form row. The style is tied to the object name so it does not spread
// to the labels and fields inside, and WA_StyledBackground makes a bare QWidget paint it.
QWidget *whitePanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("createPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#createPanel { background: white; border-radius: 12px; }"));
    return panel;
}

// Removes the field's own frame and fill, so the white panel behind shows through.
QString plainFieldStyle() { return QStringLiteral("border: none; background: transparent; font-size: 14px;"); }

// Tries the dialog holding the page first, handing the value to whoever opened it. Only when there
// is no such dialog does the root router pop, and without a router nothing happens.
void closeCreatePage(QWidget *page, const QVariant &value)
{
    if (PageDialog::pop(page, value))
        return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

}  // namespace

// Builds the bar and the three panels, then wires the field and the cubit to render and submit.
// The cubit may be null: the form still appears, but submit does nothing.
CreateResourceScreen::CreateResourceScreen(CreateResourceCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    setObjectName(QStringLiteral("CreateResourceScreen"));
    // Without this the window colour set in the palette below would not be painted.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(ui::palette::webPageBackground));
    setPalette(pal);

    // A fixed 56-wide slot holds both the 52-wide button and the spinner. render shows one of them
    // at a time, and the slot keeps its width, so the bar does not shift when they swap.
    auto *slot = new QWidget;
    slot->setFixedWidth(56);
    auto *slotRow = new QHBoxLayout(slot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    auto *create = new FrameButton(QStringLiteral("创建"), {.fill = Qt::transparent,
                                                           .text = QColor::fromRgba(ui::palette::primary),
                                                           .radius = 8,
                                                           .fontSize = 15,
                                                           .weight = 500});
    create->setObjectName(QStringLiteral("createButton"));
    create->setFixedSize(52, 32);
    m_create = create;
    m_spinner = new ui::CircularProgress(16, 2);
    slotRow->addStretch(1);
    slotRow->addWidget(create);
    slotRow->addWidget(m_spinner);
    connect(create, &QPushButton::clicked, this, &CreateResourceScreen::submit);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("创建资源"),
                                                   .rightView = slot,
                                                   .backButtonType = ui::BackButtonType::circle}));
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 12, 16, 24);
    bodyColumn->setSpacing(12);

    QWidget *namePanel = whitePanel(body);
    auto *nameRow = new QHBoxLayout(namePanel);
    nameRow->setContentsMargins(16, 12, 16, 12);
    nameRow->addWidget(frameLabel(QStringLiteral("名称"), 14, 500, ui::palette::titleText));
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("输入资源名称"));
    m_name->setAccessibleName(QStringLiteral("名称"));
    m_name->setStyleSheet(plainFieldStyle());
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameRow->addWidget(m_name, 1);
    bodyColumn->addWidget(namePanel);

    QWidget *coverPanel = whitePanel(body);
    auto *coverRow = new QHBoxLayout(coverPanel);
    coverRow->setContentsMargins(16, 10, 16, 10);
    coverRow->addWidget(frameLabel(QStringLiteral("封面"), 14, 500, ui::palette::titleText));
    coverRow->addStretch(1);
    coverRow->addWidget(new ui::IconView(QStringLiteral("assets/images/resource/resource_folder_icon.png"), 36));
    coverRow->addWidget(new ui::IconView(QStringLiteral("assets/images/resource/resource_arrow_icon.png"), 16));
    bodyColumn->addWidget(coverPanel);

    QWidget *descriptionPanel = whitePanel(body);
    descriptionPanel->setFixedHeight(217);
    auto *descriptionColumn = new QVBoxLayout(descriptionPanel);
    descriptionColumn->setContentsMargins(16, 12, 16, 12);
    descriptionColumn->addWidget(frameLabel(QStringLiteral("描述"), 14, 500, ui::palette::titleText));
    m_description = new QPlainTextEdit;
    m_description->setPlaceholderText(QStringLiteral("为资源添加描述"));
    m_description->setAccessibleName(QStringLiteral("描述"));
    m_description->setStyleSheet(plainFieldStyle());
    // Tab moves on to the next widget instead of typing a tab character, which keeps the form
    // usable from the keyboard.
    m_description->setTabChangesFocus(true);
    descriptionColumn->addWidget(m_description, 1);
    bodyColumn->addWidget(descriptionPanel);
    bodyColumn->addStretch(1);
    column->addWidget(account::scrollColumn(body), 1);

    // Each edit re-evaluates whether the create button is enabled.
    connect(m_name, &QLineEdit::textChanged, this, &CreateResourceScreen::render);
    // Return bypasses the button and its disabled state, so submit repeats the checks itself.
    connect(m_name, &QLineEdit::returnPressed, this, &CreateResourceScreen::submit);
    if (m_cubit) {
        connect(m_cubit, &StateHolder::changed, this, [this] {
            if (!m_cubit)
                return;
            const CreateResourceState &s = m_cubit->state();
            // m_closed lets only the first success close the page; a repeated signal would
            // otherwise pop whatever page lies beneath.
            if (std::holds_alternative<CreateResourceSuccess>(s) && !m_closed) {
                m_closed = true;
                // The page closes before the message is shown, so the success notice lands on the
                // page that is then current. An error keeps the form open with its text and shows
                // the message here.
                closeCreatePage(this, true);
                ui::SnackBar::showIn(currentSnackBarPage(), ui::plainSnack(QStringLiteral("资源创建成功"), std::chrono::seconds(4)));
            } else if (const auto *error = std::get_if<CreateResourceError>(&s)) {
                ui::SnackBar::showIn(this, ui::plainSnack(error->message));
            }
            render();
        });
    }
    setTabOrder(m_name, m_description);
    // Sets the starting look: no spinner, and a disabled create button because the name is still
    // empty.
    render();
}

QWidget *CreateResourceScreen::spinner() const { return m_spinner; }

// Derives the button and spinner from the cubit's state and the name field, so it can be called at
// any time after construction. Loading decides which of the two is visible; the name decides
// whether the button is enabled, and a name of only spaces counts as empty.
void CreateResourceScreen::render()
{
    const bool loading = m_cubit && std::holds_alternative<CreateResourceLoading>(m_cubit->state());
    m_create->setVisible(!loading);
    m_spinner->setVisible(loading);
    m_create->setEnabled(!m_name->text().trimmed().isEmpty());
    // The cast holds because the constructor stores a FrameButton in m_create.
    auto *button = static_cast<FrameButton *>(m_create);
    FrameButton::Look look = button->look();
    // Read after setEnabled above, so the text colour follows the new enabled state and not the
    // previous one.
    look.text = QColor::fromRgba(m_create->isEnabled() ? ui::palette::primary : ui::palette::faintText);
    button->setLook(look);
}

// Shared by the button and the Return key. It ignores an empty name and a press during loading, so
// one request runs at a time; after an error the state is no longer loading and the user can try
// again.
void CreateResourceScreen::submit()
{
    const QString name = m_name->text().trimmed();
    if (!m_cubit || name.isEmpty() || std::holds_alternative<CreateResourceLoading>(m_cubit->state()))
        return;
    // The task is not awaited: the result comes back through the cubit's changed signal.
    m_cubit->createResource(name);
}

}  // namespace app
