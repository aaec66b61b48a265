/*
 * Drives method calls between the two sides of a Messenger. A channel on one side invokes a method
 * by name, a handler set on the other side for the same channel name answers through its
 * MethodResult, and the caller's callback or awaiting coroutine receives a MethodResponse. Nothing
 * is delivered inside the invoking call, so the event loop has to run before a result can be
 * checked. The channels hold a pointer to the messenger, which is therefore declared before them
 * and destroyed after them.
 */
#include "engine/messenger.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <optional>

using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResponse;
using engine::MethodResult;
using engine::Messenger;

class MessengerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replies_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("errorCode");
        QTest::newRow("success") << "echo" << int(MethodResponse::Kind::Success) << QVariant(42) << QString();
        QTest::newRow("error") << "fail" << int(MethodResponse::Kind::Error) << QVariant() << "bad";
        QTest::newRow("not implemented") << "other" << int(MethodResponse::Kind::NotImplemented) << QVariant()
                                         << QString();
        // For "drop" the handler returns without using its MethodResult. The caller still gets an
        // answer, NotImplemented, instead of waiting for ever.
        QTest::newRow("unanswered") << "drop" << int(MethodResponse::Kind::NotImplemented) << QVariant()
                                    << QString();
    }

    void replies()
    {
        QFETCH(QString, method);
        Messenger messenger;
        MethodChannel native(&messenger, Messenger::Side::Platform, QStringLiteral("c"));
        MethodChannel app(&messenger, Messenger::Side::App, QStringLiteral("c"));
        native.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
            if (call.method == u"echo")
                result.success(call.arguments);
            else if (call.method == u"fail")
                result.error(QStringLiteral("bad"), QStringLiteral("went wrong"), 7);
            else if (call.method != u"drop")
                result.notImplemented();
        });

        // An empty optional means the callback has not run, which a default-built response could
        // not show.
        std::optional<MethodResponse> response;
        // Every row sends 42, but only "echo" hands it back; the other rows expect an invalid
        // QVariant.
        app.invokeMethod(method, 42, [&](const MethodResponse &r) { response = r; });
        QVERIFY(!response);  // never inside the caller
        QTRY_VERIFY(response.has_value());
        QFETCH(int, kind);
        QCOMPARE(int(response->kind), kind);
        QFETCH(QVariant, value);
        QCOMPARE(response->value, value);
        QFETCH(QString, errorCode);
        QCOMPARE(response->errorCode, errorCode);
    }

    void missingHandlerFails()
    {
        Messenger messenger;
        MethodChannel app(&messenger, Messenger::Side::App, QStringLiteral("nobody"));
        // A handler on the caller's own side does not answer its calls.
        app.setMethodCallHandler([](const MethodCall &, MethodResult result) { result.success(); });
        std::optional<MethodResponse> response;
        app.invokeMethod(QStringLiteral("ping"), {}, [&](const MethodResponse &r) { response = r; });
        QTRY_VERIFY(response.has_value());
        // No handler at all is an Error with its own code, distinct from the NotImplemented a
        // handler gives for an unknown method.
        QCOMPARE(response->kind, MethodResponse::Kind::Error);
        QCOMPARE(response->errorCode, QString::fromLatin1(engine::kMissingHandlerCode));
        QVERIFY(response->errorMessage.contains(u"ping"));
        QVERIFY(response->errorMessage.contains(u"nobody"));
    }

    void callsFromAnotherThreadArriveOnTheMessengersThread()
    {
        Messenger messenger;
        MethodChannel app(&messenger, Messenger::Side::App, QStringLiteral("status"));
        QThread *handledOn = nullptr;
        int calls = 0;
        app.setMethodCallHandler([&](const MethodCall &, MethodResult result) {
            handledOn = QThread::currentThread();
            ++calls;
            result.success();
        });
        // The worker uses the messenger by reference, so it must end before the messenger is
        // destroyed; wait() below ensures that.
        std::unique_ptr<QThread> worker(QThread::create([&messenger] {
            MethodChannel native(&messenger, Messenger::Side::Platform, QStringLiteral("status"));
            for (int i = 0; i < 100; ++i)
                native.invokeMethod(QStringLiteral("onStatusChanged"), i);
        }));
        worker->start();
        worker->wait();
        // While wait() blocked, this thread ran no events, so the 100 posted calls are handled
        // only now. The plain counter needs no lock because the handler runs on this thread.
        QTRY_COMPARE(calls, 100);
        QCOMPARE(handledOn, QThread::currentThread());
    }

    void awaitsInACoroutine()
    {
        Messenger messenger;
        MethodChannel native(&messenger, Messenger::Side::Platform, QStringLiteral("c"));
        native.setMethodCallHandler([](const MethodCall &call, MethodResult result) { result.success(call.method); });
        MethodChannel app(&messenger, Messenger::Side::App, QStringLiteral("c"));
        std::optional<QString> got;
        // Channel and target are parameters, not captures: parameters are copied into the
        // coroutine frame, while the lambda object is gone once this statement ends.
        auto task = [](MethodChannel channel, std::optional<QString> *out) -> QCoro::Task<> {
            const MethodResponse r = co_await channel.call(QStringLiteral("hello"));
            *out = r.value.toString();
        }(app, &got);
        QTRY_COMPARE(got.value_or(QString()), QStringLiteral("hello"));
    }

    void replyAfterTheMessengerIsGoneIsDropped()
    {
        // Lives outside the inner scope so that the result outlasts the messenger it came from.
        std::optional<MethodResult> kept;
        bool replied = false;
        {
            Messenger messenger;
            MethodChannel native(&messenger, Messenger::Side::Platform, QStringLiteral("c"));
            native.setMethodCallHandler([&](const MethodCall &, MethodResult result) { kept = std::move(result); });
            // The calling channel is a temporary that dies at the end of this statement; the call
            // still reaches the handler.
            MethodChannel(&messenger, Messenger::Side::App, QStringLiteral("c"))
                .invokeMethod(QStringLiteral("x"), {}, [&](const MethodResponse &) { replied = true; });
            QTRY_VERIFY(kept.has_value());
        }
        // Answering now must be harmless, and processEvents() gives a wrongly queued callback the
        // chance to show itself.
        kept->success();
        QCoreApplication::processEvents();
        QVERIFY(!replied);
    }
};

QTEST_GUILESS_MAIN(MessengerTest)
#include "messenger_test.moc"
