// Asks a page in the real engine, for the web window test. A module of its own that the test
// loads once the program has loaded the engine, so the test itself links no engine: linked,
// the engine would set up the GL context at start-up, which the program never does.
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

extern "C" Q_DECL_EXPORT void mirelo_test_run_page_script(QWidget *view, const QString &script,
                                                          std::function<void(const QVariant &)> done)
{
    auto *engineView = qobject_cast<QWebEngineView *>(view);
    if (!engineView || !engineView->page()) {
        done({});
        return;
    }
    engineView->page()->runJavaScript(script, done);
}
