// A stand-in application: what it does is chosen by MIRELO_FAKE_APP.
//   "silent"        never hands over a root view (so the engine never draws)
//   "args:<file>"   writes its arguments to <file>, one a line, then closes the window
//   anything else   hands over a root view at once
#include "engine/app_entry.h"
#include "engine/engine.h"

#include <QFile>
#include <QTimer>
#include <QWidget>

extern "C" Q_DECL_EXPORT void mirelo_app_main(engine::Engine *engine)
{
    const QString mode = qEnvironmentVariable("MIRELO_FAKE_APP");
    if (mode == u"silent")
        return;
    if (mode.startsWith(u"args:")) {
        QFile out(mode.mid(5));
        if (out.open(QIODevice::WriteOnly)) {
            for (const QString &argument : engine->arguments())
                out.write(argument.toUtf8() + '\n');
        }
        QObject::connect(engine, &engine::Engine::frameDrawn, engine, [engine] {
            QTimer::singleShot(0, engine, [engine] { engine->view()->window()->close(); });
        });
    }
    engine->setRootView(new QWidget);
}
