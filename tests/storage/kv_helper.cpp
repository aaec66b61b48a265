// A second process over the same data folder: writes or reads the preferences
// the way the app does, so a test can restart the app or kill it mid-write.
//   kv_helper <dir> write-types | read-types | write-large <chars>

#include "app/core/storage/preferences_storage.h"
#include "app/core/storage/secret_store.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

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
    return 2;
}
