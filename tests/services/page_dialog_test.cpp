/*
 * Checks how a page is shown in a PageDialog over the registered root window: its size and place,
 * how it closes, what the opener gets back and where the keyboard focus goes. The tests build a
 * Root first, because the show functions are given no parent and the dialog is then looked up
 * among the root's children. start() runs the opening coroutine until it waits for the page, the
 * test acts on the dialog, and the outcome fills in once the event loop has run. The last two
 * tests open no dialog and check the keyboard and context helpers against the same root.
 */
#include "app/core/utils/context_ext.h"
#include "app/core/utils/keyboard_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/l10n/app_localizations.h"
#include "tests/services/shell_support.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

using namespace app;
using shelltest::start;

namespace {

// Shows a 1000 by 700 window with one field in it and registers it as the application's root for
// as long as the object lives. A test must create it before it opens a page.
struct Root {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *outside = nullptr;

    Root()
    {
        outside = new QLineEdit(window.get());
        outside->setObjectName(QStringLiteral("outside"));
        outside->setGeometry(10, 10, 200, 30);
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        // Focus is reported only for the active window, so the tests that compare focusWidget()
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        PlatformUtils::setRootWidget(window.get());
    }
    // The destructor body runs before the members are destroyed, so the root is unregistered while
    // the window still exists and PlatformUtils is not left with a dangling pointer.
    ~Root() { PlatformUtils::setRootWidget(nullptr); }
};

// A page with two fields and a button-like close path.
QWidget *makePage(QLineEdit **first = nullptr, QLineEdit **second = nullptr)
{
    auto *page = new QWidget;
    // Without the fill the page would let what lies behind it show through. The opaque white is
    // what the pixel tests compare with.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(QStringLiteral("登录"), page);
    auto *a = new QLineEdit(page);
    auto *b = new QLineEdit(page);
    layout->addWidget(title);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addStretch();
    if (first)
        *first = a;
    if (second)
        *second = b;
    return page;
}

// Searches the root's whole subtree and gives null when no dialog is open, which the tests also
// use to see that a closed dialog is gone. A root must be registered, since it is dereferenced
// unchecked.
PageDialog *openDialog()
{
    return PlatformUtils::rootWidget()->findChild<PageDialog *>();
}

}  // namespace

class PageDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The box's corners are cut with smooth edges: along the arc lie shades between the page
    // and the dimmed window, where a one-bit mask gives only the two.
    void theBoxHasSmoothCorners()
    {
        Root root;
        // The window's own background under the dialog, and an opaque page: the window is
        // still painted under the corners.
        root.window->setAutoFillBackground(true);
        QPalette palette = root.window->palette();
        palette.setColor(QPalette::Window, QColor(0x30, 0x80, 0xC0));
        root.window->setPalette(palette);
        auto *dialog = new PageDialog(root.window.get(), makePage(), QSize(400, 300));
        dialog->show();
        const QImage shot = root.window->grab().toImage();
        // With these numbers the box starts at (300, 200). QRect's right and bottom edges are
        // inclusive, so its bottomRight() is (699, 499).
        const QRect box(QPoint((1000 - 400) / 2, (700 - 300) / 2), QSize(400, 300));
        QSet<QRgb> shades;
        // The square of this side at the box's top left holds the whole corner arc, so it is
        // enough to count the colours there.
        const int r = PageDialog::kCornerRadius;
        for (int y = box.top(); y < box.top() + r; ++y) {
            for (int x = box.left(); x < box.left() + r; ++x)
                shades.insert(shot.pixel(x, y));
        }
        QVERIFY2(shades.size() > 2, qPrintable(QString::number(shades.size())));
        // The very corner lies outside the arc: the dimmed window shows there, as beside the box.
        const QRgb beside = shot.pixel(box.left() - 2, box.top() + 1);
        QCOMPARE(QColor(shot.pixel(box.topLeft())), QColor(beside));
        // The comparison point is (701, 499), two pixels to the right of the box on the same row,
        // and so on the dimmed window.
        QCOMPARE(QColor(shot.pixel(box.bottomRight())), QColor(shot.pixel(box.right() + 2, box.bottom())));
        // Inside the arc the page shows as it is.
        QCOMPARE(QColor(shot.pixel(box.center())), QColor(Qt::white));
        dialog->finish(std::nullopt);
    }

    void theBoxHasTheAskedSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("expected");
        // A negative width tells the test to leave both size arguments out, so this row pins the
        // defaults.
        QTest::newRow("default") << -1 << -1 << QSize(824, 560);
        QTest::newRow("narrow page") << 400 << 700 << QSize(400, 700);
        // The asked size is cut to the window in both directions: 1200 by 900 becomes 1000 by 700.
        QTest::newRow("larger than the window") << 1200 << 900 << QSize(1000, 700);
    }

    void theBoxHasTheAskedSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, expected);
        Root root;
        // The opening coroutine runs at once up to its first wait, so the dialog can be looked up
        // right after start() returns.
        auto outcome = width < 0 ? start(PlatformUtils::showPageByPlatform<QString>(makePage()))
                                 : start(PlatformUtils::showPageByPlatform<QString>(makePage(), width, height));
        PageDialog *dialog = openDialog();
        QVERIFY(dialog);
        // The dialog itself covers the whole window and is the barrier; only box() has the asked
        // size.
        QCOMPARE(dialog->geometry(), root.window->rect());
        QCOMPARE(dialog->box()->size(), expected);
        // For the default size the box starts at (88, 70), as (1000 - 824) / 2 = 88 and (700 -
        // 560) / 2 = 70. Both centres then come to (499, 349).
        QCOMPARE(dialog->box()->geometry().center(), root.window->rect().center());
        if (width < 0)
            testing_support::grabToPng(root.window.get(), QStringLiteral("page-dialog"));

        root.window->resize(1200, 800);
        // The dialog may follow the new size only after events have been handled, so the test
        // waits for it and does not compare at once.
        QVERIFY(QTest::qWaitFor([&] { return dialog->geometry() == root.window->rect(); }));
        QCOMPARE(dialog->box()->geometry().center(), root.window->rect().center());
        QVERIFY(PageDialog::pop(dialog->page()));
        // The opener resumes through the event loop after the pop. Waiting here lets it finish
        // before Root is destroyed.
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
    }

    // Each form keeps its place as the window changes size: a box in the middle no larger
    // than the window, a sheet along the bottom at full width, a page over the whole window.
    void eachFormFollowsItsWindow_data()
    {
        QTest::addColumn<PageDialogForm>("form");
        QTest::addColumn<QRect>("inPhone");
        QTest::addColumn<QRect>("inSmallPhone");
        // The asked 420 by 300 is wider than both windows, so the width is cut to 390 and 320. The
        // height stays 300 and is centred: (844 - 300) / 2 = 272 and (568 - 300) / 2 = 134.
        QTest::newRow("box") << PageDialogForm::box << QRect(0, 272, 390, 300) << QRect(0, 134, 320, 300);
        // The sheet keeps its height and stands on the bottom edge: 844 - 300 = 544 and 568 - 300
        // = 268.
        QTest::newRow("sheet") << PageDialogForm::sheet << QRect(0, 544, 390, 300) << QRect(0, 268, 320, 300);
        QTest::newRow("page") << PageDialogForm::page << QRect(0, 0, 390, 844) << QRect(0, 0, 320, 568);
    }

    void eachFormFollowsItsWindow()
    {
        QFETCH(PageDialogForm, form);
        QFETCH(QRect, inPhone);
        QFETCH(QRect, inSmallPhone);
        Root root;
        root.window->resize(390, 844);
        auto *dialog = new PageDialog(root.window.get(), makePage(), QSize(420, 300));
        dialog->setForm(form);
        dialog->show();
        QCOMPARE(dialog->box()->geometry(), inPhone);
        root.window->resize(320, 568);
        QVERIFY(QTest::qWaitFor([&] { return dialog->box()->geometry() == inSmallPhone; }));
        // A sheet's bottom corners stand on the window's edge: square, the page's own colour.
        const QImage shot = root.window->grab().toImage();
        const QRect box = dialog->box()->geometry();
        // The comparison itself is the expected value: the corner pixel is white for a sheet and a
        // page, and must not be white for a box, whose corner is rounded away.
        QCOMPARE(QColor(shot.pixel(box.bottomLeft())) == QColor(Qt::white), form != PageDialogForm::box);
        dialog->finish(std::nullopt);
    }

    void thePageClosesItWithAValue()
    {
        Root root;
        QLineEdit *first = nullptr;
        auto outcome = start(PlatformUtils::showPageByPlatform<QString>(makePage(&first)));
        // pop() is given a field deep in the page, not the dialog, and has to find the dialog
        // around it.
        QVERIFY(PageDialog::pop(first, QStringLiteral("13800000000")));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        // The outer optional says that the task ended with a result, the inner one that the page
        // gave a value.
        QCOMPARE(outcome->value, std::optional<std::optional<QString>>(QStringLiteral("13800000000")));
        // The dialog may outlive the answer for a moment, so its removal is waited for separately.
        QVERIFY(QTest::qWaitFor([&] { return !openDialog(); }));
        QVERIFY(!PageDialog::pop(root.outside));  // not inside a dialog
    }

    void dismissingAnswersNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("press on the barrier") << "barrier";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("the window closes") << "window";
        QTest::newRow("pop without a value") << "pop";
    }

    void dismissingAnswersNothing()
    {
        QFETCH(QString, how);
        // Root is held by pointer so that one row can destroy the window while the dialog is still
        // open.
        auto root = std::make_unique<Root>();
        QLineEdit *first = nullptr;
        auto outcome = start(PlatformUtils::showPageByPlatform<QString>(makePage(&first)));
        PageDialog *dialog = openDialog();
        QVERIFY(dialog);
        if (how == u"barrier") {
            // The default box starts at (88, 70), so (5, 5) lies on the barrier outside it.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == u"escape") {
            QTest::keyClick(first, Qt::Key_Escape);
        } else if (how == u"window") {
            // This destroys the dialog and the page along with the window, so neither pointer may
            // be used from here on. Only the outcome, which lives apart from the widgets, is read
            // below.
            root.reset();
        } else {
            PageDialog::pop(first);
        }
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        // The task must end normally and not with an error: the outer optional is filled and the
        // inner one is empty.
        QVERIFY(outcome->value.has_value());
        QCOMPARE(*outcome->value, std::nullopt);
    }

    void aPressInsideTheBoxKeepsItOpen()
    {
        Root root;
        auto outcome = start(PlatformUtils::showPage(makePage()));
        PageDialog *dialog = openDialog();
        // The click goes to the dialog and not to the box, so the dialog has to tell by the
        // position that it is no press on the barrier.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->box()->geometry().center());
        // A wrong close would reach the outcome only through the event loop, so it gets some time
        // to show up.
        QTest::qWait(20);
        QVERIFY(!outcome->done);
        QVERIFY(PageDialog::pop(dialog->page(), 7));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value->value().toInt(), 7);
    }

    void theKeyboardStaysInTheDialog()
    {
        Root root;
        QLineEdit *first = nullptr, *second = nullptr;
        // The field must hold the focus before the dialog opens, or there would be nothing to give
        // back at the end.
        root.outside->setFocus();
        auto outcome = start(PlatformUtils::showPage(makePage(&first, &second)));
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }));
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), second);
        // Tab from the last field wraps to the first one and does not leave for the field in the
        // window behind.
        QTest::keyClick(second, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        // The field that had the keyboard before gets it back.
        QCOMPARE(QApplication::focusWidget(), root.outside);
    }

    void aValueOfAnotherTypeIsNoValue()
    {
        Root root;
        // The opener expects a QSize and the page answers with text. The mismatch must come back
        // as an empty value, not as a default QSize.
        auto outcome = start(PlatformUtils::showPageByPlatform<QSize>(makePage()));
        PageDialog::pop(openDialog()->page(), QStringLiteral("text"));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(*outcome->value, std::nullopt);
    }

    void hideKeyboardTakesTheFocusFromAFieldOfTheRoot()
    {
        Root root;
        root.outside->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return root.outside->hasFocus(); }));
        KeyboardUtil::hideKeyboard();
        QVERIFY(!root.outside->hasFocus());

        // Nothing focused, or the root itself: nothing changes.
        KeyboardUtil::hideKeyboard();
        root.window->setFocusPolicy(Qt::StrongFocus);
        root.window->setFocus();
        KeyboardUtil::hideKeyboard();
        // Both ends are accepted: the root keeps the focus, or no widget has it.
        QVERIFY(root.window->hasFocus() || QApplication::focusWidget() == nullptr);

        // A field outside the root is not the root's business.
        QWidget elsewhere;
        auto *otherField = new QLineEdit(&elsewhere);
        elsewhere.show();
        elsewhere.activateWindow();
        // The second window has to become active first, otherwise focusWidget() would not report
        // its field.
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        otherField->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == otherField; }));
        KeyboardUtil::hideKeyboard();
        QCOMPARE(QApplication::focusWidget(), otherField);

        PlatformUtils::setRootWidget(nullptr);
        KeyboardUtil::hideKeyboard();  // no root: nothing to do
    }

    void contextReadsTheWindow()
    {
        Root root;
        // The field is only 200 by 30, so these numbers show that the size is taken from its
        // window and not from the widget passed in.
        QCOMPARE(ContextExt::screenWidth(root.outside), 1000.0);
        QCOMPARE(ContextExt::screenHeight(root.outside), 700.0);
        QCOMPARE(ContextExt::statusBarHeight(root.outside), 0.0);
        QCOMPARE(ContextExt::bottomPadding(root.outside), 0.0);
        root.outside->setLocale(QLocale(QStringLiteral("zh_CN")));
        QCOMPARE(ContextExt::strings(root.outside).appName(), QStringLiteral("dive"));
        QCOMPARE(PlatformUtils::platformKey(), QStringLiteral("win"));
    }
};

// The caller owns the returned object.
QObject *makePageDialogTest() { return new PageDialogTest; }

#include "page_dialog_test.moc"
