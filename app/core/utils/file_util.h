#pragma once
#include "app/core/services/device/file_picker_backend.h"

#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class FileUtil {
public:
    static FileUtil &instance();

    // The chosen files (names, paths, sizes; contents are not read), or nothing
    // when cancelled or when the dialog itself fails.
    QCoro::Task<std::optional<FilePickerResult>> pickFile(FileType type, bool allowMultiple = false,
                                                          QStringList allowedExtensions = {});
};

}  // namespace app
