// Serves the sample data on loopback so the app runs without the real service.

#include "fake_service.h"
#include "samples/samples.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-fakeservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback service with sample data."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    fakeservice::FakeService fake;
    fakeservice::samples::registerAll(fake);
    if (!fake.start(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    QTextStream out(stdout);
    out << fake.baseUrl().toString() << Qt::endl;
    std::fprintf(stderr, "sample sets: %s\n", qPrintable(fakeservice::samples::names().join(QStringLiteral(", "))));
    return app.exec();
}
