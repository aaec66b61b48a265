// The kit's keyboard rules: the focus ring follows the keyboard, not the mouse; a modal
// panel inside a window holds the keyboard; a confirmation answers Enter; every layer laid
// over a page either holds the keyboard or takes neither keys nor presses.
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/dating/dating_widgets.h"
#include "app/presentation/message/message_screen.h"
#include "app/presentation/money/withdraw_records_view.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "app/routes/desktop_escape.h"
#include "app/routes/system_back.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/desktop_input_bar.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/image_preview.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/snack_bar.h"
#include "tests/support/focus_walk.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QFrame>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace app::ui;
using testing_support::describeWidget;

namespace {

// A window with a row of buttons beneath and an overlay over it that starts hidden.
struct Stage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton *plus = new QPushButton(QStringLiteral("+"), window.get());
    QPushButton *other = new QPushButton(QStringLiteral("其他"), window.get());
    QWidget *overlay = new QWidget(window.get());
    QPushButton *cancel = new QPushButton(QStringLiteral("取消"), overlay);
    QPushButton *ok = new QPushButton(QStringLiteral("确定"), overlay);

    Stage()
    {
        window->resize(400, 300);
        plus->setGeometry(10, 10, 60, 30);
        other->setGeometry(80, 10, 60, 30);
        overlay->setGeometry(window->rect());
        cancel->setGeometry(100, 200, 80, 30);
        ok->setGeometry(200, 200, 80, 30);
        overlay->hide();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
};

// Esc hides it, as an in-window menu does.
class EscHides : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            static_cast<QWidget *>(watched)->hide();
            return true;
        }
        return false;
    }
};

// Counts the Enter presses that reach a control.
class EnterCounts : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            count += key == Qt::Key_Return || key == Qt::Key_Enter ? 1 : 0;
        }
        return false;
    }
};

// A page under the window's toasts: a field holding a draft, with the keyboard, over a
// button that fills the page.
struct PageStage {
    QWidget *page = new QWidget;
    QPushButton *beneath = new QPushButton(QStringLiteral("beneath"), page);
    QLineEdit *field = new QLineEdit(QStringLiteral("draft text"), page);
    std::unique_ptr<app::ToastOverlayHost> window = std::make_unique<app::ToastOverlayHost>(page);

    PageStage()
    {
        window->resize(400, 700);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        beneath->setGeometry(page->rect());
        field->setGeometry(20, 300, 360, 30);
        field->raise();
        field->setFocus(Qt::OtherFocusReason);
    }
};

// Where a key goes: the control with the keyboard, else the window.
QWidget *keyTarget(QWidget *window)
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : window;
}

bool holds(const QWidget *layer, const QWidget *w) { return w && (w == layer || layer->isAncestorOf(w)); }

// Shows its layer over `page` and returns it (for a menu whose panel lives in the window,
// the panel).
using ShowLayer = std::function<QWidget *(QWidget *page)>;

// `make` builds a layer that Esc hides through `close`.
template <typename Make>
QWidget *hiddenByClose(Make make)
{
    auto self = std::make_shared<QPointer<QWidget>>();
    QWidget *layer = make([self] {
        if (*self)
            (*self)->hide();
    });
    *self = layer;
    return layer;
}

QWidget *coverPage(QWidget *layer, QWidget *page)
{
    layer->setGeometry(page->rect());
    layer->show();
    layer->raise();
    return layer;
}

}  // namespace

class FocusKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // After Tab the focused control shows its ring; a click puts it away, also on a control
    // that was clicked after an earlier Tab; the next Tab brings it back.
    void theRingFollowsTheKeyboard()
    {
        Stage s;
        QTest::mouseClick(s.plus, Qt::LeftButton);
        QVERIFY(!showsFocusRing(s.plus));
        QTest::keyClick(s.plus, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.other);
        QVERIFY(showsFocusRing(s.other));
        QTest::mouseClick(s.plus, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), s.plus);
        QVERIFY(!showsFocusRing(s.plus));
        QTest::keyClick(s.plus, Qt::Key_Tab);
        QVERIFY(showsFocusRing(s.other));
        // A press that gives focus to nothing still puts the ring away.
        QTest::mouseClick(s.window.get(), Qt::LeftButton, {}, QPoint(300, 100));
        QVERIFY(s.other->hasFocus());
        QVERIFY(!showsFocusRing(s.other));
    }

    // While the overlay shows, Tab and Backtab go round its controls, focus given beneath
    // comes back, and Space never acts on the page under it. Hidden, it gives focus back.
    void anOverlayHoldsTheKeyboard()
    {
        Stage s;
        keepFocusWithin(s.overlay);
        QSignalSpy plusPressed(s.plus, &QPushButton::clicked);
        s.plus->setFocus(Qt::OtherFocusReason);
        s.overlay->show();
        QCOMPARE(QApplication::focusWidget(), s.cancel);
        QCOMPARE(focusHolderOf(s.plus), s.overlay);
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(s.overlay->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        QCOMPARE(QApplication::focusWidget(), s.ok);
        QTest::keyClick(s.ok, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.cancel);
        QTest::keyClick(s.cancel, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), s.ok);
        s.plus->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), s.ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(plusPressed.count(), 0);
        s.overlay->hide();
        QCOMPARE(QApplication::focusWidget(), s.plus);
        QCOMPARE(focusHolderOf(s.plus), nullptr);
    }

    // A menu opened over a modal panel holds the keyboard until it closes: Esc closes the
    // menu alone and the panel's control that opened it has focus again.
    void theLastShownHolds()
    {
        Stage s;
        keepFocusWithin(s.overlay);
        auto *menu = new QWidget(s.overlay);
        menu->setGeometry(150, 40, 120, 80);
        auto *entry = new QPushButton(QStringLiteral("分享"), menu);
        entry->setGeometry(0, 0, 120, 40);
        menu->hide();
        EscHides esc;
        menu->installEventFilter(&esc);
        keepFocusWithin(menu);
        s.overlay->show();
        s.ok->setFocus(Qt::OtherFocusReason);
        menu->show();
        QCOMPARE(QApplication::focusWidget(), entry);
        QCOMPARE(shownFocusHolders(s.window.get()), (QList<QWidget *>{s.overlay, menu}));
        QTest::keyClick(entry, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), entry);
        QTest::keyClick(entry, Qt::Key_Escape);
        QVERIFY(!menu->isVisible());
        QVERIFY(s.overlay->isVisible());
        QCOMPARE(QApplication::focusWidget(), s.ok);
    }

    // A layer shown beneath the one holding the keyboard (today's poem under the first-run
    // consent) leaves it there; once the one above hides, the layer holds it, and hidden
    // too, it gives it back to where it was before either showed.
    void aLayerShownBeneathWaitsForTheOneAbove()
    {
        Stage s;
        auto *beneath = new QWidget(s.window.get());
        beneath->setGeometry(s.window->rect());
        auto *close = new QPushButton(QStringLiteral("✕"), beneath);
        close->setGeometry(340, 10, 40, 40);
        beneath->hide();
        beneath->stackUnder(s.overlay);
        keepFocusWithin(s.overlay);
        keepFocusWithin(beneath);
        s.plus->setFocus(Qt::OtherFocusReason);
        s.overlay->show();
        QCOMPARE(QApplication::focusWidget(), s.cancel);
        beneath->show();
        QCOMPARE(QApplication::focusWidget(), s.cancel);
        QCOMPARE(focusHolderOf(s.plus), s.overlay);
        // Listed as they lie, not as they were made to hold the keyboard.
        QCOMPARE(shownFocusHolders(s.window.get()), (QList<QWidget *>{beneath, s.overlay}));
        for (QPushButton *next : {s.ok, s.cancel}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }

        s.overlay->hide();
        QCOMPARE(focusHolderOf(s.plus), beneath);
        QCOMPARE(shownFocusHolders(s.window.get()), QList<QWidget *>{beneath});
        QCOMPARE(QApplication::focusWidget(), close);
        QTest::keyClick(close, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);
        beneath->hide();
        QCOMPARE(QApplication::focusWidget(), s.plus);
    }

    // Enter acts on what has focus: on the card or a one-line field it presses the primary
    // action, on a button that button (never the primary), on another control (a link)
    // that control's own; Space presses the focused button only.
    void enterActsOnTheFocusedControl()
    {
        Stage s;
        s.overlay->setFocusPolicy(Qt::StrongFocus);
        auto *field = new QLineEdit(s.overlay);
        field->setGeometry(100, 100, 180, 30);
        auto *link = new QLabel(QStringLiteral("《用户协议》"), s.overlay);
        link->setGeometry(100, 60, 180, 30);
        link->setFocusPolicy(Qt::StrongFocus);
        EnterCounts linkKeys;
        link->installEventFilter(&linkKeys);
        int primary = 0;
        pressOnEnter(s.overlay, [&] { ++primary; });
        QSignalSpy cancelled(s.cancel, &QPushButton::clicked);
        QSignalSpy confirmed(s.ok, &QPushButton::clicked);
        s.overlay->show();
        struct Case {
            QWidget *focus;
            Qt::Key key;
            int primary, cancelled, confirmed, link;
        };
        const Case cases[] = {
            {s.overlay, Qt::Key_Return, 1, 0, 0, 0}, {s.overlay, Qt::Key_Enter, 1, 0, 0, 0},
            {s.overlay, Qt::Key_Space, 0, 0, 0, 0},  {field, Qt::Key_Return, 1, 0, 0, 0},
            {s.cancel, Qt::Key_Return, 0, 1, 0, 0},  {s.cancel, Qt::Key_Enter, 0, 1, 0, 0},
            {s.cancel, Qt::Key_Space, 0, 1, 0, 0},   {s.ok, Qt::Key_Return, 0, 0, 1, 0},
            {s.ok, Qt::Key_Space, 0, 0, 1, 0},       {link, Qt::Key_Return, 0, 0, 0, 1},
        };
        for (const Case &c : cases) {
            primary = 0;
            cancelled.clear();
            confirmed.clear();
            linkKeys.count = 0;
            c.focus->setFocus(Qt::TabFocusReason);
            QTest::keyClick(c.focus, c.key);
            const QString what = describeWidget(c.focus) + QStringLiteral(" key ") + QString::number(c.key, 16);
            QVERIFY2(primary == c.primary, qPrintable(what));
            QVERIFY2(cancelled.count() == c.cancelled, qPrintable(what));
            QVERIFY2(confirmed.count() == c.confirmed, qPrintable(what));
            QVERIFY2(linkKeys.count == c.link, qPrintable(what));
        }
        // Outside the card Enter is the control's own.
        s.overlay->hide();
        s.plus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(s.plus, Qt::Key_Return);
        QCOMPARE(primary, 0);
    }

    // A control holding the keyboard that is hidden or deleted hands it to its neighbour in
    // sight in the same list, ringed: the row now in its place, or the one before when the
    // last went; never the next one in Tab's chain scrolled out of sight, nor none.
    void aControlGoingHandsTheKeyboardToItsNeighbour()
    {
        struct Case {
            const char *name;
            int row;
            bool deleted;
            int takes;
        };
        const Case cases[] = {{"a middle row hidden", 1, false, 2}, {"the last row hidden", 3, false, 2}, {"the last row deleted", 3, true, 2}};
        for (const Case &c : cases) {
            QWidget window;
            window.resize(400, 300);
            auto *list = new QWidget(&window);
            list->setGeometry(0, 0, 200, 300);
            auto *column = new QVBoxLayout(list);
            QList<QPushButton *> rows;
            for (int i = 0; i < 4; ++i) {
                rows << new QPushButton(QString::number(i), list);
                column->addWidget(rows.last());
            }
            column->addStretch(1);
            // After the rows in Tab's chain, and out of sight in its scroll area.
            auto *scroll = new QScrollArea(&window);
            scroll->setFocusPolicy(Qt::NoFocus);
            scroll->setGeometry(220, 0, 160, 100);
            auto *content = new QWidget;
            content->resize(140, 1000);
            (new QPushButton(QStringLiteral("far"), content))->move(0, 900);
            scroll->setWidget(content);
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::mouseClick(rows[c.row], Qt::LeftButton);
            QVERIFY(rows[c.row]->hasFocus() && !showsFocusRing(rows[c.row]));
            if (c.deleted)
                delete rows[c.row];
            else
                rows[c.row]->hide();
            QTRY_VERIFY2(QApplication::focusWidget() == rows[c.takes],
                         qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": on ")
                                    + (QApplication::focusWidget() ? describeWidget(QApplication::focusWidget()) : QStringLiteral("nothing"))));
            QVERIFY2(showsFocusRing(rows[c.takes]), c.name);
        }
    }

    // A press on a part of a boxed row that takes none (its label, its padding), or on the title
    // of a box whose one control is its field, gives that field the keyboard, with no call of the
    // box's own; a button in the row keeps its press; a press outside any row, in a row of two
    // fields or of a read-only one, on the title of a box with another control, or of another
    // button of the mouse, leaves the keyboard where it was.
    void aPressInAFieldsRowReachesTheField()
    {
        QWidget window;
        window.resize(400, 520);
        auto *elsewhere = new QPushButton(QStringLiteral("elsewhere"), &window);
        elsewhere->setGeometry(0, 260, 100, 30);
        auto *card = new QFrame(&window);
        card->setGeometry(0, 0, 400, 250);
        auto *column = new QVBoxLayout(card);
        QLabel *title = new QLabel(QStringLiteral("收款银行卡信息"));
        column->addWidget(title);
        const auto row = [&](const QString &label, QList<QWidget *> parts) {
            auto *line = new QHBoxLayout;
            line->setContentsMargins(12, 4, 12, 4);
            auto *name = new QLabel(label);
            name->setFixedWidth(72);
            line->addWidget(name);
            for (QWidget *part : parts)
                line->addWidget(part);
            column->addLayout(line);
            return name;
        };
        auto *account = new QLineEdit;
        auto *bank = new QLineEdit;
        auto *lookup = new QPushButton(QStringLiteral("点击查询"));
        auto *first = new QLineEdit, *second = new QLineEdit;
        auto *shown = new QLineEdit(QStringLiteral("只读"));
        shown->setReadOnly(true);
        QLabel *accountLabel = row(QStringLiteral("账户名"), {account});
        QLabel *bankLabel = row(QStringLiteral("联行号"), {bank, lookup});
        QLabel *pairLabel = row(QStringLiteral("起止"), {first, second});
        QLabel *shownLabel = row(QStringLiteral("只读"), {shown});
        QSignalSpy looked(lookup, &QPushButton::clicked);
        const auto titledBox = [&](int y, const QString &title, QWidget *field, QWidget *other) {
            auto *box = new QFrame(&window);
            box->setGeometry(0, y, 400, 100);
            auto *lines = new QVBoxLayout(box);
            auto *head = new QLabel(title);
            lines->addWidget(head);
            lines->addWidget(field);
            if (other)
                lines->addWidget(other);
            return head;
        };
        auto *description = new QPlainTextEdit;
        QLabel *descriptionTitle = titledBox(300, QStringLiteral("描述"), description, nullptr);
        QLabel *clearedTitle = titledBox(410, QStringLiteral("头衔"), new QLineEdit, new QPushButton(QStringLiteral("清空")));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        struct Case {
            const char *name;
            QWidget *at;
            Qt::MouseButton button;
            QWidget *takes;  // null: the keyboard stays on "elsewhere"
        };
        const Case cases[] = {
            {"the label of a row", accountLabel, Qt::LeftButton, account},
            {"the label of a row with a button", bankLabel, Qt::LeftButton, bank},
            {"its button", lookup, Qt::LeftButton, lookup},
            {"a title outside any row", title, Qt::LeftButton, nullptr},
            {"a row of two fields", pairLabel, Qt::LeftButton, nullptr},
            {"a read-only row", shownLabel, Qt::LeftButton, nullptr},
            {"the title of a box whose one control is its field", descriptionTitle, Qt::LeftButton, description},
            {"the title of a box with a button besides its field", clearedTitle, Qt::LeftButton, nullptr},
            {"the right button on a row's label", accountLabel, Qt::RightButton, nullptr},
        };
        for (const Case &c : cases) {
            elsewhere->setFocus(Qt::OtherFocusReason);
            QTest::mouseClick(c.at, c.button);
            QWidget *takes = c.takes ? c.takes : elsewhere;
            QVERIFY2(QApplication::focusWidget() == takes,
                     qPrintable(QStringLiteral("%1: on %2").arg(QString::fromLatin1(c.name), describeWidget(QApplication::focusWidget()))));
        }
        QCOMPARE(looked.count(), 1);
        // In the row's padding beside its label, and what is typed then lands there.
        elsewhere->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(accountLabel->x() - 4, accountLabel->geometry().center().y()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        QCOMPARE(account->text(), QStringLiteral("ab"));
        QCOMPARE(fieldOfPressAt(card, accountLabel->geometry().center()), account);
    }

    // An overlay deleted while it is shown gives the keyboard back, as hiding it does.
    void aDeletedOverlayGivesFocusBack()
    {
        Stage s;
        keepFocusWithin(s.overlay);
        s.plus->setFocus(Qt::OtherFocusReason);
        s.overlay->show();
        QCOMPARE(QApplication::focusWidget(), s.cancel);
        delete s.overlay;
        QTRY_COMPARE(QApplication::focusWidget(), s.plus);
        QTest::keyClick(s.window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.other);
    }

    // Every kind of layer laid over a page by hand. One that covers the page or opens from a
    // control holds the keyboard: shown, it has it; Tab stays inside; nothing beneath acts on
    // a key; Esc (the desktop's, the phone's) and the phone's back close it, and the keyboard
    // goes back to the field with its draft as it was. A busy layer holds it until its work
    // ends, and no key closes it. A message (toast, snack bar) takes neither keys nor presses.
    // A progress dialog is a panel inside the window: Alt+Left and the mouse's back button
    // close it as Esc does, on both layouts, wherever the pointer is (over the window beneath
    // the card too); its close runs once, and the layer beneath it stays.
    void aProgressDialogLeavesOnEveryWayBack()
    {
        enum class Way { altLeft, backOnFocus, backBeneath };
        for (const bool phone : {false, true}) {
            for (const Way way : {Way::altLeft, Way::backOnFocus, Way::backBeneath}) {
                const QString what = QStringLiteral("%1, way %2").arg(phone ? "phone" : "desktop").arg(int(way));
                PageStage s;
                if (phone)
                    new app::SystemBack(s.page, nullptr);
                else
                    new app::DesktopEscape(s.page, nullptr);
                const QPointer<app::PageDialog> under = new app::PageDialog(s.window.get(), new QWidget, QSize(300, 200));
                under->show();
                under->focusFirst();
                int closed = 0;
                LoadingDialogStateValue state;
                const QPointer<ProgressDialog> dialog =
                    LoadingDialog::showProgress(s.field, [&closed] { ++closed; }, [] {}, &state);
                QTRY_VERIFY2(dialog->isVisible() && holds(app::PageDialog::of(dialog), QApplication::focusWidget()),
                             qPrintable(what));
                QWidget *target = keyTarget(s.window.get());
                if (way == Way::altLeft)
                    QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
                else if (way == Way::backOnFocus)
                    QTest::mouseClick(target, Qt::BackButton);
                else
                    QTest::mouseClick(s.window->windowHandle(), Qt::BackButton, {}, QPoint(10, 10));
                QTRY_VERIFY2(!dialog || !dialog->isVisible(), qPrintable(what));
                QCOMPARE(closed, 1);
                QTest::qWait(50);
                QVERIFY2(under && under->isVisible(), qPrintable(what));
                QVERIFY2(s.window->isVisible(), qPrintable(what));
            }
        }
    }

    // A click beside the progress card, on the dim over the page, leaves the keyboard on the
    // card's control: nothing beneath takes it, nor the dim itself.
    void aClickBesideAProgressCardLeavesItTheKeyboard()
    {
        PageStage s;
        LoadingDialogStateValue state;
        const QPointer<ProgressDialog> dialog = LoadingDialog::showProgress(s.field, [] {}, [] {}, &state);
        QWidget *start = nullptr;
        QTRY_VERIFY(dialog->isVisible() && (start = QApplication::focusWidget()) && dialog->isAncestorOf(start));
        for (const QPoint at : {QPoint(10, 10), QPoint(200, 690), QPoint(395, 350)}) {
            QTest::mouseClick(s.window->windowHandle(), Qt::LeftButton, {}, at);
            QVERIFY2(QApplication::focusWidget() == start,
                     qPrintable(QStringLiteral("%1,%2: on %3").arg(at.x()).arg(at.y()).arg(describeWidget(QApplication::focusWidget()))));
        }
        QVERIFY(dialog->isVisible());
        dialog->reject();
    }

    // Alt alone closes a menu open in a dialog; the chord's Left, reaching the window once the
    // menu has gone, takes no second layer: the dialog stays. The next chord closes it.
    void altLeftOnAnOpenMenuTakesTheMenuAlone()
    {
        for (const bool phone : {false, true}) {
            const char *what = phone ? "phone" : "desktop";
            PageStage s;
            if (phone)
                new app::SystemBack(s.page, nullptr);
            else
                new app::DesktopEscape(s.page, nullptr);
            auto *content = new QWidget;
            auto *button = new QPushButton(QStringLiteral("分享可用"), content);
            const QPointer<app::PageDialog> dialog = new app::PageDialog(s.window.get(), content, QSize(300, 200));
            dialog->show();
            dialog->focusFirst();
            const QPointer<QMenu> menu = new QMenu(button);
            menu->addAction(QStringLiteral("仅自己可用"));
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            QTRY_VERIFY2(QApplication::activePopupWidget() == menu, what);
            // One press each, as the window system sends them (QTest presses a modifier again).
            QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
            QApplication::sendEvent(menu, &alt);
            QTRY_VERIFY2(!menu || !menu->isVisible(), what);
            QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
            QApplication::sendEvent(keyTarget(s.window.get()), &left);
            QTest::keyRelease(keyTarget(s.window.get()), Qt::Key_Alt);
            QTest::qWait(50);
            QVERIFY2(dialog && dialog->isVisible(), what);
            QTest::keyClick(keyTarget(s.window.get()), Qt::Key_Left, Qt::AltModifier);
            QTRY_VERIFY2(!dialog || !dialog->isVisible(), what);
        }
    }

    void everyLayerHoldsTheKeyboardOrTakesNone()
    {
        enum class Way { desktopEsc, phoneEsc, phoneBack };
        struct Holding {
            const char *name;
            ShowLayer show;
            bool closes = true;
        };
        const QList<Holding> holding{
            {"the chat's attach menu",
             [](QWidget *page) -> QWidget * {
                 app::DesktopInputBarArgs args;
                 args.onAttach = [] {};
                 auto *bar = new app::DesktopInputBar(nullptr, nullptr, args, page);
                 bar->setGeometry(0, 480, 400, 200);
                 bar->show();
                 bar->setAttachMenuOpen(true);
                 return page->window()->findChild<QWidget *>(QStringLiteral("attachMenu"));
             }},
            {"the plus menu",
             [](QWidget *page) {
                 return hiddenByClose([page](std::function<void()> close) {
                     auto *menu = new app::MenuCardLayer(close, page);
                     menu->addEntry(QStringLiteral("assets/images/message/message_group.png"), QStringLiteral("创建群组"),
                                    [] {});
                     menu->addEntry(QStringLiteral("assets/images/message/message_scan.png"), QStringLiteral("扫一扫"),
                                    [] {});
                     coverPage(menu, page);
                     menu->place(40, 360);
                     return menu;
                 });
             }},
            {"today's poem",
             [](QWidget *page) {
                 return hiddenByClose([page](std::function<void()> close) {
                     return coverPage(new app::DailyPoemWidget(std::nullopt, QStringLiteral("春眠不觉晓"), close, page), page);
                 });
             }},
            {"a picker sheet",
             [](QWidget *page) -> QWidget * { return new app::PickerSheet(page, new QWidget, [] {}); }},
            {"the withdrawal's detail sheet",
             [](QWidget *page) { return coverPage(new app::money::WithdrawDetailSheet(app::WithdrawRecord{}, page), page); }},
            {"a picture over the page",
             [](QWidget *page) -> QWidget * { return ImagePreviewRoute::push(page, {QStringLiteral("none.png")}); }},
            {"a page dialog",
             [](QWidget *page) -> QWidget * {
                 app::PlatformUtils::setRootWidget(page);
                 app::PlatformUtils::showPage(new QPushButton(QStringLiteral("确定")), 300, 200);
                 app::PageDialog *dialog = nullptr;
                 return QTest::qWaitFor([&] { return (dialog = page->findChild<app::PageDialog *>()) != nullptr; })
                            ? dialog
                            : nullptr;
             }},
            {"a busy layer",
             [](QWidget *page) -> QWidget * {
                 auto *busy = new app::account::BusyLayer(page, Qt::transparent);
                 busy->show();
                 return busy;
             },
             false},
        };
        for (const Holding &row : holding) {
            for (const Way way : {Way::desktopEsc, Way::phoneEsc, Way::phoneBack}) {
                const QString what = QString::fromUtf8(row.name) + QStringLiteral(" by way ") + QString::number(int(way));
                PageStage s;
                QWidget *window = s.window.get();
                app::SystemBack *back = nullptr;
                if (way == Way::desktopEsc)
                    new app::DesktopEscape(s.page, nullptr);
                else
                    back = new app::SystemBack(s.page, nullptr);
                QSignalSpy pressed(s.beneath, &QPushButton::clicked);
                const QPointer<QWidget> layer = row.show(s.page);
                QVERIFY2(layer && layer->isVisible(), qPrintable(what));
                QVERIFY2(focusHolderOf(s.field) == layer, qPrintable(what));
                QVERIFY2(!QApplication::focusWidget() || holds(layer, QApplication::focusWidget()), qPrintable(what));
                for (int i = 0; i < 6; ++i) {
                    QTest::keyClick(keyTarget(window), Qt::Key_Tab);
                    QWidget *focus = QApplication::focusWidget();
                    QVERIFY2(!focus || holds(layer, focus),
                             qPrintable(what + QStringLiteral(": Tab to ") + (focus ? describeWidget(focus) : QString())));
                }
                QTest::keyClicks(keyTarget(window), QStringLiteral("x"));
                QCOMPARE(s.field->text(), QStringLiteral("draft text"));

                if (way == Way::phoneBack)
                    back->run();
                else
                    QTest::keyClick(keyTarget(window), Qt::Key_Escape);
                if (row.closes) {
                    QTRY_VERIFY2(!layer || !layer->isVisible(), qPrintable(what));
                } else {
                    QVERIFY2(layer->isVisible() && focusHolderOf(s.field) == layer, qPrintable(what));
                    layer->hide();
                }
                QTRY_VERIFY2(QApplication::focusWidget() == s.field, qPrintable(what));
                QCOMPARE(s.field->text(), QStringLiteral("draft text"));
                QVERIFY2(pressed.isEmpty(), qPrintable(what));
                QVERIFY2(window->isVisible(), qPrintable(what));
            }
        }

        app::PlatformUtils::setRootWidget(nullptr);

        const QList<std::pair<const char *, ShowLayer>> messages{
            {"a toast",
             [](QWidget *page) -> QWidget * {
                 auto *host = static_cast<app::ToastOverlayHost *>(page->window());
                 host->setTimings({std::chrono::milliseconds(1), std::chrono::milliseconds(60000)});
                 host->showBanner(app::ToastKind::Error, QStringLiteral("网络错误"));
                 QWidget *banner = host->findChild<QWidget *>(QStringLiteral("toastBanner"));
                 return banner && QTest::qWaitFor([banner] { return banner->y() == 0; }) ? banner : nullptr;
             }},
            {"a snack bar",
             [](QWidget *page) -> QWidget * { return SnackBar::showIn(page, {.text = QStringLiteral("已保存")}); }},
        };
        for (const auto &[name, show] : messages) {
            PageStage s;
            const QPointer<QWidget> layer = show(s.page);
            QVERIFY2(layer && layer->isVisible(), name);
            QCOMPARE(QApplication::focusWidget(), s.field);
            QCOMPARE(focusHolderOf(s.field), nullptr);
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(keyTarget(s.window.get()), Qt::Key_Tab);
                QVERIFY2(!holds(layer, QApplication::focusWidget()), name);
            }
            const QPoint middle = layer->mapTo(s.window.get(), layer->rect().center());
            QVERIFY2(!holds(layer, s.window->childAt(middle)), name);
        }
    }

    // Seven category tabs, each a named stop that Space or Enter chooses.
    void categoryTabsTakeKeys()
    {
        const QStringList names{QStringLiteral("推荐"), QStringLiteral("生活"), QStringLiteral("学习"),
                                QStringLiteral("情感"), QStringLiteral("娱乐"), QStringLiteral("职场"),
                                QStringLiteral("其他")};
        TabController controller(int(names.size()));
        QList<int> tapped;
        CustomTabBar bar(
            int(names.size()),
            [names](int index, qreal, QColor, QColor) -> QWidget * { return new QLabel(names.value(index)); }, &controller,
            [&](int index) { tapped << index; });
        bar.resize(390, 48);
        bar.show();
        bar.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        bar.tab(0)->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), bar.tab(0));
        const QList<QWidget *> stops = QList<QWidget *>{bar.tab(0)} + testing_support::walkTabChain();
        QStringList reached;
        for (QWidget *w : stops)
            reached << testing_support::accessibleNameOf(w);
        QCOMPARE(reached.mid(0, names.size()), names);
        bar.tab(3)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar.tab(3), Qt::Key_Space);
        bar.tab(6)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar.tab(6), Qt::Key_Return);
        QCOMPARE(tapped, (QList<int>{3, 6}));
        // The last tab, beyond the narrow bar, was brought into view as it took focus.
        QVERIFY(testing_support::isOnScreen(bar.tab(6)));
    }
};

int runFocusKeysTest(int argc, char **argv)
{
    FocusKeysTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "focus_keys_test.moc"
