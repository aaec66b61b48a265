// A paste into a multi-line field with nothing on the clipboard does nothing.
//
// Qt 6.4's text control reads the first of the clipboard's formats without asking whether
// there is one: with a clipboard that nobody owns (after a sign-in before anything was
// copied, or once the program that copied has gone) a paste into any multi-line field ends
// the program. One-line fields don't. So, for every multi-line field of every window: a
// paste key or a middle click meets an empty clipboard here and goes no further, and the
// context menu's paste is off while the clipboard is empty.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace app::ui {
namespace {

bool isMultiLineField(const QObject *o)
{
    return qobject_cast<const QPlainTextEdit *>(o) || qobject_cast<const QTextEdit *>(o);
}

// The field's clicks and its context menu belong to its viewport.
bool isViewportOfField(const QObject *o)
{
    return o && o->isWidgetType() && isMultiLineField(static_cast<const QWidget *>(o)->parentWidget());
}

bool holdsNothing(QClipboard::Mode mode)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    return !data || data->formats().isEmpty();
}

class EmptyPasteRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!isMultiLineField(watched) || !key->matches(QKeySequence::Paste))
                return false;
            // Ctrl+Shift+Insert pastes the selection, as the text control does.
            const bool selection = QGuiApplication::clipboard()->supportsSelection() && key->key() == Qt::Key_Insert
                                   && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
            return refuse(event, selection ? QClipboard::Selection : QClipboard::Clipboard);
        }
        case QEvent::MouseButtonRelease:
            // A middle click pastes the selection where the window system has one.
            if (static_cast<QMouseEvent *>(event)->button() != Qt::MiddleButton
                || !QGuiApplication::clipboard()->supportsSelection() || !isViewportOfField(watched))
                return false;
            return refuse(event, QClipboard::Selection);
        case QEvent::Show:
            if (auto *menu = qobject_cast<QMenu *>(watched); menu && isViewportOfField(menu->parentWidget()))
                watchPaste(menu);
            return false;
        default:
            return false;
        }
    }

private:
    static bool refuse(QEvent *event, QClipboard::Mode mode)
    {
        if (!holdsNothing(mode))
            return false;
        event->accept();
        return true;
    }

    // The field's menu offers its paste only while there is something to paste; the
    // clipboard may empty while the menu is open.
    static void watchPaste(QMenu *menu)
    {
        // The text control names its actions by their texts only.
        const QString pasteText = QCoreApplication::translate("QWidgetTextControl", "&Paste");
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().section(u'\t', 0, 0) == pasteText)
                paste = action;
        }
        if (!paste || !paste->isEnabled())
            return;
        const QPointer<QAction> action(paste);
        const auto follow = [action] {
            if (action)
                action->setEnabled(!holdsNothing(QClipboard::Clipboard));
        };
        follow();
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, menu, follow);
    }
};

}  // namespace

static void installEmptyPasteRule()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        qApp->installEventFilter(new EmptyPasteRule(qApp));
}
Q_COREAPP_STARTUP_FUNCTION(installEmptyPasteRule)

}  // namespace app::ui
