#pragma once
// File names that come from a link or a title, made safe to save under: they can never
// leave the target folder or replace a file that is already there.

#include <QString>

namespace app {

class SafeFileName {
public:
    // The last piece after any "/" or "\", with the characters Windows forbids (and
    // control characters) replaced by "_" and bidirectional embedding controls removed; a
    // Windows device name gets a leading "_"; at most 255 UTF-8 bytes, shortened on a
    // character boundary with the extension kept. Empty when nothing usable is left ("",
    // "." or "..").
    static QString baseName(const QString &name);

    // Creates an empty file for `name` in `folder` and returns its path: the name itself,
    // else "stem (1).ext", "stem (2).ext", ... whichever is free. The file is created
    // exclusively, so two downloads never share one. Empty when the name is unusable, the
    // path would lie outside the folder, or no file can be created (`error` says why).
    static QString reserve(const QString &folder, const QString &name, QString *error = nullptr);
};

}  // namespace app
