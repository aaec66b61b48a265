/*
 * Opens the loading and progress dialogs over a page and checks what they show, how they close and
 * how often the caller hears of it. A test drives a progress dialog by setting a
 * LoadingDialogStateValue whose address it passed in, then reads the labels and buttons by object
 * name. Closing hides a dialog at once but deletes it later, so QPointers tell hidden from gone,
 * and waits that run the event loop let the deletion happen.
 */
#include "app/ui/kit/loading_dialog.h"

#include "app/core/utils/page_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace app::ui;

namespace {

// A missing label reads as an empty string, so an empty result does not tell a blank label from an
// absent one.
QString text(QWidget *dialog, const char *name)
{
    auto *l = dialog->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}

}  // namespace

class LoadingDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_page;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no dialog is
    // carried over from one case to the next.
    void init()
    {
        m_page = std::make_unique<QWidget>();
        m_page->resize(600, 500);
        m_page->show();
    }
    void cleanup() { m_page.reset(); }

    void simpleDialogClosesOnlyByDismiss()
    {
        LoadingDialog::dismiss(m_page.get());  // nothing open: nothing happens

        QPointer<QWidget> d = LoadingDialog::showLoading(m_page.get(), QStringLiteral("加载中"));
        QVERIFY(d->isVisible());
        QCOMPARE(text(d, "message"), QStringLiteral("加载中"));
        // Escape, a press beside the card and close() must all leave this dialog up, as it has no
        // way out for the user.
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::mouseClick(app::PageDialog::of(d), Qt::LeftButton, {}, QPoint(5, 5));  // on the barrier
        d->close();
        QVERIFY(d && d->isVisible());

        LoadingDialog::dismiss(m_page.get());
        // The dialog may be deleted or merely hidden at this point; the next line waits until it
        // is really gone.
        QVERIFY(!d || !d->isVisible());
        QTRY_VERIFY(!d);
        LoadingDialog::dismiss(m_page.get());
    }

    void successClosesItselfOnce()
    {
        LoadingDialogStateValue state;
        int closes = 0;
        QPointer<ProgressDialog> d = LoadingDialog::showProgress(m_page.get(), [&] { ++closes; }, {}, &state);
        QCOMPARE(text(d, "title"), QStringLiteral("正在保存分身"));
        QVERIFY(d->findChild<QWidget *>(QStringLiteral("closeButton")));

        state.setValue(LoadingDialogState::success());
        QCOMPARE(text(d, "title"), QStringLiteral("保存成功"));
        QCOMPARE(text(d, "message"), QStringLiteral("分身信息已成功保存！"));
        // Half the delay must leave the success text on show. The wait after it gives the dialog
        // time to close by itself, with no input from the test.
        QTest::qWait(ProgressDialog::autoCloseDelayMs / 2);
        QVERIFY(d && d->isVisible());
        QTRY_VERIFY(!d);
        QCOMPARE(closes, 1);
    }

    // A card in the middle of the window at its content's size, within its limits; a failure
    // grows it and it stays in the middle, all of its content shown.
    void cardFitsItsContent()
    {
        LoadingDialogStateValue state;
        QPointer<ProgressDialog> d = LoadingDialog::showProgress(m_page.get(), {}, {}, &state);
        // Opened second, so it lies above the progress dialog and is the one the first dismiss
        // below takes.
        QPointer<QWidget> simple = LoadingDialog::showLoading(m_page.get(), QStringLiteral("加载中"));
        const auto check = [this](QWidget *card, int least, int most) {
            QWidget *box = app::PageDialog::of(card)->box();
            QCOMPARE(card->size(), box->size());
            QVERIFY2(box->width() >= least && box->width() <= most, qPrintable(QString::number(box->width())));
            // Wrapped text needs more height in a narrower card, so the height is checked against
            // what the content asks for at the width the card really got.
            QVERIFY(card->height() >= card->heightForWidth(card->width()));
            // One pixel off is allowed for rounding: in a 600 wide page a 281 wide box can start
            // at 159 or 160, which puts its centre at 299 or 300.
            const QPoint off = box->mapTo(m_page.get(), box->rect().center()) - m_page->rect().center();
            QVERIFY2(off.manhattanLength() <= 1, qPrintable(QStringLiteral("%1, %2").arg(off.x()).arg(off.y())));
        };
        // Lets pending layout events run before the cards are measured.
        QApplication::processEvents();
        check(simple, 0, 400);
        check(d, 280, 440);
        const int loadingHeight = d->height();
        // Five characters repeated 12 times make a message of 60. The card takes its new height
        // only after a layout pass, hence the wait before it is measured again.
        state.setValue(LoadingDialogState::error(QStringLiteral("网络错误，").repeated(12)));
        QTRY_VERIFY(d->height() > loadingHeight);
        check(d, 280, 440);

        LoadingDialog::dismiss(m_page.get());  // the topmost of the two
        QVERIFY(d && d->isVisible());
        QTRY_VERIFY(!simple);
        LoadingDialog::dismiss(m_page.get());
        QTRY_VERIFY(!d);
    }

    // Every way out calls the callback once, and a closed dialog ignores later states.
    void everyCloseCallsBackOnce_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("close symbol while loading") << 0;
        QTest::newRow("escape while loading") << 1;
        QTest::newRow("dismiss from the caller") << 2;
        QTest::newRow("close button after an error") << 3;
        QTest::newRow("user closes 300 ms after success") << 4;
        QTest::newRow("close() from outside") << 5;
    }
    void everyCloseCallsBackOnce()
    {
        QFETCH(int, way);
        LoadingDialogStateValue state;
        int closes = 0;
        QPointer<ProgressDialog> d = LoadingDialog::showProgress(m_page.get(), [&] { ++closes; }, {}, &state);
        switch (way) {
        case 0:
            QTest::mouseClick(d->findChild<QWidget *>(QStringLiteral("closeButton")), Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(d, Qt::Key_Escape);
            break;
        case 2:
            LoadingDialog::dismiss(m_page.get());
            break;
        case 3:
            state.setValue(LoadingDialogState::error(QStringLiteral("网络错误")));
            // The failure state has no close symbol, so the way out by mouse is this button.
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("dismissButton")), Qt::LeftButton);
            break;
        case 4:
            state.setValue(LoadingDialogState::success());
            // This must stay shorter than autoCloseDelayMs, so that Escape comes while the
            // automatic close is still pending and the two could both call back.
            QTest::qWait(300);
            QTest::keyClick(d, Qt::Key_Escape);
            break;
        case 5:
            d->close();
            break;
        }
        // Checked before any event loop runs: the callback has to come during the close itself.
        QCOMPARE(closes, 1);
        QVERIFY(!d || !d->isVisible());
        state.setValue(LoadingDialogState::error(QStringLiteral("later")));
        state.setValue(LoadingDialogState::success());
        // Waits past the automatic close, so that a timer left running, or one started by the late
        // success above, would show as a second call.
        QTest::qWait(ProgressDialog::autoCloseDelayMs + 200);
        QCOMPARE(closes, 1);
        QVERIFY(!d);
        QVERIFY(m_page->isVisible());
    }

    void errorOffersRetryAndStaysOpen()
    {
        LoadingDialogStateValue state;
        int closes = 0, retries = 0;
        QPointer<ProgressDialog> d =
            LoadingDialog::showProgress(m_page.get(), [&] { ++closes; }, [&] { ++retries; }, &state);
        state.setValue(LoadingDialogState::error(QStringLiteral("网络错误")));
        QCOMPARE(text(d, "title"), QStringLiteral("保存失败"));
        QCOMPARE(text(d, "message"), QStringLiteral("网络错误"));
        QVERIFY(!d->findChild<QWidget *>(QStringLiteral("closeButton")));
        auto *retry = d->findChild<QPushButton *>(QStringLiteral("retryButton"));
        QCOMPARE(retry->text(), QStringLiteral("重试"));
        QCOMPARE(d->findChild<QPushButton *>(QStringLiteral("dismissButton"))->text(), QStringLiteral("关闭"));
        QTest::mouseClick(retry, Qt::LeftButton);
        // Neither the retry nor this press may close the dialog; a plain retry only calls back and
        // leaves it to the caller to change the state.
        QTest::mouseClick(app::PageDialog::of(d), Qt::LeftButton, {}, QPoint(5, 5));  // on the barrier
        QCOMPARE(retries, 1);
        QCOMPARE(closes, 0);
        QVERIFY(d->isVisible());
        d->reject();

        // Work that "重试" starts over: the failed dialog closes first, once.
        int restarts = 0;
        // The reject above has counted one close, so the count starts again for the next dialog.
        closes = 0;
        // The state still holds the error, so this dialog and the next open as failed, with their
        // buttons already there.
        QPointer<ProgressDialog> r = LoadingDialog::showRestartableProgress(m_page.get(), [&] { ++closes; }, [&] {
            // Checked inside the callback because the totals afterwards would be the same if the
            // restart ran before the close.
            QCOMPARE(closes, 1);
            ++restarts;
        }, &state);
        QTest::mouseClick(r->findChild<QPushButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
        QCOMPARE(restarts, 1);
        QCOMPARE(closes, 1);
        QVERIFY(!r || !r->isVisible());

        // Without a retry callback the button is there but cannot be pressed.
        QPointer<ProgressDialog> e = LoadingDialog::showProgress(m_page.get(), {}, {}, &state);
        QVERIFY(!e->findChild<QPushButton *>(QStringLiteral("retryButton"))->isEnabled());
        e->reject();

        // Neither loading nor success nor an error message: only the title.
        LoadingDialogStateValue bare(LoadingDialogState{.title = QStringLiteral("t")});
        QPointer<ProgressDialog> f = LoadingDialog::showProgress(m_page.get(), {}, {}, &bare);
        QVERIFY(!f->findChild<QPushButton *>());
        QVERIFY(text(f, "message").isEmpty());
        f->reject();
    }
};

// Returns the number of failed tests, 0 when all pass.
int runLoadingDialogTest(int argc, char **argv)
{
    LoadingDialogTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "loading_dialog_test.moc"
