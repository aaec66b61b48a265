// Serves the sample data on loopback so the app runs without the real service.

#include "fake_service.h"
#include "samples/account.h"
#include "samples/samples.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Parses the command line, fills a FakeService with the sample routes, optionally attaches a token
// file and only then starts listening, so no request arrives before routes and saved tokens are in
// place. The server lives on this thread, so nothing is answered until app.exec() runs the event
// loop. Exit code 2 means a bad port, 1 an unreadable token file or a failed listen.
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
    const QCommandLineOption tokensOption(QStringLiteral("tokens"),
                                          QStringLiteral("File that keeps the accepted sign-in tokens across restarts."),
                                          QStringLiteral("FILE"));
    parser.addOption(tokensOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // toUInt accepts more than 16 bits, so 65536 has to be refused here: the quint16 cast below
    // would turn it into 0, any free port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    fakeservice::FakeService fake;
    fakeservice::samples::registerAll(fake);
    if (parser.isSet(tokensOption) && !fakeservice::samples::account::keepTokensIn(fake, parser.value(tokensOption))) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(parser.value(tokensOption)));
        return 1;
    }
    if (!fake.start(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    QTextStream out(stdout);
    // With port 0 this is how the caller learns the chosen port; endl flushes it before the event
    // loop takes over.
    out << fake.baseUrl().toString() << Qt::endl;
    std::fprintf(stderr, "sample sets: %s\n", qPrintable(fakeservice::samples::names().join(QStringLiteral(", "))));
    return app.exec();
}
