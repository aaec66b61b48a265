#pragma once
// What a tap on a link in an answer does. The answer text comes from outside, so only
// web and mail links leave the app: an http(s) target is looked up with a HEAD request
// and opens the link preview page when it names a downloadable file, else the browser;
// a mailto target opens the mail program, without "attach=" or "attachment=" items; anything else (file:, custom handlers, UNC
// paths) is copied to the clipboard with the toast.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

namespace app::ui {

struct MarkdownLinkHooks {
    // True when the system took the address.
    std::function<bool(const QUrl &)> openExternal;
    std::function<void(const QString &)> openPreview;

    static MarkdownLinkHooks &current();
    static MarkdownLinkHooks defaults();
};

class MarkdownLinkHandler {
public:
    enum class Outcome { none, preview, external, copied };

    // `view` is the view the link was tapped in; the preview opens only while it is shown.
    static QCoro::Task<Outcome> tap(QString target, QPointer<QWidget> view);
};

}  // namespace app::ui
