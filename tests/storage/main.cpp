/*
 * Runs the test suites one after another in one process. Names found on the command line decide
 * which suites run; with none given, all four do. A chosen suite still gets the full arguments, so
 * QTest does the finer selection itself.
 */
#include <QCoreApplication>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <memory>

std::unique_ptr<QObject> makeCubitTest();
std::unique_ptr<QObject> makeStorageTest();
std::unique_ptr<QObject> makeServicesTest();
std::unique_ptr<QObject> makeStorageFailureTest();

namespace {

// Test functions named on the command line ("name" or "name:tag").
QStringList namedFunctions(const QStringList &args)
{
    static const QStringList takesValue = {"-o", "-maxwarnings", "-eventdelay", "-keydelay", "-mousedelay", "-seed", "-repeat"};
    QStringList names;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i].startsWith('-')) {
            // The value after such an option is skipped too: "-o out.txt displayName" yields just
            // "displayName".
            if (takesValue.contains(args[i]))
                ++i;
            continue;
        }
        names << args[i].section(':', 0, 0);
    }
    return names;
}

// Keeps a suite from being run with a function name it lacks, which QTest reports as an error.
bool hasAny(const QObject &test, const QStringList &names)
{
    const QMetaObject *meta = test.metaObject();
    // Starts past the inherited methods, so QObject's own slots never match.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (names.contains(QString::fromLatin1(meta->method(i).name())))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList names = namedFunctions(app.arguments());
    int failed = 0;
    for (auto make : {makeCubitTest, makeStorageTest, makeServicesTest, makeStorageFailureTest}) {
        const auto test = make();
        if (names.isEmpty() || hasAny(*test, names))
            failed |= QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
