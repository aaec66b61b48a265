// The real window on a virtual display (see CMakeLists.txt), driven as a user drives it:
// clicks through the window system and keys sent to the window, both by xdotool. Focus
// between top-level windows only moves there: after a loading or progress dialog (a window
// of its own) the first click and keys still reach the window; while a modal dialog is
// open, a click on the window leaves the keyboard with the dialog; every way back closes the
// dialogs and menus; the README's walk-throughs sign in on the desktop and answer the
// first-run consent on the phone.
#include "app/core/auth/auth_cubit.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/text_limit.h"
#include "app/core/config/app_layout.h"
#include "app/di/service_locator.h"
#include "app/my_app.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/presentation/edit_avatar/avatar_upload_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_screen.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/group/group_info_edit_screen.h"
#include "app/presentation/group/select_member_screen.h"
#include "app/presentation/login/code_input_field.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/avatar_home/avatar_home_drawer.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/avatar_home/edit_avatar_base_screen.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/group_chat/group_chat_screen.h"
#include "app/presentation/invites/withdraw_dialogs.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/chat_page_cubit.h"
#include "app/presentation/chat/chat_page_parts.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/knowledge/resource_select_page.h"
#include "app/presentation/knowledge/resource_config_cubit.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/explore/desktop_follow_sidebar.h"
#include "app/presentation/explore/explore_avatar_search_screen.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/presentation/explore/avatar_grid.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_screen.h"
#include "app/presentation/message/message_screen.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_preview.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/filter_menu_widget.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "app/ui/kit/snack_bar.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"
#include "tests/keys/xdo_input.h"
#include "tests/support/focus_walk.h"
#include "tests/support/task_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace app;
using namespace app::edit_avatar;

namespace {

using keystest::click;
using keystest::clickThrough;
using keystest::clickWith;
using keystest::keys;
using keystest::onScreen;
using keystest::shown;
using keystest::type;
using keystest::windowOf;
using keystest::xdo;
using testing_support::describeWidget;

// The layers a way back closes, each opened by the mouse as a user opens it.
enum class Layer { settings, picker, pickerChips, termsDocument, attachMenu, phoneAttachMenu };

// Asks the picture chooser for pictures; what it gave once it has closed.
QCoro::Task<> pickPictures(std::shared_ptr<std::optional<QStringList>> picked)
{
    *picked = co_await ImagePickerBackend::current()->pickMultiImage(100, 0, 0);
}

// Each way of pasting into `field` with nothing on the clipboard leaves its text as it was;
// once something is copied, each pastes it. Returns what went wrong.
QStringList pasteInto(QPlainTextEdit *field)
{
    QStringList faults;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString held = field->toPlainText();
    const auto settle = [] { QTest::qWait(300); };
    const auto check = [&](const QString &way, const QString &expected) {
        if (!QTest::qWaitFor([&] { return field->toPlainText() == expected; }, 2000))
            faults << way + QStringLiteral(": \"") + field->toPlainText() + QStringLiteral("\"");
    };
    if (!click(field->viewport()) || !keys(field->window(), {QStringLiteral("End")}))
        return {QStringLiteral("no click")};
    settle();
    if (!QTest::qWaitFor([&] { return field->hasFocus() && !field->textCursor().hasSelection(); }, 2000))
        return {QStringLiteral("the field never took the keyboard")};
    // Nobody owns either clipboard once this process has let go of them (a click may have
    // selected a word).
    const auto empty = [&](QClipboard::Mode mode) {
        clipboard->clear(mode);
        return QTest::qWaitFor([&] { return !clipboard->mimeData(mode) || clipboard->mimeData(mode)->formats().isEmpty(); },
                               5000);
    };
    if (!empty(QClipboard::Clipboard) || (clipboard->supportsSelection() && !empty(QClipboard::Selection)))
        return {QStringLiteral("the clipboard never emptied")};
    for (const QString &key : {QStringLiteral("ctrl+v"), QStringLiteral("shift+Insert")}) {
        if (!keys(field->window(), {key}))
            faults << key + QStringLiteral(" not sent");
        settle();
        check(key + QStringLiteral(" with nothing"), held);
    }
    clickWith(field->viewport(), 2);
    settle();
    check(QStringLiteral("a middle click with nothing"), held);

    // The context menu offers no paste, and takes it back when the clipboard empties while
    // the menu is open.
    const auto menuPaste = [&]() -> QAction * {
        clickWith(field->viewport(), 3);
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 3000))
            return nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().section(u'\t', 0, 0) == QCoreApplication::translate("QWidgetTextControl", "&Paste"))
                return action;
        }
        return nullptr;
    };
    const auto closeMenu = [&] {
        if (QApplication::activePopupWidget())
            keys(field->window(), {QStringLiteral("Escape")});
        if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2000))
            faults << QStringLiteral("the menu stays open");
        settle();
    };
    if (QAction *paste = menuPaste(); !paste || paste->isEnabled())
        faults << QStringLiteral("the menu offers a paste of nothing");
    closeMenu();
    clipboard->setText(QStringLiteral("+menu"));
    QAction *paste = menuPaste();
    if (!paste || !paste->isEnabled())
        faults << QStringLiteral("the menu offers no paste of text");
    clipboard->clear(QClipboard::Clipboard);
    if (paste && !QTest::qWaitFor([&] { return !paste->isEnabled(); }, 2000))
        faults << QStringLiteral("the menu still offers a paste once the clipboard emptied");
    if (paste)
        paste->trigger();
    closeMenu();
    check(QStringLiteral("the menu's paste once the clipboard emptied"), held);

    // With something copied, each way pastes it.
    click(field->viewport());
    keys(field->window(), {QStringLiteral("End")});
    clipboard->setText(QStringLiteral("+v"));
    keys(field->window(), {QStringLiteral("ctrl+v")});
    check(QStringLiteral("ctrl+v with text"), held + QStringLiteral("+v"));
    keys(field->window(), {QStringLiteral("shift+Insert")});
    check(QStringLiteral("shift+Insert with text"), held + QStringLiteral("+v+v"));
    if (clipboard->supportsSelection()) {
        clipboard->setText(QStringLiteral("+m"), QClipboard::Selection);
        keys(field->window(), {QStringLiteral("ctrl+End")});
        clickWith(field->viewport(), 2);
        if (!QTest::qWaitFor([&] { return field->toPlainText().contains(QStringLiteral("+m")); }, 2000))
            faults << QStringLiteral("a middle click with a selection: \"") + field->toPlainText() + QStringLiteral("\"");
    }
    field->setPlainText(held);
    clipboard->clear(QClipboard::Clipboard);
    clipboard->clear(QClipboard::Selection);
    return faults;
}

// The shown suggested question with this text under `chat`, else null.
ChatPresetPill *suggestion(QWidget *chat, const QString &text)
{
    // The pill has no meta-object of its own: findChildren<ChatPresetPill *> would give every widget.
    for (QWidget *w : chat->findChildren<QWidget *>()) {
        auto *pill = dynamic_cast<ChatPresetPill *>(w);
        if (pill && pill->isVisible() && pill->text() == text)
            return pill;
    }
    return nullptr;
}

// The row of the conversation with `name` in a list of conversations, else -1.
int conversationRow(const ui::ConversationListView *rows, const QString &name)
{
    const auto *model = qobject_cast<const ui::ConversationListModel *>(rows->model());
    for (int row = 0; model && row < model->rowCount(); ++row) {
        if (model->at(row).avatarName == name)
            return row;
    }
    return -1;
}

}  // namespace

Q_DECLARE_METATYPE(Layer)

class WindowFocusTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<MyApp> window;
    QList<int> exits;

    MainPage *frame() const { return window->findChild<MainPage *>(); }

    void openWindow(AppLayout layout) { QVERIFY(keystest::reopenAppWindow(window, layout)); }

    // The settings dialog's entry named `name`, once shown.
    static FrameButton *settingsEntry(SettingPage *settings, const QString &name)
    {
        FrameButton *entry = nullptr;
        static_cast<void>(QTest::qWaitFor([&] {
            for (FrameButton *b : settings->entryButtons()) {
                if (b->text() == name && b->isVisible())
                    entry = b;
            }
            return entry != nullptr;
        }));
        return entry;
    }

    // A click on `control`, then the T it opens once shown; null when either failed.
    template <typename T>
    T *clickOpens(QWidget *control)
    {
        T *opened = nullptr;
        return click(control) && QTest::qWaitFor([&] { return (opened = shown<T>(window.get())); }) ? opened : nullptr;
    }

    // The chat's 📎 menu, opened by a click on 📎 in the chat shown.
    QWidget *openAttachMenu()
    {
        ChatPage *chat = nullptr;
        QWidget *attach = nullptr;
        if (!QTest::qWaitFor([&] {
                return (chat = shown<ChatPage>(window.get()))
                       && (attach = chat->findChild<QWidget *>(QStringLiteral("attachButton"))) && attach->isVisible();
            })
            || !click(attach))
            return nullptr;
        QWidget *menu = nullptr;
        return QTest::qWaitFor([&] { return (menu = window->findChild<QWidget *>(QStringLiteral("attachMenu"))) && menu->isVisible(); })
                   ? menu
                   : nullptr;
    }

    // Opens `layer` in a new window by clicks; what a way back takes away (null when it never
    // opened), with the keyboard in it.
    QWidget *openLayer(Layer layer)
    {
        if (layer == Layer::attachMenu) {
            openFirstConversation();
            return openAttachMenu();
        }
        if (layer == Layer::phoneAttachMenu) {
            if (!keystest::startPastTheConsent())
                return nullptr;
            openWindow(AppLayout::phone);
            if (!keystest::seeTodaysPoem(window.get()))
                return nullptr;
            auto *tabs = window->findChild<MainScreen *>();
            BottomAppBarView *bar = tabs->bottomBar();
            MessageView *messages = nullptr;
            if (!click(bar, bar->itemRect(2).center())
                || !QTest::qWaitFor([&] { return (messages = shown<MessageView>(window.get())) && messages->listView()->model()
                                                 && messages->listView()->model()->rowCount() > 0; }))
                return nullptr;
            ui::ConversationListView *rows = messages->listView();
            return click(rows->viewport(), rows->visualRect(rows->model()->index(0, 0)).center()) ? openAttachMenu() : nullptr;
        }
        openWindow(AppLayout::desktop);
        if (!QTest::qWaitFor([&] { return frame() && frame()->isVisible(); }))
            return nullptr;
        if (layer == Layer::picker || layer == Layer::pickerChips) {
            auto *picker = clickOpens<SelectMemberScreen>(frame()->searchBar()->addButton());
            if (!picker)
                return nullptr;
            if (layer == Layer::pickerChips) {
                // Tabbed to the domain chips, the ring moved off the chosen one: Left would move it.
                ui::FilterMenuWidget *chips = picker->content()->filter();
                if (!QTest::qWaitFor([&] { return chips->isVisible(); }))
                    return nullptr;
                for (int i = 0; i < 12 && QApplication::focusWidget() != chips; ++i) {
                    QWidget *from = QApplication::focusWidget();
                    if (!keys(window.get(), {QStringLiteral("Tab")}) || !QTest::qWaitFor([&] { return QApplication::focusWidget() != from; }))
                        return nullptr;
                }
                if (QApplication::focusWidget() != chips || !keys(window.get(), {QStringLiteral("Right")})
                    || !QTest::qWaitFor([&] { return chips->currentIndex() == 1; }))
                    return nullptr;
            }
            return PageDialog::of(picker);
        }
        auto *settings = clickOpens<SettingPage>(frame()->userWidget()->moreButton());
        if (!settings)
            return nullptr;
        if (layer == Layer::termsDocument) {
            // The page may make its entries anew as its data comes: the entry is found again.
            QWidget *row = nullptr;
            if (!QTest::qWaitFor([&] {
                    FrameButton *terms = settingsEntry(settings, QStringLiteral("条款协议"));
                    return terms && click(terms);
                })
                || !QTest::qWaitFor([&] {
                       row = settings->findChild<QWidget *>(QStringLiteral("termsRow"));
                       return row && row->isVisible();
                   })
                || !click(row))
                return nullptr;
            QWidget *document = nullptr;
            if (!QTest::qWaitFor([&] { return (document = settings->findChild<QWidget *>(QStringLiteral("termsDocument"))) && document->isVisible(); }))
                return nullptr;
        }
        return PageDialog::of(settings);
    }

    // The desktop window with its first conversation clicked open.
    void openFirstConversation() { QVERIFY(openChat(AppLayout::desktop)); }

    // The first conversation, clicked open as a user opens it: on the desktop from the side
    // bar, on the phone from "消息". Null when it never showed.
    ChatPage *openChat(AppLayout layout)
    {
        const bool phone = layout == AppLayout::phone;
        if ((phone && !keystest::startPastTheConsent()) || !keystest::reopenAppWindow(window, layout)
            || (phone && !keystest::seeTodaysPoem(window.get())))
            return nullptr;
        ui::ConversationListView *rows = nullptr;
        if (phone) {
            BottomAppBarView *bar = window->findChild<MainScreen *>()->bottomBar();
            MessageView *messages = nullptr;
            if (!click(bar, bar->itemRect(2).center())
                || !QTest::qWaitFor([&] { return (messages = shown<MessageView>(window.get())) != nullptr; }))
                return nullptr;
            rows = messages->listView();
        } else {
            if (!QTest::qWaitFor([&] { return frame() && frame()->isVisible(); }))
                return nullptr;
            rows = frame()->conversationBar()->listView();
        }
        ChatPage *chat = nullptr;
        if (!QTest::qWaitFor([&] { return rows->model() && rows->model()->rowCount() > 0; })
            || !click(rows->viewport(), rows->visualRect(rows->model()->index(0, 0)).center())
            || !QTest::qWaitFor([&] { return (chat = shown<ChatPage>(window.get())) != nullptr; }))
            return nullptr;
        return chat;
    }

    // The phone window, past today's poem, on the chat with `name` opened from "消息" by clicks.
    void openPhoneChat(const QString &name)
    {
        QVERIFY(keystest::startPastTheConsent());
        openWindow(AppLayout::phone);
        QVERIFY(keystest::seeTodaysPoem(window.get()));
        BottomAppBarView *bar = window->findChild<MainScreen *>()->bottomBar();
        QVERIFY(click(bar, bar->itemRect(2).center()));
        MessageView *messages = nullptr;
        QTRY_VERIFY((messages = shown<MessageView>(window.get())));
        ui::ConversationListView *rows = messages->listView();
        int row = -1;
        QTRY_VERIFY((row = conversationRow(rows, name)) >= 0);
        QVERIFY(click(rows->viewport(), rows->visualRect(rows->model()->index(row, 0)).center()));
    }

    // The chat's input holds the keyboard, once `sent` has gone from the suggestions, and what
    // the window system types next lands there.
    void expectTheNextQuestionInTheInput(ChatPage *chat, const QString &sent)
    {
        QPlainTextEdit *field = chat->findChild<QPlainTextEdit *>(QStringLiteral("inputField"));
        QVERIFY(field);
        QTRY_VERIFY(!suggestion(chat, sent));
        QTRY_VERIFY2(field->hasFocus(), qPrintable(QApplication::focusWidget()
                                                       ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                                             + u' ' + QApplication::focusWidget()->accessibleName()
                                                       : QStringLiteral("nothing")));
        QVERIFY(type(window.get(), QStringLiteral("next")));
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("next"));
        field->clear();
    }

    // The suggested question a test presses: 林老师's on the desktop, 阿澈's on the phone.
    static QString suggestedQuestion(bool phone)
    {
        return phone ? QStringLiteral("给我讲个故事") : QStringLiteral("你能做什么？");
    }

    // The chat of suggestedQuestion, clicked open and showing it; null when it never did.
    ChatPage *openSuggestingChat(bool phone)
    {
        ChatPage *chat = nullptr;
        const QString question = suggestedQuestion(phone);
        if (phone) {
            openPhoneChat(QStringLiteral("阿澈"));
            if (QTest::currentTestFailed())
                return nullptr;
            // The history comes on its own request too, later on a busy machine.
            return QTest::qWaitFor([&] {
                       return (chat = shown<ChatPage>(window.get())) && !chat->chatCubit()->state().messages.isEmpty()
                              && suggestion(chat, question);
                   })
                       ? chat
                       : nullptr;
        }
        if (!keystest::reopenAppWindow(window, AppLayout::desktop) || !QTest::qWaitFor([&] { return frame() && frame()->isVisible(); }))
            return nullptr;
        ui::ConversationListView *rows = frame()->conversationBar()->listView();
        int row = -1;
        if (!QTest::qWaitFor([&] { return (row = conversationRow(rows, QStringLiteral("林老师"))) >= 0; })
            || !click(rows->viewport(), rows->visualRect(rows->model()->index(row, 0)).center()))
            return nullptr;
        // The suggestions come on their own request: 林老师's history and greeting, loading
        // beside them, push them down, so a click aimed before those arrive misses them.
        return QTest::qWaitFor([&] {
                   return (chat = shown<ChatPage>(window.get())) && chat->pageCubit()->state().avatarDetail
                          && !chat->chatCubit()->state().messages.isEmpty() && suggestion(chat, question);
               })
                   ? chat
                   : nullptr;
    }

    // Whether `chat`'s list comes to rest at its end (what loads beside the answer pushes the
    // rows up meanwhile), with `w` whole in its view.
    static bool restsWithInView(ChatPage *chat, const QWidget *w)
    {
        MessageListView *list = chat->listView();
        int heldFor = 0;
        std::pair<int, int> last{-1, -1};
        return QTest::qWaitFor([&] {
            const std::pair<int, int> now{list->offset(), list->maxOffset()};
            const QRect r(w->mapTo(list->viewport(), QPoint(0, 0)), w->size());
            heldFor = now == last && !list->isAutoScrolling() && now.first == now.second && list->viewport()->rect().contains(r)
                          ? heldFor + 1
                          : 0;
            last = now;
            return heldFor >= 5;
        }, 10000);
    }

    // The phone 发现's 精选分身 grid with its cards, opened by clicks; null when it never showed.
    AvatarGridView *openFeaturedGrid()
    {
        if (!keystest::startPastTheConsent() || !keystest::reopenAppWindow(window, AppLayout::phone)
            || !keystest::seeTodaysPoem(window.get()))
            return nullptr;
        BottomAppBarView *bar = window->findChild<MainScreen *>()->bottomBar();
        ExploreScreen *explore = nullptr;
        QWidget *tab = nullptr;
        if (!click(bar, bar->itemRect(1).center()) || !QTest::qWaitFor([&] {
                return (explore = shown<ExploreScreen>(window.get())) && explore->content()->tabBar()
                       && (tab = explore->content()->tabBar()->tab(1)) && tab->isVisible();
            })
            || !click(tab))
            return nullptr;
        ExploreFeaturedTab *featured = nullptr;
        return QTest::qWaitFor([&] {
                   featured = qobject_cast<ExploreFeaturedTab *>(explore->content()->currentPage());
                   return featured && featured->grid()->isVisible() && featured->grid()->count() > 6
                          && featured->grid()->cardAt(0);
               })
                   ? featured->grid()
                   : nullptr;
    }

    // The desktop's 分身世界 on its first tab's grid, opened by a click; null when it never showed.
    AvatarGridView *openWorldGrid()
    {
        if (!keystest::reopenAppWindow(window, AppLayout::desktop) || !QTest::qWaitFor([&] { return frame() && frame()->isVisible(); })
            || !click(frame()->worldButton()))
            return nullptr;
        AvatarWorldPage *world = nullptr;
        return QTest::qWaitFor([&] {
                   return (world = shown<AvatarWorldPage>(window.get())) && world->grid(0) && world->grid(0)->isVisible()
                          && world->grid(0)->count() > 6 && world->grid(0)->cardAt(0);
               })
                   ? world->grid(0)
                   : nullptr;
    }

    // Whether the user sees `w` whole in its window (`slack` pixels aside): no scroll area or
    // other ancestor clips it away, and nothing lies over its middle.
    static bool seenWhole(const QWidget *w, int slack)
    {
        const QWidget *window = w->window();
        QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        for (const QWidget *a = w->parentWidget(); a && a != window; a = a->parentWidget())
            r &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
        const QWidget *hit = window->childAt(QRect(w->mapTo(window, QPoint(0, 0)), w->size()).center());
        return r.width() >= w->width() - slack && r.height() >= w->height() - slack && hit
               && (hit == w || w->isAncestorOf(hit));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        ui::PrivacyPolicyDialog::hooks().initializeApp = nullptr;
        ui::PrivacyPolicyDialog::hooks().exitProcess = [this](int code) { exits << code; };
    }

    void cleanupTestCase() { keystest::closeAppWindow(window); }

    // "+" → two members → "确定": the new group opens in the pane; the first click into its
    // input and the keys typed then land there.
    void aNewGroupTakesTheFirstClickAndKeys()
    {
        openWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
        QTRY_VERIFY(!frame()->conversationCubit()->state().conversations.isEmpty());
        const QString paneBefore = frame()->paneKey();
        QVERIFY(click(frame()->searchBar()->addButton()));
        SelectMemberScreen *picker = nullptr;
        QTRY_VERIFY((picker = shown<SelectMemberScreen>(window.get())));
        QTRY_VERIFY(picker->content()->model()->rowCount() >= 2);
        for (int row = 0; row < 2; ++row)
            picker->cubit()->toggleMember(picker->content()->model()->item(row));
        QTRY_VERIFY(picker->content()->confirmButton()->isEnabled());
        QVERIFY(click(picker->content()->confirmButton()));

        QTRY_VERIFY(frame()->paneKey() != paneBefore && !shown<SelectMemberScreen>(window.get()));
        QPlainTextEdit *input = nullptr;
        QTRY_VERIFY((input = shown<QPlainTextEdit>(frame()->paneWidget())));
        // The window has the window system's focus again, with the keyboard in the new
        // group's input, and its first click counts.
        QTRY_VERIFY(window->isActiveWindow());
        QTRY_VERIFY(input->hasFocus());
        QVERIFY(type(window.get(), QStringLiteral("hi")));
        QTRY_COMPARE(input->toPlainText(), QStringLiteral("hi"));
        QVERIFY(click(input));
        QVERIFY(type(window.get(), QStringLiteral(" there")));
        QTRY_COMPARE(input->toPlainText(), QStringLiteral("hi there"));
    }

    // With the picture chooser open over the window, a click on the window beside it leaves
    // the keyboard with the chooser: what is typed reaches its name field, and Esc closes it,
    // giving the window its keyboard back.
    void aClickBesideThePictureChooserLeavesItTheKeyboard()
    {
        openWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
        auto picked = std::make_shared<std::optional<QStringList>>();
        pickPictures(picked);
        QFileDialog *chooser = nullptr;
        QTRY_VERIFY((chooser = window->findChild<QFileDialog *>()) && chooser->isActiveWindow());
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);

        // A spot of the window the chooser does not cover.
        const QRect covered = chooser->frameGeometry();
        QPoint beside;
        for (const QPoint at : {QPoint(10, 10), QPoint(window->width() - 10, 10), QPoint(10, window->height() - 10)}) {
            if (!covered.contains(window->mapToGlobal(at))) {
                beside = at;
                break;
            }
        }
        QVERIFY(!beside.isNull());
        // The click makes the window active (Qt asks for it), at least for a moment.
        bool windowActivated = false;
        const QWindow *blocked = window->windowHandle();
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, chooser,
                         [&](QWindow *focus) { windowActivated = windowActivated || focus == blocked; });
        QVERIFY(xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), windowOf(window.get()),
                     QString::number(beside.x()), QString::number(beside.y()), QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY(windowActivated);
        QTRY_VERIFY(chooser->isActiveWindow());
        // Typed where the window system's keyboard is, as a user types.
        QVERIFY(xdo({QStringLiteral("type"), QStringLiteral("zqx")}));
        QTRY_COMPARE(name->text(), QStringLiteral("zqx"));
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(picked->has_value());
        QVERIFY(picked->value().isEmpty());
        QTRY_VERIFY(window->isActiveWindow());
    }

    // A paste with nothing on the clipboard (no owner, no formats) into each kind of
    // multi-line field, by each way of pasting: the program lives and the field keeps its
    // text; once something is copied, it pastes.
    void aPasteOfNothingKeepsTheField()
    {
        openFirstConversation();
        if (QTest::currentTestFailed())
            return;
        QPlainTextEdit *chat = nullptr;
        QTRY_VERIFY((chat = frame()->paneWidget() ? frame()->paneWidget()->findChild<QPlainTextEdit *>(
                                                        QStringLiteral("inputField"))
                                                  : nullptr)
                    && chat->isVisible());
        QVERIFY(click(chat->viewport()));
        QVERIFY(type(window.get(), QStringLiteral("typed")));
        QTRY_COMPARE(chat->toPlainText(), QStringLiteral("typed"));
        QStringList faults = pasteInto(chat);
        window.reset();

        // The fields of the forms: plain, and held to characters or to units.
        QWidget host;
        host.resize(480, 600);
        auto *plain = new QPlainTextEdit(QStringLiteral("plain"), &host);
        auto *characters = new QPlainTextEdit(QStringLiteral("characters"), &host);
        auto *units = new QPlainTextEdit(QStringLiteral("units"), &host);
        limitVisibleLength(characters, 40);
        limitUnits(units, 40);
        plain->setGeometry(10, 10, 460, 150);
        characters->setGeometry(10, 200, 460, 150);
        units->setGeometry(10, 400, 460, 150);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        for (QPlainTextEdit *field : {plain, characters, units})
            faults << pasteInto(field);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The full editor's save shows its progress in a window of its own; once it has gone,
    // one click into "分身名称" and the keys typed edit the name.
    void theEditorTakesTheFirstEditAfterItsSave()
    {
        window.reset();
        QWidget host;
        host.resize(480, 900);
        EditAvatarCubit editor(serviceLocator().make<PersonalityUserAvatarRepository>(),
                               serviceLocator().make<CodeTableRepository>(), serviceLocator().make<ResourceRepository>(),
                               serviceLocator().make<MemoryRepository>());
        AvatarUploadCubit upload(serviceLocator().make<UploadRepository>());
        auto *screen = new EditAvatarScreen(QStringLiteral("AV2004"), &editor, &upload, &host);
        screen->resize(host.size());
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTRY_VERIFY(editor.state().isDataInitialized);

        QVERIFY(click(screen->titleField()));
        QVERIFY(type(&host, QStringLiteral(" plus")));
        QTRY_VERIFY(screen->titleField()->text().endsWith(QStringLiteral(" plus")));
        QTRY_VERIFY(screen->saveButton()->isEnabled());
        QVERIFY(click(screen->saveButton()));
        QTRY_VERIFY(host.findChild<ui::ProgressDialog *>());
        QTRY_VERIFY(!shown<ui::ProgressDialog>(&host));
        QTRY_VERIFY(host.isActiveWindow());

        const QString name = screen->nameField()->text();
        QVERIFY(click(screen->nameField()));
        QVERIFY(keys(&host, {QStringLiteral("End")}));
        QVERIFY(type(&host, QStringLiteral("X")));
        QTRY_COMPARE(screen->nameField()->text(), name + QStringLiteral("X"));
    }

    // The README's desktop walk: no consent on the desktop; "未登录" opens the sign-in, the
    // phone number and the agreement, then a click into the first code box and the code
    // typed: each digit shows as it arrives, the sixth signs in.
    void theDesktopSignsInFromTheReadme()
    {
        testing_support::run(serviceLocator().get<AuthCubit>()->logout());
        openWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
        QTRY_COMPARE(frame()->userWidget()->displayedName(), QStringLiteral("未登录"));
        QVERIFY(click(frame()->userWidget()->nameButton()));
        LoginScreen *login = nullptr;
        QTRY_VERIFY((login = shown<LoginScreen>(window.get())));
        QLineEdit *phone = nullptr;
        QTRY_VERIFY((phone = shown<QLineEdit>(login)) && phone->hasFocus());
        QVERIFY(type(window.get(), QStringLiteral("13812345678")));
        QTRY_COMPARE(phone->text(), QStringLiteral("13812345678"));
        QVERIFY(click(login->findChild<QWidget *>(QStringLiteral("agreementTick"))));
        QTRY_VERIFY(login->cubit()->state().agreeToTerms);
        QVERIFY(click(login->findChild<QWidget *>(QStringLiteral("mainButton"))));

        CodeInputField *code = nullptr;
        QTRY_VERIFY((code = shown<CodeInputField>(login)));
        const int boxes = CodeInputField::kLength * CodeInputField::kBoxWidth
                          + (CodeInputField::kLength - 1) * CodeInputField::kGap;
        QVERIFY(click(code, QPoint((code->width() - boxes) / 2 + CodeInputField::kBoxWidth / 2, code->height() / 2)));
        const QString digits = QStringLiteral("246810");
        for (int i = 0; i < digits.size() - 1; ++i) {
            QVERIFY(type(window.get(), digits.mid(i, 1)));
            QTRY_COMPARE(code->text(), digits.left(i + 1));
        }
        QVERIFY(type(window.get(), digits.right(1)));
        QTRY_COMPARE(serviceLocator().get<AuthCubit>()->state().status, AuthStatus::authenticated);
        QTRY_VERIFY(!shown<LoginScreen>(window.get()));
        QVERIFY(!window->findChild<ui::PrivacyPolicyDialog *>());
    }

    // The README's phone walk: the home asks once, the tick holds the keyboard, and
    // Space Tab Tab Space agrees; no second dialog is left. With the login kept, today's
    // poem then holds the keyboard over the home: Tab stays on its "✕" (the drawer beneath
    // stays shut), the first Esc closes it, and only the second shows the exit hint; the
    // program keeps running.
    void thePhoneAnswersTheConsentFromTheReadme()
    {
        openWindow(AppLayout::phone);
        ui::PrivacyPolicyDialog *consent = nullptr;
        QTRY_VERIFY((consent = shown<ui::PrivacyPolicyDialog>(window.get())));
        QTRY_VERIFY(window->findChild<MainScreen *>() && window->findChild<MainScreen *>()->isVisible());
        QCOMPARE(window->findChildren<ui::PrivacyPolicyDialog *>().size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(consent->findChild<QCheckBox *>()));

        QVERIFY(keys(window.get(), {QStringLiteral("space"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                                    QStringLiteral("space")}));
        QTRY_VERIFY(!shown<ui::PrivacyPolicyDialog>(window.get()));
        QVERIFY(exits.isEmpty());
        // The home's one question was the one answered: nothing else asks afterwards.
        QVERIFY(!QTest::qWaitFor([this] { return shown<ui::PrivacyPolicyDialog>(window.get()) != nullptr; }, 1500));
        QVERIFY(exits.isEmpty());

        auto *tabs = window->findChild<MainScreen *>();
        DailyPoemWidget *poem = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((poem = tabs->poemCard()) && poem->isVisible(), 10000);
        const QPointer<QAbstractButton> close = poem->closeButton();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(close));
        QVERIFY(keys(window.get(), {QStringLiteral("Tab"), QStringLiteral("Tab")}));
        QVERIFY(!QTest::qWaitFor([&] { return QApplication::focusWidget() != close; }, 500));
        QVERIFY(!shown<AvatarDrawerOverlay>(window.get()));

        const std::shared_ptr<TabCubit> cubit = serviceLocator().get<TabCubit>();
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_VERIFY(!tabs->poemCard());
        QVERIFY(!cubit->state().config);
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_VERIFY(cubit->state().config && ui::SnackBar::of(tabs) && ui::SnackBar::of(tabs)->isVisible());
        QCOMPARE(ui::SnackBar::of(tabs)->text(), QStringLiteral("再按一次退出应用"));
        QVERIFY(!QTest::qWaitFor([this] { return !window->isVisible(); }, 500));
        QVERIFY(exits.isEmpty());
    }

    // Desktop, by the window system's clicks and keys: 分身世界 → 关注更多 opens with the
    // keyboard in its search field.
    void theFollowMoreSearchTakesTheKeysAtOnce()
    {
        openWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
        QVERIFY(click(frame()->worldButton()));
        AvatarWorldPage *world = nullptr;
        QTRY_VERIFY((world = shown<AvatarWorldPage>(window.get())) && world->sidebar()->followMoreButton()->isVisible());
        QVERIFY(click(world->sidebar()->followMoreButton()));
        ExploreAvatarSearchScreen *search = nullptr;
        QTRY_VERIFY((search = shown<ExploreAvatarSearchScreen>(window.get())));
        QVERIFY(type(window.get(), QStringLiteral("abc")));
        QTRY_COMPARE(search->searchBox()->field()->text(), QStringLiteral("abc"));
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_VERIFY(!shown<ExploreAvatarSearchScreen>(window.get()));
    }

    // Desktop: in a chat, with 📎's menu open, a click into the side bar's 搜索 closes the menu
    // and the keys typed then land there.
    void aClickBesideTheAttachMenuLandsTheKeys()
    {
        openFirstConversation();
        if (QTest::currentTestFailed())
            return;
        ChatPage *chat = nullptr;
        QWidget *attach = nullptr;
        QTRY_VERIFY((chat = shown<ChatPage>(window.get()))
                    && (attach = chat->findChild<QWidget *>(QStringLiteral("attachButton"))) && attach->isVisible());
        QVERIFY(click(attach));
        QWidget *menu = nullptr;
        QTRY_VERIFY((menu = window->findChild<QWidget *>(QStringLiteral("attachMenu"))) && menu->isVisible()
                    && menu->isAncestorOf(QApplication::focusWidget()));
        QLineEdit *field = frame()->searchBar()->field();
        QVERIFY(click(field));
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(type(window.get(), QStringLiteral("abc")));
        QTRY_COMPARE(field->text(), QStringLiteral("abc"));
        field->clear();
    }

    // A suggested question sent goes with the suggestions: on the desktop by a click (林老师),
    // on the phone by Return after Shift+Tab from the agent chip (阿澈). The keyboard is in the
    // input, so the next question typed lands there, not on an earlier answer's icon.
    void aSentSuggestionLeavesTheKeyboardInTheInput_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }

    void aSentSuggestionLeavesTheKeyboardInTheInput()
    {
        QFETCH(bool, phone);
        ChatPage *chat = openSuggestingChat(phone);
        QVERIFY(chat);
        const QString question = suggestedQuestion(phone);
        ChatPresetPill *pill = suggestion(chat, question);
        if (!phone) {
            QVERIFY(click(pill, QPoint(12, pill->height() / 2)));
            expectTheNextQuestionInTheInput(chat, question);
            return;
        }
        QWidget *agent = keystest::named(chat, QStringLiteral("Trundlex"));
        QVERIFY(agent);
        QVERIFY(click(agent));
        QTRY_VERIFY(QApplication::focusWidget() && chat->isAncestorOf(QApplication::focusWidget()));
        for (int i = 0; i < 12 && QApplication::focusWidget() != pill; ++i) {
            QWidget *from = QApplication::focusWidget();
            QVERIFY(keys(window.get(), {QStringLiteral("shift+Tab")}));
            QTRY_VERIFY(QApplication::focusWidget() != from);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pill));
        QVERIFY(keys(window.get(), {QStringLiteral("Return")}));
        expectTheNextQuestionInTheInput(chat, question);
    }

    // A suggested question's row runs to the list's edge; only its drawn pill is the control. A
    // press on the blank beside it moves no keyboard and sends nothing: the letters and the
    // Space typed next land in the input, on both layouts, with 📎's menu open (the press
    // closes it) or not.
    void aPressBesideASuggestionMovesNoKeyboard_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("menu");
        QTest::newRow("desktop") << false << false;
        QTest::newRow("desktop, 📎's menu open") << false << true;
        QTest::newRow("phone") << true << false;
        QTest::newRow("phone, 📎's menu open") << true << true;
    }

    void aPressBesideASuggestionMovesNoKeyboard()
    {
        QFETCH(bool, phone);
        QFETCH(bool, menu);
        ChatPage *chat = openSuggestingChat(phone);
        QVERIFY(chat);
        const QString question = suggestedQuestion(phone);
        auto *field = chat->findChild<QPlainTextEdit *>(QStringLiteral("inputField"));
        QVERIFY(field && click(field->viewport()));
        QVERIFY(type(window.get(), QStringLiteral("ab")));
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("ab"));
        QWidget *attachMenu = menu ? openAttachMenu() : nullptr;
        QVERIFY(!menu || attachMenu);
        const qsizetype messages = chat->chatCubit()->state().messages.size();
        ChatPresetPill *pill = suggestion(chat, question);
        QVERIFY(pill && restsWithInView(chat, pill));
        // In the row, well right of the pill's text, and not under the menu.
        const int textEnd = pill->fontMetrics().horizontalAdvance(question) + 48;
        std::optional<QPoint> blank;
        for (const int x : {pill->width() * 3 / 4, pill->width() * 5 / 8, pill->width() - 8}) {
            const QPoint at(x, pill->height() / 2);
            const bool underMenu = attachMenu && attachMenu->rect().contains(attachMenu->mapFromGlobal(pill->mapToGlobal(at)));
            if (!blank && x > textEnd && !underMenu)
                blank = at;
        }
        QVERIFY(blank);
        QVERIFY(clickThrough(pill, *blank));
        if (attachMenu)
            QTRY_VERIFY(!attachMenu->isVisible());
        QVERIFY(type(window.get(), QStringLiteral("c ")));
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("abc "));
        QVERIFY2(field->hasFocus(), qPrintable(describeWidget(QApplication::focusWidget())));
        QCOMPARE(chat->chatCubit()->state().messages.size(), messages);
        QVERIFY(suggestion(chat, question));
        field->clear();
    }

    // A send of typed text by a click on 发送, with the keyboard on a suggested question, takes
    // the suggestions away: the keyboard goes to the input, not to an earlier answer's 分享
    // (desktop) or the greeting's 更多 (phone), and the next letters land there.
    void aSendByClickLeavesTheKeyboardInTheInput_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }

    void aSendByClickLeavesTheKeyboardInTheInput()
    {
        QFETCH(bool, phone);
        ChatPage *chat = openSuggestingChat(phone);
        QVERIFY(chat);
        auto *field = chat->findChild<QPlainTextEdit *>(QStringLiteral("inputField"));
        QVERIFY(field && click(field->viewport()));
        QVERIFY(type(window.get(), QStringLiteral("hello")));
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("hello"));
        const auto onSuggestion = [] { return dynamic_cast<ChatPresetPill *>(QApplication::focusWidget()) != nullptr; };
        for (int i = 0; i < 12 && !onSuggestion(); ++i) {
            QWidget *from = QApplication::focusWidget();
            QVERIFY(keys(window.get(), {QStringLiteral("shift+Tab")}));
            QTRY_VERIFY(QApplication::focusWidget() != from);
        }
        QVERIFY(onSuggestion());
        QVERIFY(click(chat->findChild<QWidget *>(QStringLiteral("sendButton"))));
        expectTheNextQuestionInTheInput(chat, suggestedQuestion(phone));
    }

    // Phone: with a draft in the input, a picture of an answer opened and closed by its back
    // arrow has the keyboard again; 发送 scrolls the list down to the question sent, and the
    // keyboard goes to the input rather than staying on the picture out of view.
    void aPictureScrolledAwayGivesTheKeyboardToTheInput()
    {
        ChatPage *chat = openSuggestingChat(true);
        QVERIFY(chat);
        auto *field = chat->findChild<QPlainTextEdit *>(QStringLiteral("inputField"));
        QWidget *send = chat->findChild<QWidget *>(QStringLiteral("sendButton"));
        QVERIFY(field && send && click(field->viewport()));
        // An answer with a picture, then more below it.
        QVERIFY(type(window.get(), QStringLiteral("[full] pic")));
        QVERIFY(keys(window.get(), {QStringLiteral("Return")}));
        // The answer's own picture (the history has one too), the answer written to its end,
        // the suggestions back below it, and the list at rest: nothing moves the picture from
        // here on.
        const auto answerPicture = [chat]() -> QWidget * {
            for (BubbleImage *image : chat->findChildren<BubbleImage *>()) {
                if (image->isVisible() && image->address().endsWith(QLatin1String("/a.png")))
                    return image;
            }
            return nullptr;
        };
        const auto answered = [chat] {
            const ChatMessageState &state = chat->chatCubit()->state();
            return !state.canStop && !state.presetQuestions.isEmpty()
                   && std::none_of(state.messages.begin(), state.messages.end(), [](const ChatMessage &m) {
                          return m.status == ChatMessageStatus::thinking || m.status == ChatMessageStatus::streaming;
                      });
        };
        QWidget *picture = nullptr;
        QTRY_VERIFY(answered() && (picture = answerPicture()) && send->isVisible()
                    && suggestion(chat, suggestedQuestion(true)));
        QVERIFY(restsWithInView(chat, picture));
        QVERIFY(click(field->viewport()));
        QVERIFY(type(window.get(), QStringLiteral("hello")));
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("hello"));
        QVERIFY(click(picture));
        ui::ImagePreviewRoute *preview = nullptr;
        QTRY_VERIFY((preview = shown<ui::ImagePreviewRoute>(window.get())));
        auto *back = shown<ui::BackButton>(preview);
        QVERIFY(back && click(back));
        QTRY_VERIFY(!shown<ui::ImagePreviewRoute>(window.get()));
        QTRY_COMPARE(QApplication::focusWidget(), picture);
        const qsizetype messages = chat->chatCubit()->state().messages.size();
        QVERIFY(click(send));
        QTRY_VERIFY(chat->chatCubit()->state().messages.size() > messages);
        QTRY_VERIFY2(field->hasFocus(), qPrintable(describeWidget(QApplication::focusWidget())));
        QVERIFY(type(window.get(), QStringLiteral("x")));
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("x"));
        field->clear();
    }

    // Page Down on a card of a grid scrolls the grid and takes the keyboard along to a card in
    // view, ringed: the phone's 发现 → 精选分身 and the desktop's 分身世界.
    void pageDownTakesTheKeyboardAlong_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone 精选分身") << true;
        QTest::newRow("desktop 分身世界") << false;
    }

    void pageDownTakesTheKeyboardAlong()
    {
        QFETCH(bool, phone);
        AvatarGridView *grid = phone ? openFeaturedGrid() : openWorldGrid();
        QVERIFY(grid);
        const auto onCard = [grid] {
            QWidget *focus = QApplication::focusWidget();
            for (QWidget *w = focus; w && w != grid; w = w->parentWidget()) {
                if (qobject_cast<ExploreAvatarCard *>(w))
                    return true;
            }
            return false;
        };
        for (int i = 0; i < 30 && !onCard(); ++i) {
            QWidget *from = QApplication::focusWidget();
            QVERIFY(keys(window.get(), {QStringLiteral("Tab")}));
            QTRY_VERIFY(QApplication::focusWidget() != from);
        }
        QVERIFY(onCard());
        QWidget *card = QApplication::focusWidget();
        QVERIFY(seenWhole(card, 2));
        QScrollArea *outer = phone ? nullptr : shown<AvatarWorldPage>(window.get());
        const auto offsets = [&] {
            return grid->verticalScrollBar()->value() + (outer ? outer->verticalScrollBar()->value() : 0);
        };
        const int before = offsets();
        QVERIFY(keys(window.get(), {QStringLiteral("Next")}));
        QTRY_VERIFY(offsets() > before);
        QTRY_VERIFY2(QApplication::focusWidget() && seenWhole(QApplication::focusWidget(), 2),
                     qPrintable(describeWidget(QApplication::focusWidget())));
        QVERIFY(ui::showsFocusRing(QApplication::focusWidget()));
    }

    // The mouse's back and forward buttons move no keyboard: pressed over the phone 发现's 生活
    // tab, then Space, the category stays as it was.
    void theSideButtonsMoveNoKeyboard_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("back") << 8;
        QTest::newRow("forward") << 9;
    }

    void theSideButtonsMoveNoKeyboard()
    {
        QFETCH(int, button);
        QVERIFY(keystest::startPastTheConsent());
        openWindow(AppLayout::phone);
        QVERIFY(keystest::seeTodaysPoem(window.get()));
        BottomAppBarView *bar = window->findChild<MainScreen *>()->bottomBar();
        QVERIFY(click(bar, bar->itemRect(1).center()));
        ExploreScreen *explore = nullptr;
        QWidget *life = nullptr;
        QTRY_VERIFY((explore = shown<ExploreScreen>(window.get())) && explore->content()->tabBar()
                    && (life = keystest::named(explore->content()->tabBar(), QStringLiteral("生活"))));
        ui::TabController *tabs = explore->content()->controller();
        const int index = tabs->index();
        QWidget *before = QApplication::focusWidget();
        const std::optional<QPoint> at = onScreen(life, std::nullopt);
        QVERIFY(at);
        QVERIFY(xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), windowOf(life), QString::number(at->x()),
                     QString::number(at->y()), QStringLiteral("click"), QString::number(button)}));
        QTest::qWait(300);
        QCOMPARE(QApplication::focusWidget(), before);
        QVERIFY(keys(window.get(), {QStringLiteral("space")}));
        QTest::qWait(300);
        QCOMPARE(tabs->index(), index);
        QCOMPARE(shown<ExploreScreen>(window.get()), explore);
    }

    // The phone's 分身装扮 with `questions` as its suggested questions, their chips made;
    // null when it never showed.
    AvatarDecorationScreen *decorationWithQuestions(const QStringList &questions)
    {
        if (!keystest::startPastTheConsent())
            return nullptr;
        openWindow(AppLayout::phone);
        if (!keystest::seeTodaysPoem(window.get())
            || !AppRouter::root()->push(
                routeLocation(QStringLiteral("/avatar_decoration"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2001")}})))
            return nullptr;
        AvatarDecorationScreen *screen = nullptr;
        if (!QTest::qWaitFor([&] {
                return (screen = qobject_cast<AvatarDecorationScreen *>(AppRouter::root()->currentPage())) && screen->isVisible()
                       && !screen->cubit()->state().isLoading;
            }))
            return nullptr;
        AvatarDecorationCubit *cubit = screen->cubit();
        while (cubit->state().suggestQuestions.size() > 0)
            cubit->removeQuestion(0);
        for (const QString &question : questions)
            cubit->addQuestion(question);
        // The chips of the rebuilds above gone, as between a user's clicks.
        const bool made = QTest::qWaitFor(
            [&] { return screen->findChildren<QWidget *>(QStringLiteral("removeQuestion")).size() == questions.size(); });
        return made ? screen : nullptr;
    }

    // 分身装扮: its last suggested question removed by a click on its ✕ leaves the keyboard on
    // the questions' add control, ringed, where Esc goes back.
    void theLastQuestionGoneLeavesTheKeyboardOnItsAdd()
    {
        AvatarDecorationScreen *screen = decorationWithQuestions({QStringLiteral("最后一个问题")});
        QVERIFY(screen);
        AvatarDecorationCubit *cubit = screen->cubit();
        AppRouter *router = AppRouter::root();
        QWidget *remove = screen->findChild<QWidget *>(QStringLiteral("removeQuestion"));
        QTRY_VERIFY(remove->isVisible());
        QWidget *add = screen->findChild<QWidget *>(QStringLiteral("addQuestion"));
        QVERIFY(add);
        QVERIFY(click(remove));
        QTRY_VERIFY(cubit->state().suggestQuestions.isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), add);
        QVERIFY(ui::showsFocusRing(add));
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_VERIFY(router->currentPage() != screen);
    }

    // 分身装扮: a suggested question removed by a click on its ✕ leaves the keyboard on the ✕
    // of the question now in its place, ringed: a Space there would remove a question the user
    // never chose.
    void aQuestionGoneLeavesTheKeyboardOnTheNextOneRinged()
    {
        AvatarDecorationScreen *screen = decorationWithQuestions({QStringLiteral("你擅长什么？"), QStringLiteral("今天聊点什么？")});
        QVERIFY(screen);
        AvatarDecorationCubit *cubit = screen->cubit();
        QWidget *first = nullptr;
        QTRY_VERIFY((first = keystest::named(screen, QStringLiteral("删除 你擅长什么？"))) && first->isVisible());
        QVERIFY(click(first));
        QTRY_COMPARE(cubit->state().suggestQuestions.size(), 1);
        QWidget *next = nullptr;
        QTRY_VERIFY((next = keystest::named(screen, QStringLiteral("删除 今天聊点什么？"))) && QApplication::focusWidget() == next);
        QVERIFY(ui::showsFocusRing(next));
    }

    // 资源配置 → 我上传的: a row's bin leaves the keyboard on the row now in its place, ringed;
    // the last row's on the one before it.
    void aDeletedUploadLeavesTheKeyboardOnTheNextRow()
    {
        openWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
        QVERIFY(click(frame()->userWidget()->avatarButton()));
        AvatarPage *page = nullptr;
        QTRY_VERIFY((page = shown<AvatarPage>(window.get())));
        QWidget *entry = nullptr;
        QTRY_VERIFY((entry = keystest::named(page, QStringLiteral("资源配置"))));
        QVERIFY(click(entry));
        ResourceConfigPage *config = nullptr;
        QTRY_VERIFY((config = shown<ResourceConfigPage>(window.get())) && config->cubit()->state().uploadList.size() >= 3);
        UploadsList *list = config->uploads();
        const auto uploads = [&] { return config->cubit()->state().uploadList; };
        const QString second = uploads().at(1).id;
        QVERIFY(click(list, list->deleteRect(0).center().toPoint()));
        QTRY_COMPARE(uploads().constFirst().id, second);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(ui::showsFocusRing(list));

        const int last = int(uploads().size()) - 1;
        const QPoint lastBin = list->deleteRect(last).center().toPoint();
        QScrollArea *scroll = nullptr;
        for (QWidget *w = list->parentWidget(); w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea *>(w);
        QVERIFY(scroll);
        const QPoint inContent = list->mapTo(scroll->widget(), lastBin);
        scroll->ensureVisible(inContent.x(), inContent.y(), 20, 40);
        QVERIFY(click(list, lastBin));
        QTRY_COMPARE(int(uploads().size()), last);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), last - 1);
        QVERIFY(ui::showsFocusRing(list));
    }

    // Phone: the keyboard on a message's 分享, 📎 → 最近文件; share mode starts (the tap waits out
    // its double-tap time) with that message chosen; a file → 添加(1). The keyboard comes back
    // to the share layer over that message, ringed, where Space keeps share mode and the choice.
    void theKeyboardComesBackAboveTheShareLayer()
    {
        openPhoneChat(QStringLiteral("阿澈"));
        if (QTest::currentTestFailed())
            return;
        ChatPage *chat = nullptr;
        QWidget *share = nullptr;
        QTRY_VERIFY((chat = shown<ChatPage>(window.get())) && (share = keystest::named(chat, QStringLiteral("分享")))
                    && !chat->chatCubit()->state().messages.isEmpty());
        share->setFocus(Qt::TabFocusReason);
        QWidget *attach = chat->findChild<QWidget *>(QStringLiteral("attachButton"));
        QVERIFY(attach && click(attach));
        QWidget *recent = nullptr;
        QTRY_VERIFY((recent = window->findChild<QWidget *>(QStringLiteral("menuRecentFiles"))) && recent->isVisible());
        QVERIFY(click(recent));
        ResourceSelectPage *files = nullptr;
        QTRY_VERIFY((files = shown<ResourceSelectPage>(window.get())) && files->model()->rowCount() > 0);
        ChatShareCubit *mode = chat->shareCubit();
        mode->toggleShare();
        mode->toggleMessageSelection(chat->chatCubit()->state().messages[0]);
        QVERIFY(mode->state().isShare && mode->state().selectedMessageIds.size() == 1);
        QListView *fileRows = files->list()->listView();
        QVERIFY(click(fileRows->viewport(), fileRows->visualRect(files->model()->index(0, 0)).center()));
        QTRY_VERIFY(files->confirmButton()->text() == QStringLiteral("添加(1)"));
        QVERIFY(click(files->confirmButton()));
        QTRY_VERIFY(!shown<ResourceSelectPage>(window.get()));
        QWidget *holder = nullptr;
        QTRY_VERIFY2((holder = QApplication::focusWidget()) && qobject_cast<ShareTapLayer *>(holder),
                     holder ? holder->metaObject()->className() : "nothing");
        QVERIFY(holder->parentWidget()->isAncestorOf(share));
        QVERIFY(ui::showsFocusRing(holder));
        const auto chosen = mode->state().selectedMessageIds;
        QVERIFY(keys(window.get(), {QStringLiteral("space")}));
        QTRY_VERIFY(mode->state().selectedMessageIds != chosen);
        QVERIFY(mode->state().isShare);
        mode->closeShare();
    }

    // Each way back (Esc, Alt+Left, the mouse's back button) closes a dialog or menu on both
    // layouts, wherever its keyboard is: Alt+Left never reaches a control as Left (the member
    // picker's domain chips would move their ring).
    void everyWayBackClosesDialogsAndMenus_data()
    {
        QTest::addColumn<Layer>("layer");
        QTest::addColumn<QString>("way");
        const QList<std::pair<const char *, Layer>> layers{
            {"settings", Layer::settings},          {"member picker", Layer::picker},
            {"member picker's chips", Layer::pickerChips}, {"terms document", Layer::termsDocument},
            {"attach menu", Layer::attachMenu},     {"phone attach menu", Layer::phoneAttachMenu}};
        for (const auto &[name, layer] : layers) {
            for (const char *way : {"Escape", "alt+Left", "back button"})
                QTest::addRow("%s, %s", name, way) << layer << QString::fromLatin1(way);
        }
    }

    void everyWayBackClosesDialogsAndMenus()
    {
        QFETCH(Layer, layer);
        QFETCH(QString, way);
        const QPointer<QWidget> shownLayer = openLayer(layer);
        QVERIFY(shownLayer);
        QTRY_VERIFY(QApplication::focusWidget() && shownLayer->isAncestorOf(QApplication::focusWidget()));
        if (way == QLatin1String("back button"))
            QVERIFY(clickWith(shownLayer, 8));
        else
            QVERIFY(keys(window.get(), {way}));
        QTRY_VERIFY(!shownLayer || !shownLayer->isVisible());
        QVERIFY(window->isVisible());
    }

    // Phone: in a chat opened from "消息", with a draft typed, "📎" opens its menu with the
    // keyboard on its first row; Esc closes the menu alone: the chat stays with its draft,
    // and the field has the keyboard again.
    void thePhoneChatKeepsItsDraftWhenEscClosesTheAttachMenu()
    {
        ChatPage *chat = openChat(AppLayout::phone);
        QVERIFY(chat);
        QPlainTextEdit *field = nullptr;
        QTRY_VERIFY((field = chat->findChild<QPlainTextEdit *>(QStringLiteral("inputField"))) && field->isVisible());
        QVERIFY(click(field->viewport()));
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(type(window.get(), QStringLiteral("draft text")));
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("draft text"));

        QWidget *attach = chat->findChild<QWidget *>(QStringLiteral("attachButton"));
        QVERIFY(attach && attach->isVisible());
        QVERIFY(click(attach));
        QWidget *menu = nullptr;
        QTRY_VERIFY((menu = window->findChild<QWidget *>(QStringLiteral("attachMenu"))) && menu->isVisible());
        QTRY_VERIFY(QApplication::focusWidget() && menu->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_VERIFY(!menu->isVisible());
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->toPlainText(), QStringLiteral("draft text"));
        QVERIFY(!QTest::qWaitFor([&] { return !chat->isVisible(); }, 500));
        QCOMPARE(AppRouter::root()->currentPage(), static_cast<QWidget *>(chat));
    }

    // In a chat, with 📎's menu open, a click into the input's text closes the menu and the
    // keys typed then land there, whatever had the keyboard before the menu: the header's
    // pin (whose Space would press it again), or the footer's 更多 once the 设置 it opened has
    // closed.
    void aClickIntoTheInputBesideTheAttachMenuTakesTheKeys()
    {
        const auto pinOf = [](QWidget *chat) {
            QWidget *pin = keystest::named(chat, QStringLiteral("置顶"));
            return pin ? pin : keystest::named(chat, QStringLiteral("取消置顶"));
        };
        const auto pinned = [](QWidget *chat) { return keystest::named(chat, QStringLiteral("取消置顶")) != nullptr; };
        // On the phone the pin has no list to pin in: it keeps its look.
        const auto pin = [&](ChatPage *chat, AppLayout layout) {
            const bool was = pinned(chat);
            QWidget *button = pinOf(chat);
            return button && click(button)
                   && (layout == AppLayout::phone || QTest::qWaitFor([&] { return pinned(chat) != was; }));
        };
        const auto settings = [this](ChatPage *, AppLayout) {
            PageDialog *dialog = nullptr;
            QWidget *close = nullptr;
            return click(frame()->userWidget()->moreButton()) && QTest::qWaitFor([&] {
                       return (dialog = shown<PageDialog>(window.get()))
                              && (close = keystest::named(dialog, QStringLiteral("关闭")));
                   })
                   && click(close) && QTest::qWaitFor([&] {
                          return !shown<PageDialog>(window.get()) && QApplication::focusWidget() == frame()->userWidget()->moreButton();
                      });
        };
        struct Case {
            QString name;
            AppLayout layout;
            std::function<bool(ChatPage *, AppLayout)> before;
        };
        const Case cases[] = {
            {QStringLiteral("desktop, the pin"), AppLayout::desktop, pin},
            {QStringLiteral("desktop, 更多's 设置"), AppLayout::desktop, settings},
            {QStringLiteral("phone, the pin"), AppLayout::phone, pin},
        };
        QStringList faults;
        for (const Case &c : cases) {
            ChatPage *chat = openChat(c.layout);
            QPlainTextEdit *field = nullptr;
            QWidget *attach = nullptr;
            if (!chat || !QTest::qWaitFor([&] {
                    field = chat->findChild<QPlainTextEdit *>(QStringLiteral("inputField"));
                    attach = chat->findChild<QWidget *>(QStringLiteral("attachButton"));
                    return field && field->isVisible() && attach && attach->isVisible() && pinOf(chat);
                })) {
                faults << c.name + QStringLiteral(": the chat did not open");
                continue;
            }
            if (!c.before(chat, c.layout)) {
                faults << c.name + QStringLiteral(": the control before the menu was not reached");
                continue;
            }
            const int pins = service.count("POST", fakeservice::samples::api("/personality/user-avatar/conversation/pin"));
            QWidget *menu = nullptr;
            if (!click(attach) || !QTest::qWaitFor([&] {
                    return (menu = window->findChild<QWidget *>(QStringLiteral("attachMenu"))) && menu->isVisible();
                })) {
                faults << c.name + QStringLiteral(": the menu did not open");
                continue;
            }
            QVERIFY(clickThrough(field->viewport(), QPoint(24, field->viewport()->height() / 2)));
            if (!QTest::qWaitFor([&] { return !menu->isVisible(); }))
                faults << c.name + QStringLiteral(": the menu stays open");
            QVERIFY(type(window.get(), QStringLiteral("ok ")));
            if (!QTest::qWaitFor([&] { return field->toPlainText() == QStringLiteral("ok "); }, 3000))
                faults << c.name + QStringLiteral(": \"ok \" went to ") + describeWidget(QApplication::focusWidget());
            if (service.count("POST", fakeservice::samples::api("/personality/user-avatar/conversation/pin")) != pins)
                faults << c.name + QStringLiteral(": the Space pressed the pin again");
            field->clear();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Phone: with the group chat's ⋯ menu or 消息's "+" menu open, a click beside the menu
    // closes it and acts: the keys typed next land in the field it reached (the chat's
    // input; 搜索分身 opens the search with its field).
    void aClickBesideAPhoneMenuActs()
    {
        struct Case {
            QString name;
            std::function<QWidget *()> openMenu;  // the menu, shown
            std::function<QWidget *()> beside;    // what the click lands on
            std::function<QLineEdit *()> field;   // where the keys land then
        };
        GroupChatScreen *group = nullptr;
        MessageView *messages = nullptr;
        const Case cases[] = {
            {QStringLiteral("the group chat's ⋯"),
             [&]() -> QWidget * {
                 if (!AppRouter::root()->push(routeLocation(QStringLiteral("/group/chat"), {{QStringLiteral("groupId"), QStringLiteral("menu-group")}}))
                     || !QTest::qWaitFor([&] { return (group = shown<GroupChatScreen>(window.get())) && group->moreButton()->isVisible(); })
                     || !click(group->moreButton()))
                     return nullptr;
                 return QTest::qWaitFor([&] { return group->moreMenu()->isVisible(); }) ? group->moreMenu() : nullptr;
             },
             [&]() -> QWidget * { return group->findChild<QLineEdit *>(QStringLiteral("chatInputField")); },
             [&] { return group->findChild<QLineEdit *>(QStringLiteral("chatInputField")); }},
            {QStringLiteral("消息's \"+\""),
             [&]() -> QWidget * {
                 BottomAppBarView *bar = window->findChild<MainScreen *>()->bottomBar();
                 if (!click(bar, bar->itemRect(2).center())
                     || !QTest::qWaitFor([&] { return (messages = shown<MessageView>(window.get())) && messages->searchEntry()->isVisible(); })
                     || !click(messages->plusButton()))
                     return nullptr;
                 return QTest::qWaitFor([&] { return messages->menuLayer()->isVisible(); }) ? messages->menuLayer() : nullptr;
             },
             [&] { return messages->searchEntry(); },
             [&]() -> QLineEdit * {
                 QWidget *page = AppRouter::root()->currentPage();
                 return page != AppRouter::root()->view()->widget(0) ? shown<QLineEdit>(page) : nullptr;
             }},
        };
        QStringList faults;
        for (const Case &c : cases) {
            if (!keystest::startPastTheConsent() || !keystest::reopenAppWindow(window, AppLayout::phone)
                || !keystest::seeTodaysPoem(window.get())) {
                faults << c.name + QStringLiteral(": the window did not open");
                continue;
            }
            QWidget *menu = c.openMenu();
            QWidget *beside = menu ? c.beside() : nullptr;
            if (!beside) {
                faults << c.name + QStringLiteral(": the menu did not open");
                continue;
            }
            QVERIFY(clickThrough(beside, QPoint(24, beside->height() / 2)));
            if (!QTest::qWaitFor([&] { return !menu->isVisible(); }))
                faults << c.name + QStringLiteral(": the menu stays open");
            QLineEdit *field = nullptr;
            if (!QTest::qWaitFor([&] { return (field = c.field()) && field->hasFocus(); }, 3000)) {
                faults << c.name + QStringLiteral(": the keyboard is on ") + describeWidget(QApplication::focusWidget());
                continue;
            }
            QVERIFY(type(window.get(), QStringLiteral("ok")));
            if (!QTest::qWaitFor([&] { return field->text().endsWith(QStringLiteral("ok")); }, 3000))
                faults << c.name + QStringLiteral(": \"ok\" went to ") + describeWidget(QApplication::focusWidget());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A click in the box drawn around a field (its padding, its title), or on the label of a
    // boxed row, gives the field the keyboard, and the letters typed then show there: 分身装扮's
    // 个人简介, the phone's 修改群名称, the phone base editor's 分身描述, 创建资源's 描述; the rows
    // of the phone's 创建资源 (名称) and the desktop's 申请提现 (账户名).
    void aClickInAFieldsBoxTypesIntoIt()
    {
        // The page `location` leads to, once `ready` gives its field.
        const auto pushed = [](const QString &location, std::function<QWidget *(QWidget *)> ready) {
            return [location, ready]() -> QWidget * {
                QWidget *field = nullptr;
                return AppRouter::root()->push(location)
                               && QTest::qWaitFor([&] { return (field = ready(AppRouter::root()->currentPage())) != nullptr; })
                           ? field
                           : nullptr;
            };
        };
        const auto named = [](QWidget *root, const QString &name) -> QWidget * {
            QWidget *w = root ? keystest::named(root, name) : nullptr;
            return qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ? w : nullptr;
        };
        struct Case {
            QString name;
            AppLayout layout;
            std::function<QWidget *()> open;  // the field, ready
            bool row = false;                 // clicked on its row's label, else in its box's padding
        };
        const auto withdrawal = [this]() -> QWidget * {
            WithdrawApplyDialog::open(nullptr, 500);
            WithdrawApplyDialog *dialog = nullptr;
            return QTest::qWaitFor([&] { return (dialog = shown<WithdrawApplyDialog>(window.get())); })
                       ? dialog->field(WithdrawApplyDialog::accountName)
                       : nullptr;
        };
        const Case cases[] = {
            {QStringLiteral("创建资源's 名称"), AppLayout::phone,
             pushed(routeLocation(QStringLiteral("/create_resource"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}}),
                    [&](QWidget *page) { return named(page, QStringLiteral("名称")); }),
             true},
            {QStringLiteral("申请提现's 账户名"), AppLayout::desktop, withdrawal, true},
            {QStringLiteral("创建资源's 描述"), AppLayout::phone,
             pushed(routeLocation(QStringLiteral("/create_resource"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}}),
                    [&](QWidget *page) { return named(page, QStringLiteral("描述")); })},
            {QStringLiteral("分身装扮's 个人简介"), AppLayout::desktop,
             pushed(routeLocation(QStringLiteral("/avatar_decoration"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}}),
                    [&](QWidget *page) { return named(page, QStringLiteral("个人简介")); })},
            {QStringLiteral("修改群名称"), AppLayout::phone,
             [&]() -> QWidget * {
                 // From the group's settings, as a user opens it.
                 QWidget *edit = nullptr;
                 QWidget *field = nullptr;
                 return pushed(routeLocation(QStringLiteral("/group/setting"), {{QStringLiteral("groupId"), QStringLiteral("box-group")}}),
                               [&](QWidget *page) { return edit = keystest::named(page, QStringLiteral("修改群名称")); })()
                                && click(edit) && QTest::qWaitFor([&] {
                                       GroupInfoEditScreen *editor = shown<GroupInfoEditScreen>(window.get());
                                       return editor && (field = editor->field())->hasFocus();
                                   })
                            ? field
                            : nullptr;
             }},
            {QStringLiteral("the base editor's 分身描述"), AppLayout::phone,
             pushed(routeLocation(QStringLiteral("/edit_avatar_base"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}}),
                    [](QWidget *page) -> QWidget * {
                        auto *editor = qobject_cast<EditAvatarBaseScreen *>(page);
                        // Its categories and voices in place: the sections above move no more.
                        const bool ready = editor && editor->form()->cubit()->state().isDataInitialized
                                           && !editor->form()->cubit()->state().isLoading
                                           && !editor->form()->cubit()->state().availableDomains.isEmpty()
                                           && !editor->form()->voiceTiles().isEmpty();
                        return ready && editor->form()->descriptionField()->isVisible() ? editor->form()->descriptionField()
                                                                                      : nullptr;
                    })},
        };
        const auto textOf = [](QWidget *field) {
            auto *line = qobject_cast<QLineEdit *>(field);
            return line ? line->text() : static_cast<QPlainTextEdit *>(field)->toPlainText();
        };
        QStringList faults;
        for (const Case &c : cases) {
            QWidget *field = nullptr;
            if ((c.layout == AppLayout::phone && !keystest::startPastTheConsent()) || !keystest::reopenAppWindow(window, c.layout)
                || (c.layout == AppLayout::phone && !keystest::seeTodaysPoem(window.get())) || !(field = c.open())) {
                faults << c.name + QStringLiteral(": did not open");
                continue;
            }
            const QString before = textOf(field);
            // On the row's label left of it, or in the box drawn around it, halfway between its
            // top edge and the field's.
            QWidget *box = field->parentWidget();
            QVERIFY(click(box, c.row ? QPoint(field->x() / 2, field->geometry().center().y()) : QPoint(box->width() / 2, field->y() / 2)));
            QVERIFY(type(window.get(), QStringLiteral("xy")));
            if (!QTest::qWaitFor([&] { return textOf(field).size() == before.size() + 2 && textOf(field).contains(QStringLiteral("xy")); }, 3000))
                faults << c.name + QStringLiteral(": \"xy\" went to ") + describeWidget(QApplication::focusWidget());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WindowFocusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_focus_test.moc"
