// The real window over the sample service: what takes a click takes the keys. The domain
// chips of 关注更多 and of the member picker, the voice recorder's panel, the empty file
// box of 资源配置 and the senders' pictures of the group chat are reached by Tab, show the
// ring, and act on Space and Return as on a click.
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/text_controller.h"
#include "app/my_app.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/chat/input/chat_input.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/explore/desktop_follow_sidebar.h"
#include "app/presentation/explore/explore_avatar_search_screen.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/group/select_member_screen.h"
#include "app/presentation/group_chat/group_chat_bubble.h"
#include "app/presentation/group_chat/group_chat_cubit.h"
#include "app/presentation/group_chat/group_chat_screen.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/filter_menu_widget.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"
#include "tests/support/focus_walk.h"
#include "tests/support/toast_support.h"
#include "tests/voice/voice_fakes.h"
#include "tests/webviews/fake_web_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace app;
using keystest::tabTo;
using testing_support::describeWidget;

namespace {

// A page that holds a row of domain chips, opened as the user opens it: the page, its chips
// and the search field above them.
struct ChipsHost {
    // Goes into the failure messages, so a failed check tells which of the rows it came from.
    QString name;
    // Gives null when the page did not come up in time; the case checks for that before it hands
    // the result to the two functions below.
    std::function<QWidget *()> open;
    // Casts the widget from the same row's open() without a check, so the functions of one row
    // must agree on the page's type.
    std::function<ui::FilterMenuWidget *(QWidget *)> chips;
    std::function<QWidget *(QWidget *)> field;
};

// Asked for files: counts the asks and chooses nothing.
class CountingPicker : public FilePickerBackend {
public:
    int asked = 0;
    // The body runs as soon as it is called and never suspends, so the count has risen by the time
    // the call returns.
    QCoro::Task<std::optional<FilePickerResult>> pickFiles(FileType, bool, QStringList) override
    {
        ++asked;
        // No result stands for a chooser closed without a choice. The test presses the same box a
        // second time, so it relies on the box still standing after the first ask.
        co_return std::nullopt;
    }
};

}  // namespace

// One window serves all the cases: initTestCase builds it, each case opens its page from the main
// screen or by a route, and cleanup brings the window back to the bottom page. A new case can
// therefore count on starting there, and must not leave state that closeDialogs() and the picker's
// reset don't undo.
class ClickKeysTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<FakeWebViewScope> webViews;
    // Declared last, so it is destroyed first, before the fakes, the folder and the service it
    // runs on, even where cleanupTestCase did not get to reset it.
    std::unique_ptr<MyApp> window;

    // Looked up anew at each call; the callers use the result unchecked, which is why initTestCase
    // waits for the page before any case runs.
    MainPage *frame() const { return window->findChild<MainPage *>(); }
    AppRouter *router() const { return window->router(); }

    // Finishes the dialogs with no answer, waits until none is visible, then unwinds the router. A
    // failed wait returns from this helper alone, so the pages pushed on the router then stay.
    void closeDialogs()
    {
        for (PageDialog *d : window->findChildren<PageDialog *>())
            d->finish(std::nullopt);
        QTRY_VERIFY(!keystest::shown<PageDialog>(window.get()));
        // The bottom page stays: from a depth of 3 it pops twice. No events run in this loop, so
        // pop() has to lower the depth at once.
        while (router()->depth() > 1)
            router()->pop();
    }

    QStringList toasts() const { return testing_support::toastMessages(window->findChild<ToastOverlayHost *>()); }

    // The avatar page's 资源配置, through the footer's avatar and the side bar.
    ResourceConfigPage *openResources()
    {
        QTest::mouseClick(frame()->userWidget()->avatarButton(), Qt::LeftButton);
        AvatarPage *page = nullptr;
        // The page is looked up again at every poll, so `page` is the one that met the condition.
        // The avatar buttons show that the side bar has been filled, before its entry is clicked.
        if (!QTest::qWaitFor([&] { return (page = keystest::shown<AvatarPage>(window.get())) && !page->sidebar()->avatarButtons().isEmpty(); }))
            return nullptr;
        QTest::mouseClick(page->sidebar()->entry(SidebarMenuItem::resourceConfig), Qt::LeftButton);
        ResourceConfigPage *config = nullptr;
        // The cast gives null as long as the page still shows other content, which keeps the wait
        // going.
        const bool shown = QTest::qWaitFor([&] { return (config = qobject_cast<ResourceConfigPage *>(page->content())) && config->isVisible(); });
        // After a timeout `config` may point at a page that never became visible, so the wait's
        // result decides, not the pointer.
        return shown ? config : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        // In place before the window is built, and dropped after it in cleanupTestCase.
        webViews = std::make_unique<FakeWebViewScope>();
        QVERIFY(keystest::startPastTheConsent());
        QVERIFY(keystest::reopenAppWindow(window, AppLayout::desktop));
        // An active window may not have its main page yet, and the cases click on frame() straight
        // away.
        QTRY_VERIFY(frame() && frame()->isVisible());
    }

    // A failed case leaves nothing open for the next.
    void cleanup()
    {
        // Runs after a failed case too, where an early return would otherwise leave the counting
        // picker installed for the next one.
        FilePickerBackend::setCurrent(nullptr);
        closeDialogs();
    }

    void cleanupTestCase()
    {
        // The window goes first, while the fake web views are still there for its pages.
        keystest::closeAppWindow(window);
        webViews.reset();
    }

    // From the search field, Tab reaches the chips, on the chosen one, with the ring; the
    // arrows walk them, and Space and Return choose as a click does.
    void theDomainChipsTakeKeys()
    {
        const ChipsHost hosts[] = {
            {QStringLiteral("关注更多"),
             [this]() -> QWidget * {
                 QTest::mouseClick(frame()->worldButton(), Qt::LeftButton);
                 AvatarWorldPage *world = nullptr;
                 if (!QTest::qWaitFor([&] { return (world = keystest::shown<AvatarWorldPage>(window.get())) && world->sidebar()->followMoreButton()->isVisible(); }))
                     return nullptr;
                 QTest::mouseClick(world->sidebar()->followMoreButton(), Qt::LeftButton);
                 ExploreAvatarSearchScreen *screen = nullptr;
                 const bool shown = QTest::qWaitFor([&] { return (screen = keystest::shown<ExploreAvatarSearchScreen>(window.get())) != nullptr; });
                 return shown ? screen : nullptr;
             },
             [](QWidget *page) { return static_cast<ExploreAvatarSearchScreen *>(page)->filter(); },
             [](QWidget *page) -> QWidget * { return static_cast<ExploreAvatarSearchScreen *>(page)->searchBox()->field(); }},
            {QStringLiteral("选择成员"),
             [this]() -> QWidget * {
                 QTest::mouseClick(frame()->searchBar()->addButton(), Qt::LeftButton);
                 SelectMemberScreen *screen = nullptr;
                 // Waits for content() as well, because this row's chips and field functions
                 // dereference it.
                 const bool shown = QTest::qWaitFor([&] { return (screen = keystest::shown<SelectMemberScreen>(window.get())) && screen->content(); });
                 return shown ? screen : nullptr;
             },
             [](QWidget *page) { return static_cast<SelectMemberScreen *>(page)->content()->filter(); },
             [](QWidget *page) -> QWidget * { return static_cast<SelectMemberScreen *>(page)->content()->searchField(); }},
        };
        for (const ChipsHost &host : hosts) {
            QWidget *page = host.open();
            QVERIFY2(page, qPrintable(host.name + QStringLiteral(": did not open")));
            ui::FilterMenuWidget *chips = host.chips(page);
            // The walk goes as far as index 2, so it needs at least three chips.
            QTRY_VERIFY2(chips->isVisible() && chips->chipRects().size() > 2, qPrintable(host.name));
            QVERIFY(chips->isSelected(0));
            QWidget *field = host.field(page);
            // Gives the walk a known start: the keyboard is in the search field whatever had it
            // when the page opened.
            QTest::mouseClick(field, Qt::LeftButton);
            QVERIFY2(tabTo(chips, 5), qPrintable(host.name + QStringLiteral(": Tab stops at ") + describeWidget(QApplication::focusWidget())));
            QCOMPARE(chips->currentIndex(), 0);
            QVERIFY2(testing_support::showsFocusRing(chips), qPrintable(host.name + QStringLiteral(": no ring")));
            // The arrow moves the current chip and the key after it chooses: from 0, Right and
            // Space choose 1, then Right and Return choose 2.
            QTest::keyClick(chips, Qt::Key_Right);
            QTest::keyClick(chips, Qt::Key_Space);
            QTRY_VERIFY2(chips->isSelected(1), qPrintable(host.name + QStringLiteral(": Space chose nothing")));
            QTest::keyClick(chips, Qt::Key_Right);
            QTest::keyClick(chips, Qt::Key_Return);
            QTRY_VERIFY2(chips->isSelected(2), qPrintable(host.name + QStringLiteral(": Return chose nothing")));
            // Choosing must not take the keyboard away, and the next Tab leaves the whole row,
            // since the chips are one stop together.
            QCOMPARE(QApplication::focusWidget(), chips);
            QTest::keyClick(chips, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != chips);
            // The next row opens its page from the main screen, and cleanup runs only once the
            // whole case is over.
            closeDialogs();
        }
    }

    // The recorder's panel: Space starts a recording, Return stops it, and 开始导入 then
    // sends it rather than asking for one.
    void theVoiceRecorderTakesKeys()
    {
        voicetest::RecorderMaker recorders;
        ResourceConfigPage *config = openResources();
        QVERIFY(config);
        QAbstractButton *voiceKind = config->kindButtons().at(3);
        config->kindButtons().first()->setFocus(Qt::TabFocusReason);
        // Three presses are just enough from the first kind to the one at index 3: 0 to 1, 1 to 2,
        // 2 to 3.
        QVERIFY(tabTo(voiceKind, 3));
        QTest::keyClick(voiceKind, Qt::Key_Space);
        QTRY_COMPARE(config->cubit()->state().selectedType, ResourceType::voice);
        // Looked up only after the voice kind is selected, when its panel is expected on the page.
        auto *panel = config->findChild<ResourceVoiceWidget *>();
        QVERIFY(panel);
        QVERIFY2(tabTo(panel, 3), qPrintable(describeWidget(QApplication::focusWidget())));
        QVERIFY(testing_support::showsFocusRing(panel));
        QTest::keyClick(panel, Qt::Key_Space);
        QTRY_VERIFY(config->voice()->state().isRecording);
        QTest::keyClick(panel, Qt::Key_Return);
        QTRY_VERIFY(config->voice()->state().isRecorded && !config->voice()->state().isRecording);
        // The fake recorder writes nothing: the file it would have left.
        QFile recording(config->voice()->recordedPath());
        // Written after the stop, at the path the recorder's state names, and closed before the
        // import so that the bytes are on disk when it reads them.
        QVERIFY(recording.open(QIODevice::WriteOnly));
        recording.write(voicetest::m4aFile(2000));
        recording.close();
        QVERIFY(tabTo(config->importButton(), 4));
        QTest::keyClick(config->importButton(), Qt::Key_Return);
        QTRY_VERIFY2(toasts().contains(QStringLiteral("语音导入成功")), qPrintable(toasts().join(u',')));
        QVERIFY(!toasts().contains(QStringLiteral("请先录制语音")));
        QFile::remove(recording.fileName());
    }

    // The empty file box: Return and Space open the chooser.
    void theEmptyFileBoxTakesKeys()
    {
        // The test keeps its own share of the picker, to read the count after handing it over.
        auto picker = std::make_shared<CountingPicker>();
        FilePickerBackend::setCurrent(picker);
        ResourceConfigPage *config = openResources();
        QVERIFY(config);
        QCOMPARE(config->cubit()->state().selectedType, ResourceType::file);
        QWidget *box = nullptr;
        // Hidden widgets of the same name are passed over; with several visible ones the last
        // would be taken.
        for (QWidget *w : config->importBox()->findChildren<QWidget *>()) {
            if (w->isVisible() && w->accessibleName() == QStringLiteral("拖拽文件到此处或点击选择"))
                box = w;
        }
        QVERIFY(box);
        config->kindButtons().first()->setFocus(Qt::TabFocusReason);
        QVERIFY2(tabTo(box, 5), qPrintable(describeWidget(QApplication::focusWidget())));
        QVERIFY(testing_support::showsFocusRing(box));
        QTest::keyClick(box, Qt::Key_Return);
        // Waiting for 1 before the second key ties each ask to its key: Return takes the count
        // from 0 to 1, Space from 1 to 2.
        QTRY_COMPARE(picker->asked, 1);
        QTest::keyClick(box, Qt::Key_Space);
        QTRY_COMPARE(picker->asked, 2);
    }

    // The group chat, once two avatars have answered: each sender's picture, which opens
    // that avatar's chat on a click, is reached by Tab with the ring and opens it on Space;
    // the message list, a stop for the keys that scroll it, shows its ring too.
    void theGroupChatPicturesTakeKeys()
    {
        QVERIFY(router()->push(routeLocation(QStringLiteral("/group/chat"), {{QStringLiteral("groupId"), QStringLiteral("g1")},
                                                                             {QStringLiteral("conversationId"), QStringLiteral("c1")},
                                                                             {QStringLiteral("enableInput"), QStringLiteral("true")}})));
        GroupChatScreen *screen = nullptr;
        QTRY_VERIFY((screen = qobject_cast<GroupChatScreen *>(router()->currentPage())) && screen->isVisible());
        // The message is set and sent by direct calls, as it only has to bring the answers.
        screen->input()->textController()->setText(QStringLiteral("大家好"));
        screen->send();
        // Collected anew at each call, since rows arrive with the answers. The pointing hand picks
        // out the pictures that offer a click.
        const auto pictures = [&] {
            QList<QWidget *> shown;
            for (QWidget *row : screen->list()->viewport()->findChildren<GroupChatBubble *>()) {
                auto *picture = row->findChild<ui::CustomAvatarImage *>();
                if (row->isVisible() && picture && picture->isVisible() && picture->cursor().shape() == Qt::PointingHandCursor)
                    shown.append(picture);
            }
            return shown;
        };
        // Not streaming could also hold before the answers begin, so the two pictures are asked
        // for as well.
        QTRY_VERIFY(!screen->cubit()->state().isStreaming && pictures().size() >= 2);
        const QString location = router()->currentLocation();

        QList<QWidget *> stops{screen->list()};
        stops += pictures();
        for (QWidget *stop : std::as_const(stops)) {
            // Every walk starts from the input line, so one stop's result does not depend on the
            // one before it.
            QTest::mouseClick(screen->chatInput()->findChild<QLineEdit *>(), Qt::LeftButton);
            QVERIFY2(tabTo(stop, 30), qPrintable(describeWidget(stop) + QStringLiteral(" never held the keyboard")));
            QVERIFY2(testing_support::showsFocusRing(stop), qPrintable(describeWidget(stop) + QStringLiteral(": no ring")));
        }
        // The list is first in `stops` and at least two pictures follow, so the last is a picture;
        // the loop's final walk left the keyboard on it.
        QWidget *picture = stops.last();
        QTest::keyClick(picture, Qt::Key_Space);
        // The group's own location begins with /group, so the prefix tells the avatar's chat from
        // it.
        QTRY_VERIFY(router()->currentLocation() != location && router()->currentLocation().startsWith(QStringLiteral("/chat")));
    }
};

// Creates the application and runs the private slots in their declared order, with cleanup after
// each case.
QTEST_MAIN(ClickKeysTest)
#include "click_keys_test.moc"
