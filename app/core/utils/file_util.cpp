/*
 * Awaits the current picker backend and turns a platform error from it into a trace line and an
 * empty result.
 */
#include "app/core/utils/file_util.h"
#include "app/core/utils/trace_log.h"

#include <QDebug>

namespace app {

namespace {
void printDialogFailure(const PickerPlatformError &error)
{
    qCDebug(app::lcTrace).noquote() << QStringLiteral("[FileUtil]") << error.what();
}
}  // namespace

FileUtil &FileUtil::instance()
{
    static FileUtil util;
    return util;
}

QCoro::Task<std::optional<FilePickerResult>> FileUtil::pickFile(FileType type, bool allowMultiple,
                                                                QStringList allowedExtensions)
{
    // This shared pointer lives in the coroutine frame and keeps the backend alive while the pick
    // is suspended.
    std::shared_ptr<FilePickerBackend> backend = FilePickerBackend::current();
    try {
        // Exceptions of other types are not caught here and reach the awaiting caller.
        co_return co_await backend->pickFiles(type, allowMultiple, allowedExtensions);
    } catch (const PickerPlatformError &error) {
        printDialogFailure(error);
    }
    co_return std::nullopt;
}

}  // namespace app
