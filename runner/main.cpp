#include "engine/engine_project.h"
#include "runner/host_window.h"
#include "runner/platform.h"
#include "runner/window_snapshot.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <memory>

namespace {

// Read as the PNG it is: probing its format would load every image-format plug-in
// (and libjpeg) before the first window.
QImage appIcon()
{
    QImageReader reader(QStringLiteral(":/app_icon.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace

int main(int argc, char **argv)
{
    runner::AttachParentConsole();
    runner::InitializeCom();

    // Taken before Qt strips its own options: the application sees them all.
    std::vector<std::string> arguments = runner::CommandLineArgumentsUtf8(argc, argv);

    // No shared GL context here: the web view's library makes one on the first web page.
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(appIcon())));

    engine::EngineProject project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entrypointArguments = std::move(arguments);

    int exitCode = 1;
    {
        HostWindow window(project);
        if (window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720})) {
            window.SetExitOnClose(true);
            // Set by scripts/run on a machine without a screen.
            const QString snapshotPath = qEnvironmentVariable("MIRELO_SCREENSHOT");
            std::unique_ptr<runner::WindowSnapshot> snapshot;
            if (!snapshotPath.isEmpty())
                snapshot = std::make_unique<runner::WindowSnapshot>(window.window(), snapshotPath);
            QApplication::exec();
            runner::UninitializeCom();
            exitCode = 0;
        }
    }
    return exitCode;
}
