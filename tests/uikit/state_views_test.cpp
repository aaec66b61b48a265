/*
 * Tests how a list shows its loading, error, empty and refresh states, through the state view on
 * its own, the list that contains it, and the pull-to-refresh wrapper. initTestCase runs first and
 * makes the sign-in cubits that the test object owns; the widgets and models are local to each
 * case. Input goes in as synthetic wheel, mouse and key events, and timed results are polled with
 * the event loop running.
 */
#include "app/core/auth/auth_cubit.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWheelEvent>

using namespace app::ui;
using app::AuthCubit;
using app::AuthState;

namespace {

// Sends one wheel event to the middle of the target and returns once it is handled, so callers can
// check the result on the next line. Positive pixels scroll up, which at the top of a list is a
// pull down; the angle is three times the pixel distance.
void wheel(QWidget *target, int pixels)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(0, pixels), QPoint(0, pixels * 3), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Serves as the refresh or load callback: it adds one and finishes without awaiting anything. It
// writes through the pointer, so the counter must outlive the task.
QCoro::Task<> counted(int *calls)
{
    ++*calls;
    co_return;
}

}  // namespace

class StateViewsTest : public QObject {
    Q_OBJECT
    AuthCubit *signedIn = nullptr;
    AuthCubit *signedOut = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        signedIn = new AuthCubit(this);
        signedIn->emit(AuthState::authenticated(QStringLiteral("t"), std::nullopt));
        signedOut = new AuthCubit(this);
        signedOut->emit(AuthState::unauthenticated());
    }

    // The rows set out which state wins when several apply: loading over error, and error over
    // empty. The enum is carried as an int and cast on both sides.
    void precedence_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("shown");
        using S = StateHandlerWidget::Shown;
        QTest::newRow("all") << true << "x" << true << int(S::loading);
        QTest::newRow("error over empty") << false << "x" << true << int(S::error);
        QTest::newRow("empty error text is no error") << false << "" << true << int(S::empty);
        QTest::newRow("empty") << false << QString() << true << int(S::empty);
        QTest::newRow("nothing") << false << QString() << false << int(S::nothing);
    }
    void precedence()
    {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(bool, empty);
        QFETCH(int, shown);
        StateHandlerWidget view;
        view.setAuthCubit(signedIn);
        // A null QString becomes no error at all, while "" is passed on as a present but empty
        // text. Both must fall through to the empty state, and separate rows cover the two paths.
        view.setConfig({.isLoading = loading,
                        .errorMessage = error.isNull() ? std::nullopt : std::optional<QString>(error),
                        .isEmpty = empty});
        QCOMPARE(int(view.shown()), shown);
    }

    // The config is left alone while the cubit changes, so the view has to follow the cubit itself
    // for the button to appear. The cubit is declared before the view and so is destroyed after
    // it.
    void retryFollowsTheLoginState()
    {
        auto cubit = std::make_unique<AuthCubit>();
        cubit->emit(AuthState::unauthenticated());
        StateHandlerWidget view;
        view.setAuthCubit(cubit.get());
        int retried = 0;
        view.setConfig({.errorMessage = QStringLiteral("网络错误"), .onRetry = [&] { ++retried; }});
        view.resize(300, 300);
        view.show();
        QVERIFY(!view.retryVisible());
        cubit->emit(AuthState::authenticated(QStringLiteral("t"), std::nullopt));
        QVERIFY(view.retryVisible());
        auto *retry = view.findChild<QPushButton *>();
        QVERIFY(retry && retry->isEnabled());
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retried, 1);
        // Without a retry action the button stays, disabled.
        view.setConfig({.errorMessage = QStringLiteral("网络错误")});
        QVERIFY(view.retryVisible());
        // The pointer found earlier is used again, so setConfig has to keep the button and not
        // build a new one.
        QVERIFY(!retry->isEnabled());
    }

    void listKeepsItsRecordsWhileLoadingOrFailing()
    {
        QStringListModel model;
        QStyledItemDelegate delegate;
        BaseListView list(&model, &delegate);
        list.stateView()->setAuthCubit(signedIn);
        list.setState({.isLoading = true});
        QVERIFY(!list.showsList());
        QCOMPARE(list.stateView()->shown(), StateHandlerWidget::Shown::loading);

        // No setState call follows, so the list has to notice the new record itself. The record
        // outranks the loading state here and the error set next.
        model.setStringList({QStringLiteral("a")});
        QVERIFY(list.showsList());
        list.setState({.errorMessage = QStringLiteral("boom")});
        QVERIFY(list.showsList());

        model.setStringList({});
        // No isEmpty flag is given: the list works out the empty state from its model.
        list.setState({});
        QVERIFY(!list.showsList());
        QCOMPARE(list.stateView()->shown(), StateHandlerWidget::Shown::empty);
        QVERIFY(list.stateView()->minimumHeight() >= 200);

        // A header view alone is a list: no empty text.
        list.setHeaderView(new QWidget);
        QVERIFY(list.showsList());
    }

    void pullDownRefreshesAndReportsCompletion()
    {
        auto *list = new KitListView;
        QStringListModel model(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        list->setModel(&model);
        int refreshed = 0;
        PullToRefreshWidget w(list, {.onRefresh = [&] { return counted(&refreshed); }});
        w.setSettleTimes(50, 50);
        w.resize(300, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        wheel(list->viewport(), 60);  // 30 px: not far enough
        QCOMPARE(w.controller()->header(), RefreshController::Header::idle);
        QTRY_COMPARE(w.overscroll(), 0.0);
        QCOMPARE(refreshed, 0);

        // The two events add up before the header settles: (120 + 60) / 2 = 90 px, enough to arm
        // it where 30 px was not.
        wheel(list->viewport(), 120);
        wheel(list->viewport(), 60);  // 90 px
        QCOMPARE(w.controller()->header(), RefreshController::Header::armed);
        QCOMPARE(w.headerIndicator()->text(), QStringLiteral("释放刷新"));
        QTRY_COMPARE(refreshed, 1);
        QTRY_COMPARE(w.headerIndicator()->text(), QStringLiteral("刷新完成"));
        QTRY_COMPARE(w.controller()->header(), RefreshController::Header::idle);
        QTRY_COMPARE(w.overscroll(), 0.0);

        // A drag with the left button pulls as the wheel does.
        QWidget *viewport = list->viewport();
        QPoint p(100, 20);
        QTest::mousePress(viewport, Qt::LeftButton, {}, p);
        // Ten steps of 20 px take the pointer from y 20 to 220. The header is armed while the
        // button is still down, and the refresh is awaited after the release.
        for (int i = 0; i < 10; ++i) {
            p.ry() += 20;
            QTest::mouseMove(viewport, p, 5);
        }
        QCOMPARE(w.controller()->header(), RefreshController::Header::armed);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, p);
        QTRY_COMPARE(refreshed, 2);
        QTRY_COMPARE(w.controller()->header(), RefreshController::Header::idle);

        // F5 is the refresh action.
        w.setFocus();
        // The key is sent with the list in focus, so F5 has to work from inside the wrapper.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F5);
        QTRY_COMPARE(refreshed, 3);
    }

    void pullUpOnlyWhenEnabled()
    {
        auto *list = new KitListView;
        QStringListModel model(QStringList{QStringLiteral("a")});
        list->setModel(&model);
        int loaded = 0;
        auto *given = new RefreshController(this);
        // A QPointer turns null when its object is deleted, which lets the last check tell whether
        // the wrapper destroyed the controller. The inner scope ends the wrapper's life before
        // that check.
        QPointer<RefreshController> guard(given);
        {
            PullToRefreshWidget w(list, {.onLoading = [&] { return counted(&loaded); }, .controller = given});
            w.resize(300, 400);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(!w.footerIndicator()->isVisible());
            wheel(list->viewport(), -300);
            QCOMPARE(w.overscroll(), 0.0);
            // Gives a load that should not happen time to start before its count is checked.
            QTest::qWait(250);
            QCOMPARE(loaded, 0);

            w.setEnablePullUp(true);
            QVERIFY(w.footerIndicator()->isVisible());
            wheel(list->viewport(), -300);
            QCOMPARE(given->footer(), RefreshController::Footer::armed);
            QTRY_COMPARE(loaded, 1);
            QTRY_COMPARE(given->footer(), RefreshController::Footer::idle);
            given->loadNoData();
            QCOMPARE(w.footerIndicator()->text(), QStringLiteral("没有更多数据了"));
        }
        QVERIFY(guard);  // a controller that was given is not the view's to delete
    }
};

int runStateViewsTest(int argc, char **argv)
{
    StateViewsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "state_views_test.moc"
