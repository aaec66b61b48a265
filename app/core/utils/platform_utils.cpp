/*
 * Shows a page over a host window and hands its answer to the awaiting coroutine. The host is the
 * registered root widget, else the active window; with neither, the page is deleted and the caller
 * gets no value. Otherwise a dialog reports back through a result object that the coroutine owns.
 */
#include "app/core/utils/platform_utils.h"

#include "app/core/config/app_layout.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace app {

namespace {
QPointer<QWidget> &root()
{
    // The pointer turns null when the widget is destroyed, so hostWindow() then falls back to the
    // active window.
    static QPointer<QWidget> widget;
    return widget;
}

void printNoWindow()
{
    qWarning() << "[PlatformUtils] no window to show a page in";
}

QWidget *hostWindow()
{
    if (root())
        return root();
    return QApplication::activeWindow();
}
}  // namespace

QString PlatformUtils::platformKey()
{
    return QStringLiteral("win");
}

void PlatformUtils::setRootWidget(QWidget *widget)
{
    root() = widget;
}

QWidget *PlatformUtils::rootWidget()
{
    return root();
}

QCoro::Task<std::optional<QVariant>> PlatformUtils::showPage(QWidget *page, int dialogWidth,
                                                             int dialogHeight, bool dismissible,
                                                             PageDialogForm phoneForm)
{
    QWidget *window = hostWindow();
    if (!window) {
        printNoWindow();
        delete page;
        co_return std::nullopt;
    }
    // Owned here and not by the dialog, which deletes itself after answering: the value must still
    // be readable once the wait resumes.
    auto result = std::make_unique<PageDialogResult>();
    auto *dialog = new PageDialog(window, page, QSize(dialogWidth, dialogHeight));
    dialog->setResultSink(result.get());
    dialog->setDismissible(dismissible);
    dialog->setForm(currentLayout() == AppLayout::phone ? phoneForm : PageDialogForm::box);
    dialog->show();
    dialog->raise();
    dialog->focusFirst();
    co_await qCoro(result.get(), &PageDialogResult::finished);
    co_return result->value;
}

}  // namespace app
