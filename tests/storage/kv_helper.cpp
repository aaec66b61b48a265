// A second process over the same data folder: writes or reads the preferences
// the way the app does, so a test can restart the app or kill it mid-write.
//   kv_helper <dir> write-types | read-types | write-large <chars>
//            | write-limited <max file bytes> <chars>
// write-limited stands for a full disk: no file of this process may grow past
// the limit (RLIMIT_FSIZE, a real write error from the kernel, no privileges
// needed). It prints what the writes reported as JSON.

#include "app/core/storage/file_kv_storage.h"
#include "app/core/storage/preferences_storage.h"
#include "app/core/storage/secret_store.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

using namespace app;

namespace {

const QStringList kKeys = {"text", "yes", "no", "big_int", "negative", "empty_text"};

QJsonArray describe(const PreferencesStorage &storage, const QString &key)
{
    try {
        if (auto value = storage.getBool(key))
            return {"bool", *value};
    } catch (const StorageTypeError &) {
    }
    try {
        if (auto value = storage.getInt(key))
            return {"int", QString::number(*value)};
    } catch (const StorageTypeError &) {
    }
    if (auto value = storage.getString(key))
        return {"string", *value};
    return {"absent"};
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    PreferencesStorage storage(args[1], std::make_shared<MemorySecretStore>());
    QCoro::waitFor(storage.init());
    const QString command = args[2];

    if (command == "write-types") {
        QCoro::waitFor(storage.setString("text", QStringLiteral("Grüße 你好")));
        QCoro::waitFor(storage.setBool("yes", true));
        QCoro::waitFor(storage.setBool("no", false));
        QCoro::waitFor(storage.setInt("big_int", 9007199254740993LL));  // 2^53 + 1
        QCoro::waitFor(storage.setInt("negative", -5));
        QCoro::waitFor(storage.setString("empty_text", QString()));
        return 0;
    }
    if (command == "read-types") {
        QJsonObject out;
        for (const QString &key : kKeys)
            out.insert(key, describe(storage, key));
        std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
        return 0;
    }
    if (command == "write-large" && args.size() > 3) {
        const qsizetype size = args[3].toLongLong();
        for (int round = 0;; ++round) {
            std::printf("writing %d\n", round);
            std::fflush(stdout);
            QCoro::waitFor(storage.setString("big", QString(size, QChar('a' + round % 26))));
        }
    }
    if (command == "write-limited" && args.size() > 4) {
        FileKVStorage box(args[1]);
        QCoro::waitFor(box.init());
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(args[3].toLongLong());
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        const QString big(args[4].toLongLong(), QChar('x'));
        QJsonObject out;
        out.insert("prefs", QCoro::waitFor(storage.setString("big", big)));
        out.insert("cache", QCoro::waitFor(box.setString("big", big)));
        std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
        return 0;
    }
    return 2;
}
