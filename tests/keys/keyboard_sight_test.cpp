// The real window over the sample service: the control that holds the keyboard is one the
// user sees, with its ring after keyboard use. Tab stops that painted no ring (the member
// picker's list, a chosen voice tile, the chat header's icons), a scroll area that was a
// bare stop, share mode covering the control with the keyboard, a stop left scrolled
// out of its area, and the controls of Qt's own file chooser.
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/download/share_sheet.h"
#include "app/core/utils/page_dialog.h"
#include "app/my_app.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/chat/share/chat_share_view.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_screen.h"
#include "app/presentation/edit_avatar/edit_avatar_widgets.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/group/select_member_screen.h"
#include "app/presentation/knowledge/resource_select_page.h"
#include "app/presentation/paying/create_empty_avatar_screen.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/desktop_actions_bar.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/navigation.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"
#include "tests/support/focus_walk.h"
#include "tests/webviews/fake_web_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace app;
using keystest::tabTo;
using testing_support::describeWidget;

namespace {

// Where the keyboard is, as Qt sees it: the window it takes for active, the one the window
// system focused, and the control. A failed Tab says which of them went.
QString keyboardWhere()
{
    const QWidget *active = QApplication::activeWindow();
    const QWindow *focused = QGuiApplication::focusWindow();
    const QWidget *control = QApplication::focusWidget();
    return QStringLiteral("active window: %1; focused window: %2; control: %3")
        .arg(active ? describeWidget(active) : QStringLiteral("none"),
             focused ? QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName() : QStringLiteral("none"),
             control ? describeWidget(control) : QStringLiteral("none"));
}

// The pixels that differ clearly between two pictures: a ring a user can see, not one drawn
// in the colour beneath it.
int differingPixels(const QImage &with, const QImage &without)
{
    int pixels = 0;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y) {
        for (int x = 0; x < std::min(with.width(), without.width()); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            const int distance = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            pixels += distance >= 40;
        }
    }
    return pixels;
}

QImage pictureOf(QWidget *window, const QRect &area)
{
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The area of `window` that `widget` covers, with the 4 px round it where a ring may lie.
QRect ringArea(QWidget *widget, QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-4, -4, 4, 4) & window->rect();
}

// The pixels of `area` in `stop`'s window that differ clearly between the window marked for
// keyboard use and not.
int ringPixels(QWidget *stop, const QRect &area)
{
    QWidget *window = stop->window();
    const bool marked = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage with = pictureOf(window, area);
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage without = pictureOf(window, area);
    window->setAttribute(Qt::WA_KeyboardFocusChange, marked);
    return differingPixels(with, without);
}

// The same around `stop`, 4 px beyond its edges as a ring may lie there.
int ringPixels(QWidget *stop) { return ringPixels(stop, ringArea(stop, stop->window())); }

bool ringShows(QWidget *stop) { return ringPixels(stop) >= 8; }

// As the walker judges Qt's own dialogs: `stop` holding the keyboard after keyboard use
// against the keyboard moved to its window.
int pixelsWithKeyboardAway(QWidget *stop)
{
    QWidget *window = stop->window();
    const QRect area = ringArea(stop, window);
    const bool marked = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage with = pictureOf(window, area);
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    window->setFocus(Qt::OtherFocusReason);
    const QImage without = pictureOf(window, area);
    stop->setFocus(Qt::OtherFocusReason);
    window->setAttribute(Qt::WA_KeyboardFocusChange, marked);
    return differingPixels(with, without);
}

// The file chooser of Qt's that is open, if any.
QFileDialog *openChooser()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *chooser = qobject_cast<QFileDialog *>(w); chooser && chooser->isVisible())
            return chooser;
    }
    return nullptr;
}

// The program's two ways into Qt's file chooser: picking files to send (上传文件) and saving
// a copy (导出文本); each notes when its chooser has closed.
QCoro::Task<> pickFiles(std::shared_ptr<bool> closed)
{
    co_await FilePickerBackend::current()->pickFiles(FileType::any, true, {});
    *closed = true;
}

QCoro::Task<> saveCopy(QString source, std::shared_ptr<bool> closed)
{
    const QStringList files{source};
    co_await ShareSheet::current()->shareFiles(files, QRect());
    *closed = true;
}

// Whether `w` is covered by a later sibling of it or of one of its ancestors below the window.
bool coveredWithin(const QWidget *w)
{
    QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget *at = w; !at->isWindow(); at = at->parentWidget()) {
        const QWidget *parent = at->parentWidget();
        const QObjectList siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(at)) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings[i]);
            if (!above || !above->isVisible() || above->isWindow() || above->testAttribute(Qt::WA_TransparentForMouseEvents))
                continue;
            const QPoint at = above->mapTo(w->window(), QPoint(0, 0));
            const QRegion takes = above->mask().isEmpty() ? QRegion(QRect(at, above->size())) : above->mask().translated(at);
            if (takes.intersected(r) == QRegion(r))
                return true;
        }
    }
    return false;
}

}  // namespace

class KeyboardSightTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<FakeWebViewScope> webViews;
    std::unique_ptr<MyApp> window;

    MainPage *frame() const { return window->findChild<MainPage *>(); }
    AppRouter *router() const { return window->router(); }

    void closeDialogs()
    {
        for (PageDialog *d : window->findChildren<PageDialog *>())
            d->finish(std::nullopt);
        QTRY_VERIFY(!keystest::shown<PageDialog>(window.get()));
        while (router()->depth() > 1)
            router()->pop();
    }

    // Shift+Tab from the voice row's last tile to `tile`, as Tab scrolls the tiles into view.
    static bool backtabFromLastTile(EditAvatarPage *editor, QWidget *tile)
    {
        editor->voiceTiles().constLast()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < editor->voiceTiles().size() && QApplication::focusWidget() != tile; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        return QApplication::focusWidget() == tile;
    }

    // The frame's chat pane on the first one-to-one conversation, once its messages show.
    ChatPage *openChat()
    {
        ConversationCubit *list = frame()->conversationCubit();
        if (list->state().conversations.isEmpty())
            list->refreshConversations();
        if (!QTest::qWaitFor([&] { return !list->state().conversations.isEmpty(); }))
            return nullptr;
        std::optional<qint64> id;
        for (const auto &c : list->state().conversations) {
            if (c.conversationType.value_or(1) == 1 && c.id) {
                id = c.id;
                break;
            }
        }
        if (!id)
            return nullptr;
        list->selectConversation(std::nullopt);
        list->selectConversation(id);
        ChatPage *page = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            page = qobject_cast<ChatPage *>(frame()->paneWidget());
            return page && page->isVisible() && keystest::named(page, QStringLiteral("分享"));
        });
        return shown ? page : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        webViews = std::make_unique<FakeWebViewScope>();
        QVERIFY(keystest::startPastTheConsent());
        QVERIFY(keystest::reopenAppWindow(window, AppLayout::desktop));
        QTRY_VERIFY(frame() && frame()->isVisible());
    }

    void cleanup() { closeDialogs(); }

    void cleanupTestCase()
    {
        keystest::closeAppWindow(window);
        webViews.reset();
    }

    // Stops a Tab round reaches show their ring: the lists of the member picker and of the
    // recent files (on their current row) and the avatar page's voice tiles, the
    // chosen one included.
    void theStopsShowTheirRings()
    {
        struct Stop {
            QString name;
            std::function<QWidget *()> open;  // the stop, holding the keyboard; null when it never came
        };
        const Stop stops[] = {
            {QStringLiteral("选择成员的列表"),
             [this]() -> QWidget * {
                 QTest::mouseClick(frame()->searchBar()->addButton(), Qt::LeftButton);
                 SelectMemberScreen *screen = nullptr;
                 if (!QTest::qWaitFor([&] {
                         return (screen = keystest::shown<SelectMemberScreen>(window.get())) && screen->content()
                                && screen->content()->model()->rowCount() > 0;
                     }))
                     return nullptr;
                 QWidget *list = screen->content()->list()->listView();
                 QTest::mouseClick(screen->content()->searchField(), Qt::LeftButton);
                 return tabTo(list, 6) ? list : nullptr;
             }},
            {QStringLiteral("最近文件的列表"),
             [this]() -> QWidget * {
                 ChatPage *chat = openChat();
                 QWidget *attach = chat ? chat->findChild<QWidget *>(QStringLiteral("attachButton")) : nullptr;
                 if (!attach)
                     return nullptr;
                 QTest::mouseClick(attach, Qt::LeftButton);
                 QWidget *entry = nullptr;
                 if (!QTest::qWaitFor([&] {
                         return (entry = window->findChild<QWidget *>(QStringLiteral("menuRecentFiles"))) && entry->isVisible();
                     }))
                     return nullptr;
                 entry->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(entry, Qt::Key_Return);
                 ResourceSelectPage *page = nullptr;
                 if (!QTest::qWaitFor([&] { return (page = keystest::shown<ResourceSelectPage>(window.get())) && page->model()->rowCount() > 0; }))
                     return nullptr;
                 QWidget *list = page->list()->listView();
                 QTest::mouseClick(page->searchField(), Qt::LeftButton);
                 return tabTo(list, 6) ? list : nullptr;
             }},
            {QStringLiteral("选中的声音"),
             [this]() -> QWidget * {
                 QTest::mouseClick(frame()->userWidget()->avatarButton(), Qt::LeftButton);
                 EditAvatarPage *editor = nullptr;
                 QPushButton *chosen = nullptr;
                 if (!QTest::qWaitFor([&] {
                         AvatarPage *page = keystest::shown<AvatarPage>(window.get());
                         editor = page ? qobject_cast<EditAvatarPage *>(page->content()) : nullptr;
                         chosen = nullptr;
                         if (!editor)
                             return false;
                         for (QPushButton *tile : editor->voiceTiles()) {
                             if (tile->accessibleName() == QStringLiteral("我的声音"))
                                 chosen = tile;
                         }
                         return chosen && chosen->isVisible() && editor->cubit()->state().selectedVoiceId == QStringLiteral("voice-v1");
                     }))
                     return nullptr;
                 return backtabFromLastTile(editor, chosen) ? chosen : nullptr;
             }},
            {QStringLiteral("另选的声音"),
             [this]() -> QWidget * {
                 QTest::mouseClick(frame()->userWidget()->avatarButton(), Qt::LeftButton);
                 EditAvatarPage *editor = nullptr;
                 const auto tile = [&](const QString &name) -> QPushButton * {
                     for (QPushButton *t : editor->voiceTiles()) {
                         if (t->accessibleName() == name && t->isVisible())
                             return t;
                     }
                     return nullptr;
                 };
                 if (!QTest::qWaitFor([&] {
                         AvatarPage *page = keystest::shown<AvatarPage>(window.get());
                         editor = page ? qobject_cast<EditAvatarPage *>(page->content()) : nullptr;
                         return editor && tile(QStringLiteral("朗读腔"));
                     }))
                     return nullptr;
                 // Chosen by Space: the row is made anew and the new tile keeps the keyboard.
                 if (!backtabFromLastTile(editor, tile(QStringLiteral("朗读腔"))))
                     return nullptr;
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                 QWidget *now = nullptr;
                 const bool chosen = QTest::qWaitFor([&] {
                     now = tile(QStringLiteral("朗读腔"));
                     return now && now->hasFocus() && editor->cubit()->state().selectedVoiceId == QStringLiteral("voice-v2");
                 });
                 return chosen ? now : nullptr;
             }},
        };
        QStringList faults;
        for (const Stop &stop : stops) {
            QWidget *w = stop.open();
            if (!w || QApplication::focusWidget() != w)
                faults << stop.name + QStringLiteral(": never held the keyboard; it is on ")
                              + (QApplication::focusWidget() ? describeWidget(QApplication::focusWidget()) : QStringLiteral("nothing"));
            else {
                // Once laid out: a row made anew places its tiles on the next turn, and may be
                // made anew again meanwhile, the keyboard going to the new tile: the holder is
                // looked up each time, never kept.
                const QMetaObject *type = w->metaObject();
                const QString name = w->accessibleName();
                const auto holder = [&]() -> QWidget * {
                    QWidget *f = QApplication::focusWidget();
                    return f && f->metaObject() == type && f->accessibleName() == name ? f : nullptr;
                };
                if (!QTest::qWaitFor([&] { return holder() && ringShows(holder()); }, 2000))
                    faults << stop.name
                                  + (holder() ? QStringLiteral(": no ring (%1 px)").arg(ringPixels(holder()))
                                              : QStringLiteral(": the keyboard left it for ") + keyboardWhere());
            }
            closeDialogs();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Qt's own file chooser, opened as the program opens it to pick files and to save a copy:
    // each control a Tab round reaches (the fields, the combo boxes, the tool and push
    // buttons, the side bar and the file list) shows the kit's ring while it holds the
    // keyboard after keyboard use, and not once a press of the mouse put the rings away;
    // the lists ring their current item too. Qt's style alone marks few of them.
    void qtDialogsShowTheirRings()
    {
        const QDir folder(dir.filePath(QStringLiteral("chooser")));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        for (const QString &name : {QStringLiteral("notes.txt"), QStringLiteral("report.txt")}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("ring\n") > 0);
        }
        // Qt keeps the chooser's places and the form of its file list between runs: each is
        // set here, the file list as a table of rows in one chooser and as a list in the other.
        const struct {
            QString name;
            std::function<void(std::shared_ptr<bool>)> open;
            QFileDialog::ViewMode form;
            QString fileList;
        } choosers[] = {
            {QStringLiteral("选择文件"), [](std::shared_ptr<bool> closed) { pickFiles(closed); }, QFileDialog::Detail,
             QStringLiteral("treeView")},
            {QStringLiteral("另存为"),
             [&](std::shared_ptr<bool> closed) { saveCopy(folder.filePath(QStringLiteral("notes.txt")), closed); },
             QFileDialog::List, QStringLiteral("listView")},
        };
        for (const auto &c : choosers) {
            auto closed = std::make_shared<bool>(false);
            c.open(closed);
            QFileDialog *chooser = nullptr;
            QTRY_VERIFY2((chooser = openChooser()) && chooser->isActiveWindow()
                             && chooser->isAncestorOf(QApplication::focusWidget()),
                         qPrintable(c.name));
            auto *files = chooser->findChild<QAbstractItemView *>(c.fileList);
            QVERIFY2(files && chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")),
                     qPrintable(c.name + QStringLiteral(": not Qt's own chooser")));
            // The folder among the places: the side bar shows it chosen.
            const QList<QUrl> places = {QUrl::fromLocalFile(QDir::rootPath()), QUrl::fromLocalFile(QDir::homePath())};
            chooser->setSidebarUrls(places + QList<QUrl>{QUrl::fromLocalFile(folder.path())});
            chooser->setViewMode(c.form);
            chooser->setDirectory(folder.path());
            QTRY_VERIFY2(files->model()->rowCount(files->rootIndex()) == 2, qPrintable(c.name));

            QStringList faults;
            QStringList reached;
            QList<QWidget *> seen;
            for (int press = 0; press < 30; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *stop = QApplication::focusWidget();
                if (!stop || seen.contains(stop))
                    break;
                seen << stop;
                const QString who = c.name + u' ' + describeWidget(stop);
                if (!chooser->isAncestorOf(stop)) {
                    faults << who + QStringLiteral(": the keyboard left the chooser");
                    break;
                }
                reached << QString::fromLatin1(stop->metaObject()->className()) << stop->objectName();
                if (qobject_cast<QAbstractButton *>(stop))
                    reached << QString::fromLatin1(qobject_cast<QToolButton *>(stop) ? "tool button" : "push button");
                const int marked = ringPixels(stop);
                const int away = pixelsWithKeyboardAway(stop);
                if (marked < 8 || away < 8)
                    faults << who + QStringLiteral(": no ring (%1 px against no keyboard use, %2 px against the keyboard away)")
                                        .arg(marked)
                                        .arg(away);
                // A list holding the keyboard rings its current item as well, where its keys act
                // (the side bar has none: its place is chosen, not current).
                auto *view = qobject_cast<QAbstractItemView *>(stop);
                if (view && view->currentIndex().isValid()) {
                    const QRect item = view->visualRect(view->currentIndex()) & view->viewport()->rect();
                    const QRect area = QRect(view->viewport()->mapTo(chooser, item.topLeft()), item.size());
                    const int onItem = item.isEmpty() ? 0 : ringPixels(stop, area);
                    if (onItem < 8)
                        faults << who + QStringLiteral(": no ring on its current item (%1 px)").arg(onItem);
                    reached << stop->objectName() + QStringLiteral("'s current item");
                }
            }
            const QStringList kinds = {QStringLiteral("fileNameEdit"), QStringLiteral("fileTypeCombo"),
                                       QStringLiteral("lookInCombo"),  QStringLiteral("sidebar"),
                                       c.fileList,                     c.fileList + QStringLiteral("'s current item"),
                                       QStringLiteral("tool button"),  QStringLiteral("push button")};
            for (const QString &kind : kinds) {
                if (!reached.contains(kind))
                    faults << c.name + QStringLiteral(": a Tab round never reaches ") + kind;
            }
            // A press of the mouse puts the rings away: the list it lands on shows none.
            const QRect firstRow = files->visualRect(files->model()->index(0, 0, files->rootIndex()));
            QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, firstRow.center());
            if (QApplication::focusWidget() != files || ui::showsFocusRing(files))
                faults << c.name + QStringLiteral(": a click on the file list leaves the keyboard on ")
                              + describeWidget(QApplication::focusWidget()) + QStringLiteral(" with its ring");
            // Qt keeps the places for the next chooser: not the folder, which goes with the test.
            chooser->setSidebarUrls(places);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY2(*closed, qPrintable(c.name));
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        }
    }

    // The chat header's icons: Tab reaches each with its ring; one that rebuilds the header
    // (置顶) leaves the keyboard on its successor, ringed.
    void theChatHeaderIconsShowTheirRings()
    {
        ChatPage *page = openChat();
        QVERIFY(page);
        ui::DesktopActionsBar *bar = nullptr;
        QTRY_VERIFY((bar = page->findChild<ui::DesktopActionsBar *>()) && bar->isVisible() && bar->action(QStringLiteral("pin")));
        for (const QString &name : {QStringLiteral("pin"), QStringLiteral("newChat")}) {
            QWidget *icon = bar->action(name);
            QVERIFY2(icon, qPrintable(name));
            QVERIFY2(tabTo(icon), qPrintable(name + u' ' + keyboardWhere()));
            QVERIFY2(ringShows(icon), qPrintable(name + QStringLiteral(": no ring (%1 px)").arg(ringPixels(icon))));
        }
        QWidget *pin = nullptr;
        QTRY_VERIFY((bar = page->findChild<ui::DesktopActionsBar *>()) && (pin = bar->action(QStringLiteral("pin"))));
        QVERIFY(tabTo(pin));
        const QString before = pin->accessibleName();
        QTest::keyClick(pin, Qt::Key_Space);
        QWidget *after = nullptr;
        QTRY_VERIFY2((after = QApplication::focusWidget()) && after->accessibleName() != before
                         && (after->accessibleName() == QStringLiteral("置顶") || after->accessibleName() == QStringLiteral("取消置顶")),
                     qPrintable(after ? describeWidget(after) + u' ' + after->accessibleName() : QStringLiteral("nothing")));
        QVERIFY2(after->isVisible() && ringShows(after), qPrintable(QStringLiteral("%1 px").arg(ringPixels(after))));
        QTest::keyClick(after, Qt::Key_Space);  // as it was
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == before);
    }

    // The header made anew while 新对话's confirmation is open (the conversation list's answer
    // came meanwhile): closing it by keys gives the keyboard to the new 新对话, ringed.
    void aHeaderMadeAnewUnderItsConfirmationKeepsTheKeyboard()
    {
        ChatPage *page = openChat();
        QVERIFY(page);
        const auto newChat = [&]() -> QWidget * {
            auto *bar = page->findChild<ui::DesktopActionsBar *>();
            return bar && bar->isVisible() ? bar->action(QStringLiteral("newChat")) : nullptr;
        };
        QTRY_VERIFY(newChat());
        QVERIFY2(tabTo(newChat()), qPrintable(keyboardWhere()));
        QTest::keyClick(newChat(), Qt::Key_Space);
        PageDialog *confirmation = nullptr;
        QTRY_VERIFY((confirmation = keystest::shown<PageDialog>(window.get())) && confirmation->isAncestorOf(QApplication::focusWidget()));
        const QPointer<QWidget> old = newChat();
        frame()->conversationCubit()->refreshConversations();
        QTRY_VERIFY(!old && newChat());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!confirmation->isVisible());
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus == newChat(), qPrintable(focus ? describeWidget(focus) + u' ' + focus->accessibleName() : QStringLiteral("nothing")));
        QVERIFY(ui::showsFocusRing(focus));
        QVERIFY2(ringShows(focus), qPrintable(QStringLiteral("%1 px").arg(ringPixels(focus))));
    }

    // A menu opened by a click and closed by a key gives the keyboard back to its button with
    // the ring, as keys act there next: Esc, and Return on an entry (the permission's
    // 分享可用).
    void aMenuClosedByAKeyRingsItsButton()
    {
        const struct {
            QString name;
            QList<int> keys;
            RolePermission chosen;
        } cases[] = {
            {QStringLiteral("Esc"), {Qt::Key_Escape}, RolePermission::private_},
            {QStringLiteral("Return on 分享可用"), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, RolePermission::shareable},
        };
        for (const auto &c : cases) {
            QTest::mouseClick(frame()->userWidget()->avatarButton(), Qt::LeftButton);
            EditAvatarPage *editor = nullptr;
            QTRY_VERIFY((editor = [&]() -> EditAvatarPage * {
                AvatarPage *page = keystest::shown<AvatarPage>(window.get());
                auto *e = page ? qobject_cast<EditAvatarPage *>(page->content()) : nullptr;
                return e && e->permissionRow()->isVisible() ? e : nullptr;
            }()));
            editor->cubit()->updatePermission(RolePermission::private_);
            QPushButton *row = editor->permissionRow();
            QTest::mouseClick(row, Qt::LeftButton);
            QMenu *menu = nullptr;
            QTRY_VERIFY2((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), qPrintable(c.name));
            for (const int key : c.keys)
                QTest::keyClick(menu, Qt::Key(key));
            QTRY_VERIFY2(!QApplication::activePopupWidget(), qPrintable(c.name));
            QCOMPARE(editor->cubit()->state().permission, c.chosen);
            QTRY_VERIFY2(QApplication::focusWidget() == row, qPrintable(c.name + u' ' + keyboardWhere()));
            QVERIFY2(ui::showsFocusRing(row), qPrintable(c.name + QStringLiteral(": the window shows no rings")));
            QVERIFY2(ringShows(row), qPrintable(c.name + QStringLiteral(": no ring (%1 px)").arg(ringPixels(row))));
            // The offscreen platform leaves no window active once the menu's own window goes.
            const QPointer<QMenu> gone(menu);
            QTRY_VERIFY(!gone);
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            closeDialogs();
        }
    }

    // A scroll area that only passes the keyboard on is no stop of its own: a Tab round of
    // each form stops on its controls, each shown, and never on the area.
    void formsStopOnlyOnTheirControls()
    {
        const struct {
            QString name;
            QString location;
            QStringList controls;  // accessible names of controls inside the area the round reaches
        } forms[] = {
            {QStringLiteral("创建空白分身"), routeLocation(QStringLiteral("/create_empty_avatar")), {}},
            {QStringLiteral("群设置"), routeLocation(QStringLiteral("/group/setting"), {{QStringLiteral("groupId"), QStringLiteral("ring-group")}}),
             {QStringLiteral("修改群名称")}},
            {QStringLiteral("会员权益"), routeLocation(QStringLiteral("/member"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}}),
             {QStringLiteral("会员续费")}},
            {QStringLiteral("分身装扮"), routeLocation(QStringLiteral("/avatar_decoration"), {{QStringLiteral("avatarCode"), QStringLiteral("AV1001")}}),
             {QStringLiteral("个人简介")}},
        };
        for (const auto &form : forms) {
            QVERIFY2(router()->push(form.location), qPrintable(form.name));
            QWidget *page = nullptr;
            QTRY_VERIFY2((page = router()->currentPage()) && page->isVisible()
                             && std::all_of(form.controls.begin(), form.controls.end(),
                                            [&](const QString &name) { return keystest::named(page, name); }),
                         qPrintable(form.name));
            // From the page's first stop, as the user starts there.
            if (!QApplication::focusWidget() || !page->isAncestorOf(QApplication::focusWidget())) {
                QWidget *back = page->findChild<ui::BackButton *>();
                QVERIFY2(back, qPrintable(form.name));
                back->setFocus(Qt::TabFocusReason);
            }
            const QList<QWidget *> round = testing_support::walkTabChain(12);
            QStringList bare;
            for (QWidget *w : round) {
                if (qobject_cast<QAbstractScrollArea *>(w) && !qobject_cast<QPlainTextEdit *>(w))
                    bare << describeWidget(w);
            }
            QVERIFY2(bare.isEmpty(), qPrintable(form.name + u'\n' + bare.join(u'\n')));
            for (const QString &name : form.controls)
                QVERIFY2(round.contains(keystest::named(page, name)), qPrintable(form.name + QStringLiteral(": never reaches ") + name));
            if (auto *create = qobject_cast<CreateEmptyAvatarScreen *>(page)) {
                for (QWidget *control : std::initializer_list<QWidget *>{create->nameField(), create->descriptionField(),
                                                                          create->findChild<QWidget *>(QStringLiteral("emptyAvatarBack"))})
                    QVERIFY2(control && round.contains(control), qPrintable(control ? describeWidget(control) : QStringLiteral("missing")));
            }
            closeDialogs();
        }
    }

    // Share mode covers every message with its tick layer: the keyboard, on the 分享 that
    // started it, goes to that message, ringed, where Space ticks it; no covered control
    // is a stop while it lasts; Esc ends it and gives the keyboard back to 分享.
    void shareModeKeepsTheKeyboardInSight()
    {
        ChatPage *page = openChat();
        QVERIFY(page);
        QWidget *share = keystest::named(page, QStringLiteral("分享"));
        QVERIFY(share);
        page->findChild<ui::DesktopActionsBar *>()->action(QStringLiteral("newChat"))->setFocus(Qt::TabFocusReason);
        QVERIFY(tabTo(share, 80));
        QTest::keyClick(share, Qt::Key_Space);
        ChatShareCubit *cubit = page->shareCubit();
        QTRY_VERIFY(cubit->state().isShare);
        QWidget *holder = nullptr;
        QTRY_VERIFY2((holder = QApplication::focusWidget()) && holder != share && holder->isVisible() && !coveredWithin(holder),
                     qPrintable(QApplication::focusWidget() ? describeWidget(QApplication::focusWidget()) : QStringLiteral("nothing")));
        QVERIFY2(qobject_cast<ShareTapLayer *>(holder), qPrintable(describeWidget(holder)));
        QVERIFY(holder->parentWidget()->isAncestorOf(share));
        QVERIFY2(ringShows(holder), qPrintable(QStringLiteral("%1 px").arg(ringPixels(holder))));
        const auto ticked = cubit->state().selectedMessageIds.size();
        QTest::keyClick(holder, Qt::Key_Space);
        QTRY_VERIFY(cubit->state().selectedMessageIds.size() != ticked);

        QStringList covered;
        bool reachedPanel = false;
        auto *view = page->findChild<ChatShareView *>();
        for (QWidget *w : testing_support::walkTabChain(60)) {
            if (coveredWithin(w))
                covered << describeWidget(w) + u' ' + w->accessibleName();
            reachedPanel = reachedPanel || (view && view->isAncestorOf(w));
        }
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(u'\n')));
        QVERIFY(reachedPanel);

        holder->setFocus(Qt::TabFocusReason);
        QTest::keyClick(holder, Qt::Key_Escape);
        QTRY_VERIFY(!cubit->state().isShare);
        QTRY_COMPARE(QApplication::focusWidget(), share);
    }

    // 编辑分身 scrolled to its end: a Tab round brings its picture, far above, into view as it
    // takes the keyboard.
    void aStopTakingTheKeyboardScrollsIntoView()
    {
        QVERIFY(router()->push(routeLocation(QStringLiteral("/edit_avatar"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}})));
        edit_avatar::EditAvatarScreen *screen = nullptr;
        QTRY_VERIFY((screen = qobject_cast<edit_avatar::EditAvatarScreen *>(router()->currentPage())) && screen->isVisible()
                    && screen->editor()->state().isDataInitialized);
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("editorScroll"));
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        QTRY_VERIFY2(bar->maximum() > screen->picture()->height(), "the editor fits its window: nothing to scroll");
        bar->setValue(bar->maximum());
        QVERIFY(!testing_support::isOnScreen(screen->picture()));
        // From the back arrow: 保存 takes no focus while there is nothing to save.
        auto *back = keystest::shown<ui::BackButton>(screen);
        QVERIFY(back);
        back->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(back));
        QVERIFY2(tabTo(screen->picture(), 3), qPrintable(describeWidget(QApplication::focusWidget())));
        QVERIFY(testing_support::isOnScreen(screen->picture()));
        const QRect shown = QRect(screen->picture()->mapTo(scroll->viewport(), QPoint(0, 0)), screen->picture()->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown), "the picture is only partly in view");
    }
};

QTEST_MAIN(KeyboardSightTest)
#include "keyboard_sight_test.moc"
