/*
 * Checks the kit's error view, snack bar, word-wrap measuring, primary button, thin scroll bar and
 * dialog focus rings by driving real widgets with synthetic mouse and key events and reading back
 * geometry, signal counts or grabbed pixels. Each private slot is a separate QtTest case that
 * builds its own widgets, so no state passes between cases. The two dialog ring cases share a
 * helper that puts a style on a whole widget tree, and one of them counts the pixels that a focus
 * mark changes. The cases that compare focus drawing first wait for their window to become active.
 */
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/qt_dialog_style.h"
#include "app/ui/kit/snack_bar.h"
#include "app/ui/kit/state_handler_widget.h"
#include "app/ui/kit/wrapped_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace app::ui;

namespace {

// QWidget::setStyle does not reach existing children, so each one is set by hand. Widgets created
// after the call are missed. The caller keeps ownership of the style, which must live as long as
// the widgets use it; null puts them back on the application style.
void styleTree(QWidget *root, QStyle *style)
{
    root->setStyle(style);
    for (QWidget *w : root->findChildren<QWidget *>())
        w->setStyle(style);
}

// The pixels of `window` that differ clearly with its keyboard mark on and off.
int markedPixels(QWidget *window)
{
    // Both grabs come from the same window moments apart, so the flag is the intended difference.
    // It is left off on return, and a later Tab press turns it on again.
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage with = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage without = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int pixels = 0;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y) {
        for (int x = 0; x < std::min(with.width(), without.width()); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            // The largest channel difference decides, and the comparison adds 1 or 0. Grey 200
            // against grey 165 differs by 35 and is not counted; against 160 it differs by 40 and
            // is.
            pixels += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) >= 40;
        }
    }
    return pixels;
}

}  // namespace

class KitPartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorViewShowsTheMessageAndAsksForARetry()
    {
        ErrorView view;
        view.setMessage(QStringLiteral("加载失败: 服务器开小差了"));
        view.resize(360, 400);
        view.show();
        QCOMPARE(view.message(), QStringLiteral("加载失败: 服务器开小差了"));
        QCOMPARE(view.accessibleName(), view.message());
        QSignalSpy retries(&view, &ErrorView::retry);
        QTest::mouseClick(view.retryButton(), Qt::LeftButton);
        QCOMPARE(retries.size(), 1);
        // From the keyboard, Enter and Return press it as Space does.
        view.retryButton()->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(view.retryButton(), key);
        // One mouse click plus three keys makes four; a key that fired twice, or a Return that the
        // button ignored, would change the total.
        QCOMPARE(retries.size(), 4);
        view.setRetryEnabled(false);
        QTest::mouseClick(view.retryButton(), Qt::LeftButton);
        QCOMPARE(retries.size(), 4);
        view.setRetryVisible(false);
        QVERIFY(!view.retryVisible());

        // The list state view shows this same part for its error.
        StateHandlerWidget state;
        int calls = 0;
        state.setConfig({.errorMessage = QStringLiteral("出错了"), .onRetry = [&calls] { ++calls; }});
        auto *inner = state.findChild<ErrorView *>();
        QVERIFY(inner);
        QCOMPARE(inner->message(), QStringLiteral("出错了"));
        // Emitting the signal by hand tests the link from the inner view to onRetry without going
        // through the button.
        Q_EMIT inner->retry();
        QCOMPARE(calls, 1);
    }

    // A snack bar floats at the bottom of its page with the screen's colour and time, one per
    // page, and its action runs once and takes it away.
    void snackBarKeepsItsPlaceTimeAndAction()
    {
        QWidget window;
        auto *page = new QWidget(&window);
        markSnackBarPage(page);
        page->setGeometry(0, 0, 360, 640);
        // Two levels below the page, so the lookup has to climb past an unmarked parent. The page
        // must also resolve to itself.
        auto *deep = new QWidget(new QWidget(page));
        window.resize(360, 640);
        window.show();
        QCOMPARE(snackBarPageOf(deep), page);
        QCOMPARE(snackBarPageOf(page), page);

        SnackBar *first = SnackBar::showIn(page, redSnack(QStringLiteral("复制失败，请重试"), std::chrono::milliseconds(150)));
        QVERIFY(first && first->isVisible());
        QCOMPARE(SnackBar::of(page), first);
        // The bar keeps 16 px from the left, right and bottom: on a 360 by 640 page it is 328 wide
        // and its lower edge is at 624. After the resize to 300 by 500 these become 268 and 484.
        QCOMPARE(first->geometry(), QRect(16, 640 - 16 - first->height(), 360 - 32, first->height()));
        // It follows its page's size.
        page->resize(300, 500);
        QCOMPARE(first->geometry(), QRect(16, 500 - 16 - first->height(), 300 - 32, first->height()));
        QTRY_VERIFY(!SnackBar::of(page));

        // A long text wraps and the panel grows; a second message replaces the first.
        SnackBar *longOne = SnackBar::showIn(page, plainSnack(QString(QStringLiteral("很长的一句话")).repeated(12)));
        QVERIFY(longOne->height() > 2 * QFontMetrics(longOne->font()).height());
        int acted = 0;
        SnackBar *withAction = SnackBar::showIn(
            page, {.text = QStringLiteral("已删除"), .duration = std::chrono::milliseconds(0), .actionLabel = QStringLiteral("撤销"),
                   .action = [&acted] { ++acted; }});
        // The replaced bar is read through its old pointer, so showIn may hide it but must not
        // delete it on the spot.
        QVERIFY(longOne->isHidden());
        QCOMPARE(SnackBar::of(page), withAction);
        QVERIFY(withAction->actionButton());
        // A child's geometry is relative to its parent, so the button's rectangle is moved by the
        // bar's position before the two are compared in page coordinates.
        QVERIFY(withAction->geometry().contains(withAction->actionButton()->geometry().translated(withAction->pos())));
        QTest::mouseClick(withAction->actionButton(), Qt::LeftButton);
        QCOMPARE(acted, 1);
        QVERIFY(!SnackBar::of(page));
        // Enter on the focused action acts, once.
        SnackBar *keyed = SnackBar::showIn(page, {.text = QStringLiteral("已删除"), .duration = std::chrono::milliseconds(0),
                                                  .actionLabel = QStringLiteral("撤销"), .action = [&acted] { ++acted; }});
        keyed->actionButton()->setFocus();
        QTest::keyClick(keyed->actionButton(), Qt::Key_Return);
        // The counter is shared with the previous bar, so 2 means that Return added exactly one.
        QCOMPARE(acted, 2);
        QVERIFY(!SnackBar::of(page));

        SnackBar::showIn(page, plainSnack(QStringLiteral("再按一次退出应用"), std::chrono::milliseconds(0)));
        SnackBar::hideOn(page);
        QVERIFY(!SnackBar::of(page));
        // Without a page there is nowhere to put a bar, and the result is null.
        QVERIFY(!SnackBar::showIn(nullptr, plainSnack(QStringLiteral("无处可放"))));
    }

    // Lines break between words; a word is cut only when it alone is wider than the line.
    void wordWrapKeepsWordsWhole()
    {
        const QFont font = AppFonts::font(15);
        const QFontMetrics metrics(font);
        const QString text = QStringLiteral("wonderful understanding");
        // Four pixels short of the full text, so one line cannot hold both words and the break has
        // to fall at the space.
        const int width = metrics.horizontalAdvance(text) - 4;
        const int line = wordWrappedSize(QStringLiteral("wonderful"), font, 1000).height();
        const QSize size = wordWrappedSize(text, font, width);
        QCOMPARE(size.height(), 2 * line);
        // Broken anywhere, the first line would fill the width; at the space it holds one word.
        QVERIFY(size.width() <= std::max(metrics.horizontalAdvance(QStringLiteral("wonderful ")),
                                         metrics.horizontalAdvance(QStringLiteral("understanding "))) + 2);
        QVERIFY(size.width() < width - 10);

        const QString word = QStringLiteral("supercalifragilisticexpialidocious");
        // At half its width the word needs two lines or more. The height check is a lower bound,
        // since letters may not fill a line exactly and the remainder can take a third.
        const int narrow = metrics.horizontalAdvance(word) / 2;
        const QSize cut = wordWrappedSize(word, font, narrow);
        QVERIFY(cut.width() <= narrow);
        QVERIFY(cut.height() >= 2 * line);
        QCOMPARE(wordWrappedSize(QStringLiteral("你好"), font, 200).height(), line);
    }

    void errorViewShowsAHeadingWhenGivenOne()
    {
        ErrorView view;
        view.resize(360, 400);
        view.show();
        auto *heading = view.findChild<QLabel *>(QStringLiteral("errorTitle"));
        // The label exists from the start and is merely hidden until setTitle reveals it.
        // isVisible also needs the parents to be shown, which is why the view is shown first.
        QVERIFY(heading && heading->isHidden());
        view.setTitle(QStringLiteral("加载失败"));
        view.setMessage(QStringLiteral("网络连接失败"));
        QVERIFY(heading->isVisible());
        QVERIFY(heading->geometry().bottom() < view.textLabel()->geometry().top());
    }

    // Takes an image of the button at rest and compares later grabs with it pixel by pixel: a
    // mouse click gives focus without changing anything, while arriving by Tab must change
    // something. The end checks that Space clicks once and that a disabled button ignores the
    // mouse.
    void primaryButtonShowsItsRingAfterKeyboardUseOnly()
    {
        QWidget window;
        auto *before = new PrimaryButton(QStringLiteral("上一个"), &window);
        auto *button = new PrimaryButton(QStringLiteral("立即使用"), &window);
        before->setGeometry(0, 0, 160, 40);
        button->setGeometry(0, 60, 160, 40);
        window.resize(200, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QImage idle = button->grab().toImage();

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->hasFocus());
        QCOMPARE(button->grab().toImage(), idle);

        // Puts focus on the neighbour without a Tab reason, so that the Tab press is what moves it
        // on. The default tab order is the order of construction, which makes the second button
        // the next stop.
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        QVERIFY(button->grab().toImage() != idle);

        QSignalSpy clicks(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks.size(), 1);
        button->setEnabled(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }

    void thinScrollBarHasNoArrowsAndPagesFromItsEnds()
    {
        auto style = std::make_unique<ThinScrollStyle>();
        QScrollBar bar(Qt::Vertical);
        bar.setStyle(style.get());
        bar.setRange(0, 900);
        bar.setPageStep(100);
        bar.resize(bar.sizeHint().width(), 200);
        QCOMPARE(bar.sizeHint().width(), 6);

        QStyleOptionSlider option;
        // initFrom fills in the general parts such as the state; the slider fields have to be
        // copied by hand for the style to place the handle.
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.pageStep = bar.pageStep();
        option.sliderPosition = 0;
        option.rect = bar.rect();
        for (QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
        // A tenth of the content in view: the handle is the minimum, 24 px, at the top.
        QCOMPARE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar),
                 QRect(0, 0, 6, 24));
        // Where a platform bar has its arrow, this one pages.
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(3, 198), &bar),
                 QStyle::SC_ScrollBarAddPage);
        // At the far end the handle's top is 200 - 24 = 176. In proportion it would be 200 * 100 /
        // 1000 = 20 px long, so the minimum of 24 applies. The point at y 1 now lies above it and
        // pages back.
        option.sliderPosition = 900;
        QCOMPARE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar),
                 QRect(0, 176, 6, 24));
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(3, 1), &bar),
                 QStyle::SC_ScrollBarSubPage);
        // Takes the bar off the style before both locals are destroyed, as setStyle does not pass
        // ownership.
        bar.setStyle(nullptr);
    }

    // The style that rings the controls of Qt's own dialogs paints every other window as the
    // thin scroll style does, a dialog of the program's own among them, with the keyboard on
    // any of its controls after keyboard use.
    void qtDialogRingsLeaveOtherWindowsAsTheyWere()
    {
        ThinScrollStyle thin;
        QtDialogRingStyle ringing;
        QStandardItemModel model;
        for (const QString &row : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})
            model.appendRow(new QStandardItem(row));
        for (const bool asDialog : {false, true}) {
            std::unique_ptr<QWidget> window = asDialog ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(window.get());
            auto *combo = new QComboBox;
            combo->addItems({QStringLiteral("全部"), QStringLiteral("图片")});
            auto *tool = new QToolButton;
            tool->setText(QStringLiteral("新建"));
            auto *list = new QListView;
            list->setModel(&model);
            list->setCurrentIndex(model.index(1, 0));
            const QList<QWidget *> controls = {new QPushButton(QStringLiteral("保存")), new QLineEdit, combo, tool, list,
                                               new QCheckBox(QStringLiteral("记住")), new QSpinBox, new QPlainTextEdit};
            // Adding a control to the window's layout also makes it the window's child, which lets
            // styleTree find it and the window delete it.
            for (QWidget *control : controls)
                layout->addWidget(control);
            window->resize(320, 560);
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            // Being inside a QDialog is not enough to count as Qt's own; the second pass checks
            // this with a dialog built here.
            QVERIFY(!inQtOwnDialog(list));
            for (QWidget *control : controls) {
                control->setFocus(Qt::TabFocusReason);
                // Guards against an empty test: if no ring were due for this control, equal images
                // would prove nothing.
                QVERIFY(showsFocusRing(control));
                // Both grabs show the same window with the same focus, so the style is the
                // intended difference, and one unequal pixel fails the case.
                styleTree(window.get(), &thin);
                const QImage before = window->grab().toImage();
                styleTree(window.get(), &ringing);
                const QImage after = window->grab().toImage();
                QVERIFY2(before == after, control->metaObject()->className());
            }
            styleTree(window.get(), nullptr);
        }
    }

    // In Qt's own message box and input dialog, the control holding the keyboard after
    // keyboard use shows the kit's ring; put away, it looks as it did.
    void qtOwnDialogsRingTheirControls()
    {
        QtDialogRingStyle ringing;
        QMessageBox box(QMessageBox::Question, QStringLiteral("删除"), QStringLiteral("删除这个文件？"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QInputDialog input;
        input.setLabelText(QStringLiteral("名称"));
        for (QDialog *dialog : std::initializer_list<QDialog *>{&box, &input}) {
            dialog->show();
            // Comes after show so that children a dialog makes while being shown are styled too.
            styleTree(dialog, &ringing);
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // The Tab presses go to whatever holds focus, so that must be inside this dialog
            // before the loop begins.
            QWidget *start = QApplication::focusWidget();
            QVERIFY(start && dialog->isAncestorOf(start));
            QList<QWidget *> seen;
            // Walks at most six Tab stops and ends at the first repeat. With two buttons, starting
            // on the first, it visits the second, then the first, then meets the second again and
            // stops with two seen.
            for (int i = 0; i < 6; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *stop = QApplication::focusWidget();
                if (seen.contains(stop))
                    break;
                seen << stop;
                QVERIFY(inQtOwnDialog(stop));
                const int ring = markedPixels(dialog);
                const QString who = QString::fromLatin1(stop->metaObject()->className()) + QStringLiteral(" in ")
                                    + QString::fromLatin1(dialog->metaObject()->className());
                QVERIFY2(ring >= 8, qPrintable(who + QStringLiteral(": %1 px").arg(ring)));
            }
            // If Tab left focus where it was, one stop would be recorded; two show that the walk
            // moved.
            QVERIFY(seen.size() >= 2);
            dialog->hide();
            styleTree(dialog, nullptr);
        }
    }
};

// Needs a QApplication to exist already, as main provides. Zero means that all cases passed.
int runKitPartsTest(int argc, char **argv)
{
    KitPartsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "kit_parts_test.moc"
