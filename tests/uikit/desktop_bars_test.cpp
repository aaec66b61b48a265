/*
 * Drives the desktop bars, the container sheet, the actions bar and the navigation widgets with
 * synthesized mouse and keyboard events. A test hands a widget its data and callbacks; the
 * callbacks bump local counters or append to local lists, which are then compared along with what
 * the widget's accessors report. Rules with no visual part, such as time and badge text, are
 * checked through static calls without a window. Values reached through an animation are read with
 * the QTRY_ macros, which keep the event loop running until they arrive. The test class has no
 * fields; the one process-wide setting touched is the navigation bar's default back handler, which
 * navigationSlots sets and clears again.
 */
#include "app/ui/kit/desktop_actions_bar.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/desktop_container.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace app::ui;

namespace {

// Times travel as decimal text of milliseconds since the epoch. The test dates are built in local
// time, so the expected clock text is the same on a machine in another zone.
QString at(const QDateTime &t) { return QString::number(t.toMSecsSinceEpoch()); }

// Conversation type 1 is the plain kind used for rows; fromRecord() below passes type 2 and
// expects isGroup(). Fields not set here keep their defaults, so a row has no title, time or
// unread count of its own.
ConversationBarItem item(qint64 id, bool pinned = false)
{
    ConversationBarItem c;
    c.id = id;
    c.conversationType = 1;
    c.avatarName = QStringLiteral("分身 %1").arg(id);
    c.isPinned = pinned;
    return c;
}

// A QCoro task starts running when it is called, so the counter has risen by the time the call
// returns, whether or not the caller awaits the task. The int must outlive the call, which holds
// for the locals of the paging test.
QCoro::Task<> count(int *n)
{
    ++*n;
    co_return;
}

// A conversation record as the service's records spell it.
struct MemberRecord {
    std::optional<QString> avatarUrl;
};
// Each field is optional, so an absent value stays distinct from an empty one. This type is local
// to the test, so fromRecord() has to work by member name rather than on one fixed record class.
// The test fills it by position, so the order of the fields matters.
struct ConversationRecord {
    std::optional<qint64> id;
    std::optional<qint64> conversationType;
    std::optional<QString> avatarName, avatarUrl, lastSessionTitle;
    std::optional<qint64> unreadCount;
    std::optional<QString> lastConversationTime;
    std::optional<bool> isPinned;
    std::optional<QList<MemberRecord>> groupMembers;
};

}  // namespace

// Qt Test runs each private slot as one test. A slot whose name ends in _data is not a test
// itself: it supplies the rows for the slot of the same name.
class DesktopBarsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows are judged against 9 March 2026, 15:30, the clock that formatTime() passes in. The
    // same calendar day gives hours and minutes, the day before gives a word, and other days give
    // month and day without padding or year.
    void formatTime_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("shown");
        const QDateTime now(QDate(2026, 3, 9), QTime(15, 30));
        QTest::newRow("absent") << std::optional<QString>() << QString();
        QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
        QTest::newRow("today") << std::optional<QString>(at(QDateTime(QDate(2026, 3, 9), QTime(9, 5)))) << "09:05";
        // 23:59 is just 15 hours 31 minutes before the clock, yet it counts as yesterday: the
        // calendar date decides, not the hours elapsed.
        QTest::newRow("yesterday") << std::optional<QString>(at(QDateTime(QDate(2026, 3, 8), QTime(23, 59)))) << "昨天";
        QTest::newRow("earlier") << std::optional<QString>(at(QDateTime(QDate(2026, 3, 7), QTime(8, 0)))) << "3/7";
        QTest::newRow("last year") << std::optional<QString>(at(QDateTime(QDate(2025, 12, 25), QTime(8, 0)))) << "12/25";
        // A day after the clock is treated like a distant past one and shown as month and day.
        QTest::newRow("later day") << std::optional<QString>(at(QDateTime(QDate(2026, 3, 10), QTime(8, 0)))) << "3/10";
        // Text that is no number falls back to the clock itself, hence 15:30.
        QTest::newRow("not a number") << std::optional<QString>(QStringLiteral("soon")) << "15:30";
        // This is the largest qint64, so it still parses as a number, yet the result is empty text
        // rather than the fallback of the row above.
        QTest::newRow("out of range") << std::optional<QString>(QStringLiteral("9223372036854775807")) << QString();
    }
    void formatTime()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, shown);
        // The clock is an argument, so the result does not depend on the day the test runs.
        const QDateTime now(QDate(2026, 3, 9), QTime(15, 30));
        QCOMPARE(DesktopConversationBar::formatTime(text, now), shown);
    }

    void yesterdayAcrossADaylightSavingChange()
    {
        // Whatever the zone, the calendar day before is "昨天".
        const QDateTime now(QDate(2026, 3, 30), QTime(0, 30));
        // In European zones the clocks go forward on 29 March 2026, so that day has 23 hours.
        // Dividing the time between the two midnights by 24 hours would give 0 days and wrongly
        // yield a clock time.
        const QDateTime before(QDate(2026, 3, 29), QTime(0, 10));
        QCOMPARE(DesktopConversationBar::formatTime(at(before), now), QStringLiteral("昨天"));
    }

    // An absent, zero or negative count gives no badge text. 99 is the last number written out;
    // from 100 on the text stays "99+", so the badge cannot grow wider.
    void badge()
    {
        QCOMPARE(DesktopConversationBar::badgeText(std::nullopt), QString());
        QCOMPARE(DesktopConversationBar::badgeText(0), QString());
        QCOMPARE(DesktopConversationBar::badgeText(-3), QString());
        QCOMPARE(DesktopConversationBar::badgeText(5), QStringLiteral("5"));
        QCOMPARE(DesktopConversationBar::badgeText(99), QStringLiteral("99"));
        QCOMPARE(DesktopConversationBar::badgeText(100), QStringLiteral("99+"));
        QCOMPARE(DesktopConversationBar::badgeText(250), QStringLiteral("99+"));
    }

    void fromRecord()
    {
        // Type 2 with a member list makes a group. The middle member has no picture and is
        // skipped, so three members give two pictures in their original order.
        ConversationRecord r{7, 2, QStringLiteral("群"), std::nullopt, std::nullopt, 3, QStringLiteral("1"), true,
                             QList<MemberRecord>{{QStringLiteral("a")}, {std::nullopt}, {QStringLiteral("b")}}};
        const ConversationBarItem i = ConversationBarItem::fromRecord(r);
        QCOMPARE(i.id, std::optional<qint64>(7));
        QVERIFY(i.pinned() && i.isGroup() && i.showsGroupAvatar());
        QCOMPARE(i.memberPictures(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Whether a group avatar is shown depends on the member list being there, not on its
        // holding a picture. A list with one pictureless member still shows it; resetting the list
        // turns it off.
        r.groupMembers = QList<MemberRecord>{{std::nullopt}};
        QVERIFY(ConversationBarItem::fromRecord(r).showsGroupAvatar());  // a GroupAvatar of no pictures
        QVERIFY(ConversationBarItem::fromRecord(r).memberPictures().isEmpty());
        r.groupMembers.reset();
        QVERIFY(!ConversationBarItem::fromRecord(r).showsGroupAvatar());
    }

    void loggedOutShowsOnlyTheMessage()
    {
        DesktopConversationBar bar({});
        // A conversation is passed on purpose: being logged out has to win over rows that could be
        // shown.
        bar.setData({.conversations = {item(1)}, .loggedIn = false});
        QVERIFY(bar.showsLoggedOut());
        QCOMPARE(bar.loggedOutView()->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("登录后查看您的对话"));
        // The bar was built with no callbacks at all, and its logged-out view then offers no
        // button.
        QVERIFY(!bar.loggedOutView()->loginButton());
        // setData replaces the whole state. This call names no conversations, so the earlier item
        // is gone and the list shows its empty state instead of the row.
        bar.setData({.loggedIn = true});
        QVERIFY(!bar.showsLoggedOut());
        QCOMPARE(bar.list()->stateView()->shown(), StateHandlerWidget::Shown::empty);
    }

    // Follows one row through click, swipe, tap while open, and action. Each step relies on the
    // state the previous one left, and the running size of `selected` shows which gestures count
    // as a selection.
    void rowsSwipeSelectPinAndDelete()
    {
        QList<qint64> selected, pinned, deleted;
        DesktopConversationBar bar({.onSelect = [&](const ConversationBarItem &c) { selected << *c.id; },
                                    .onPin = [&](const ConversationBarItem &c) { pinned << *c.id; },
                                    .onDelete = [&](const ConversationBarItem &c) { deleted << *c.id; }});
        bar.setData({.conversations = {item(1, true), item(2)}, .loggedIn = true});
        bar.resize(320, 400);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        ConversationListView *view = bar.listView();
        // Action 0 is the pin and action 1 the delete. A pinned row offers unpinning instead, with
        // a line break inside the label.
        QCOMPARE(view->actionsFor(0)[0].label, QStringLiteral("取消\n置顶"));
        QCOMPARE(view->actionsFor(1)[0].label, QStringLiteral("置顶"));
        QCOMPARE(view->actionsFor(1)[1].label, QStringLiteral("删除"));

        QWidget *viewport = view->viewport();
        const QRect row2 = view->visualRect(bar.model()->index(1));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, row2.center());
        QCOMPARE(selected, QList<qint64>{2});

        // Swipe row 2 open.
        QPoint p(row2.right() - 10, row2.center().y());
        QTest::mousePress(viewport, Qt::LeftButton, {}, p);
        // Eight moves of 10 px drag 80 px to the left. The pointer then rests for 200 ms before
        // the release, so the row has to open by distance and not by speed.
        for (int i = 0; i < 8; ++i) {
            p.rx() -= 10;
            QTest::mouseMove(viewport, p, 20);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, p, 200);
        // 1.0 is fully open and 0.0 closed. The slide settles by animation after the release,
        // hence the retrying check.
        QTRY_COMPARE(view->existingSlide(1)->value(), 1.0);
        // The swipe began with a press on the row but must not count as a tap, so the one earlier
        // selection stands alone.
        QCOMPARE(selected.size(), 1);

        // The item of an open row takes the tap: it selects and the row stays open.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(row2.left() + 40, row2.center().y()));
        QCOMPARE(selected.size(), 2);
        // The pause gives a closing animation time to move the value; compared at once, 1.0 would
        // also pass for a row that had just begun to close.
        QTest::qWait(300);
        QCOMPARE(view->existingSlide(1)->value(), 1.0);

        // 70 px in from the right edge lands on the inner of the two actions, past the delete
        // action at the edge.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(row2.right() - 70, row2.center().y()));  // "置顶"
        QCOMPARE(pinned, QList<qint64>{2});
        // The pin callback has already run when the click returns, while the row closes afterwards
        // by animation. The click on the action must not select the row as well.
        QTRY_COMPARE(view->existingSlide(1)->value(), 0.0);
        QCOMPARE(selected.size(), 2);

        // The keyboard reaches the rows too.
        view->setFocus();
        view->setCurrentIndex(bar.model()->index(0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(selected.last(), 1);
    }

    // pagingAllowed is the caller's gate over the list: while it is false the footer stays hidden
    // and a refresh does not reach onRefresh, even with hasMore set.
    void pagingFollowsTheCaller()
    {
        int refreshed = 0, loaded = 0;
        DesktopConversationBar bar({.onRefresh = [&] { return count(&refreshed); },
                                    .onLoadMore = [&] { return count(&loaded); }});
        bar.resize(320, 400);
        bar.setData({.conversations = {item(1)}, .hasMore = true, .pagingAllowed = false, .loggedIn = true});
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        PullToRefreshWidget *refresher = bar.list()->refresher();
        QVERIFY(!refresher->footerIndicator()->isVisible());
        refresher->refresh();  // shows the indicator, runs nothing
        // The header still runs through to completed, so the pull gesture ends normally although
        // no callback was called.
        QTRY_COMPARE(refresher->controller()->header(), RefreshController::Header::completed);
        QCOMPARE(refreshed, 0);

        // Differs from the first setData in pagingAllowed alone, so the footer that now appears is
        // due to that flag.
        bar.setData({.conversations = {item(1)}, .hasMore = true, .pagingAllowed = true, .loggedIn = true});
        QVERIFY(refresher->footerIndicator()->isVisible());
        // The completed header needs a moment to return to idle. Waiting for it lets the second
        // refresh start from rest.
        QTRY_COMPARE(refresher->controller()->header(), RefreshController::Header::idle);
        refresher->refresh();
        QTRY_COMPARE(refreshed, 1);
    }

    void headerAndSearchBars()
    {
        DesktopHeaderBar header;
        QCOMPARE(header.height(), 72);
        QSignalSpy moved(&header, &DesktopHeaderBar::moveRequested);
        header.resize(320, 72);
        header.show();
        // The request to move the window comes with the press itself; no drag or release is sent
        // before the count is read.
        QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(200, 30));
        QCOMPARE(moved.count(), 1);

        QStringList changes;
        int added = 0;
        DesktopSearchBar search(QStringLiteral("搜索"), [&](const QString &t) { changes << t; }, [&] { ++added; });
        QCOMPARE(search.field()->placeholderText(), QStringLiteral("搜索"));
        // Each key reports the whole text so far, untrimmed: three keys give three strings, the
        // first a lone space.
        QTest::keyClicks(search.field(), QStringLiteral(" ab"));
        QCOMPARE(changes, (QStringList{QStringLiteral(" "), QStringLiteral(" a"), QStringLiteral(" ab")}));
        search.show();
        QTest::mouseClick(search.addButton(), Qt::LeftButton);
        QCOMPARE(added, 1);
    }

    void containerGivesTheChildTheRest()
    {
        int closed = 0;
        auto *child = new QWidget;
        // The callback serves both ways out tested below: the close button and the Escape key.
        DesktopContainer sheet(child, QStringLiteral("对话历史"), [&] { ++closed; });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(824, 560));
        QCOMPARE(child->width(), 824);
        // QRect::bottom() is y plus height minus 1, so 559 means the child reaches the lower edge
        // of the 560 px sheet. With 60 px above it, the child gets 500 px.
        QCOMPARE(child->geometry().bottom(), 559);
        QCOMPARE(child->y(), 16 + 32 + 12);
        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
        QCOMPARE(closed, 1);
        sheet.setFocus();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(closed, 2);
    }

    void actionsBarSlots()
    {
        // Passing a callback, even one that does nothing, is what makes an action available, so
        // this stands in wherever a test needs the action but not its effect.
        auto noop = [] {};
        DesktopActionsBar full({.title = QStringLiteral("群"),
                                .pictures = QStringList{QStringLiteral("http://127.0.0.1:1/a.png")},
                                .pinned = true, .onPin = noop, .onGift = noop, .onHistory = noop, .onNewChat = noop});
        // An empty name stands for a slot that keeps its place without an action, so positions
        // stay fixed across bars.
        QCOMPARE(full.actionNames(), (QStringList{QString(), QStringLiteral("pin"), QString(), QStringLiteral("gift"),
                                                  QStringLiteral("history"), QStringLiteral("newChat")}));
        QVERIFY(qobject_cast<CustomNetImage *>(full.identityPicture()));  // one picture: a round portrait
        auto *pin = static_cast<IconView *>(full.action(QStringLiteral("pin")));
        // The pinned state turns the pin icon upside down and gives it its own opaque tint.
        QCOMPARE(pin->rotation(), 180.0);
        QCOMPARE(pin->tint()->rgba(), 0xFF0C3B72u);

        DesktopActionsBar bare({.onGift = noop, .onHistory = noop, .onNewChat = noop});
        QVERIFY(!bare.identityPicture());
        // The gift action keeps its place behind three empty slots.
        bare.resize(600, 72);
        full.resize(600, 72);
        bare.show();
        full.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        // Compared at equal widths of 600 px, since the position also depends on the bar's size.
        // Equal x values show that the missing pin leaves a gap instead of pulling the gift action
        // over.
        QCOMPARE(bare.action(QStringLiteral("gift"))->x(), full.action(QStringLiteral("gift"))->x());

        int backs = 0;
        // The compact form drops the pin although onPin is given, lists no empty slots, and takes
        // onBack for its arrow. Two pictures make the identity a GroupAvatar, where one gave a
        // CustomNetImage.
        DesktopActionsBar compact({.title = QStringLiteral("x"),
                                   .pictures = QStringList{QStringLiteral("a"), QStringLiteral("b")},
                                   .compact = true, .onPin = noop, .onGift = noop, .onBack = [&backs] { ++backs; }});
        QCOMPARE(compact.actionNames(), QStringList{QStringLiteral("gift")});
        QVERIFY(qobject_cast<BackButton *>(compact.backArrow()));
        compact.show();
        QTest::mouseClick(compact.backArrow(), Qt::LeftButton);
        QCOMPARE(backs, 1);
        QVERIFY(qobject_cast<GroupAvatar *>(compact.identityPicture()));
    }

    void navigationSlots()
    {
        CustomNavigationBar plain({.title = QStringLiteral("t"), .showBack = false});
        // The side slot is as wide as its content needs: 0 with nothing at the sides, 54 for the
        // back button alone, 100 once a right view is given, even without a back button. showBack
        // defaults to true.
        QCOMPARE(plain.sideSlotWidth(), 0);
        CustomNavigationBar back({.title = QStringLiteral("t")});
        QCOMPARE(back.sideSlotWidth(), 54);
        CustomNavigationBar right({.title = QStringLiteral("t"), .rightView = new QWidget, .showBack = false});
        QCOMPARE(right.sideSlotWidth(), 100);

        int backs = 0;
        CustomNavigationBar withCallback({.title = QStringLiteral("t"), .onBack = [&] { ++backs; }});
        withCallback.resize(300, 44);
        withCallback.show();
        QTest::mouseClick(withCallback.backButton(), Qt::LeftButton);
        QCOMPARE(backs, 1);

        QWidget *popped = nullptr;
        // A bar without its own onBack hands itself to this static handler. The bar `back` was
        // built before the handler was set, so the lookup happens at the click and not at
        // construction.
        CustomNavigationBar::setDefaultBackHandler([&](QWidget *bar) { popped = bar; });
        back.show();
        QTest::mouseClick(back.backButton(), Qt::LeftButton);
        QCOMPARE(popped, &back);
        // The handler outlives this test and holds a reference to the local `popped`, so it must
        // be cleared before the function returns.
        CustomNavigationBar::setDefaultBackHandler({});

        // Leaving the path out and passing QString() both select the default picture, which the
        // background position decides. An explicit path overrides it.
        QCOMPARE(CustomBgView(nullptr).picture(), QStringLiteral("assets/images/page_bg.png"));
        QCOMPARE(CustomBgView(nullptr, QString()).picture(), QStringLiteral("assets/images/page_bg.png"));
        QCOMPARE(CustomBgView(nullptr, QString(), Qt::white, BackgroundPosition::bottom).picture(),
                 QStringLiteral("assets/images/page_bottom_bg.png"));
        QCOMPARE(CustomBgView(nullptr, QStringLiteral("assets/images/x.png")).picture(),
                 QStringLiteral("assets/images/x.png"));
    }

    // A press on the page's empty space ends text entry; a press on a control that lets it
    // through (a painted button, a text box's padding) leaves the keyboard on that control.
    void aPressOnThePageEndsOnlyTextEntry()
    {
        auto *content = new QWidget;
        auto *field = new QLineEdit(content);
        field->setGeometry(10, 10, 200, 30);
        auto *button = new QWidget(content);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setGeometry(10, 60, 120, 40);
        auto *box = new QPlainTextEdit(content);
        // The padding belongs to the text box itself and not to its inner viewport. The box is 100
        // px tall with 6 px of padding below, so the presses at y = 97 fall inside that strip.
        box->setStyleSheet(QStringLiteral("QPlainTextEdit{border:none;padding:6px 8px;}"));
        box->setGeometry(10, 120, 200, 100);
        CustomBgView page(content);
        page.resize(400, 300);
        page.show();
        page.activateWindow();
        // QApplication::focusWidget() is null while the window is inactive, which would let the
        // nullptr cases pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        struct Case {
            const char *name;
            QWidget *focus, *pressed;
            QPoint at;
            QWidget *after;
        };
        // Each case names the widget that starts with the focus, the one pressed and where, and
        // the expected holder afterwards; nullptr means the focus is dropped. Empty space takes it
        // from the two text widgets but leaves it with the button.
        const Case cases[] = {
            {"field, then empty space", field, content, {300, 200}, nullptr},
            {"field, then the button", field, button, {5, 5}, button},
            {"button, then empty space", button, content, {300, 200}, button},
            {"field, then a text box's padding", field, box, {100, 97}, box},
            {"text box, then its padding", box, box, {100, 97}, box},
            {"text box, then empty space", box, content, {300, 200}, nullptr},
        };
        for (const Case &c : cases) {
            // Each case sets its own starting focus, so the outcome of one does not carry over to
            // the next.
            c.focus->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(c.pressed, Qt::LeftButton, {}, c.at);
            QVERIFY2(QApplication::focusWidget() == c.after, c.name);
        }
    }
};

// Lets a shared program run this class beside the others. qExec returns the number of failed
// tests, so 0 means success. The moc include below is needed because the Q_OBJECT class is defined
// in a .cpp.
int runDesktopBarsTest(int argc, char **argv)
{
    DesktopBarsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "desktop_bars_test.moc"
