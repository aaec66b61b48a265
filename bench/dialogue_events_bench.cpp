// The dialogue holder under a flood of answer events, over the loopback service: one
// answer of N events of one kind (text pieces, pictures, tool calls each in an item of
// their own, tool calls all in one item, outputs for one item's calls), sent in 64 kB
// chunks as a fast network delivers them. Prints the time from the first byte on the
// socket to the published completed answer, per kind. N is 100,000 unless given as the
// first argument, the chunk size 64 kB unless given as the second (0: one event per chunk,
// a trickle); the aim is well under a second per kind. Also prints the main thread's CPU
// time, which is what a trickle costs the window.
#include "app/core/utils/countdown.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/core/network/http_client.h"
#include "fakeservice/fake_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace app;
using fakeservice::Chunk;
using fakeservice::Response;

namespace {

QByteArray eventLine(const QJsonObject &o, const char *event = nullptr)
{
    QByteArray out;
    if (event)
        out += QByteArray("event: ") + event + '\n';
    return out + "data: " + QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n\n";
}

// N events made by `make`, then the closing event, cut into chunks of `chunkBytes`.
QList<Chunk> answer(int n, int chunkBytes, const std::function<QByteArray(int)> &make)
{
    QList<Chunk> chunks;
    QByteArray pending;
    for (int i = 0; i < n; ++i) {
        pending += make(i);
        if (pending.size() >= chunkBytes)
            chunks.append({std::exchange(pending, {}), chunkBytes == 0 ? 1 : 0});
    }
    pending += eventLine(QJsonObject{{"event", "complete"}, {"messageId", "bench"}});
    chunks.append({pending});
    return chunks;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Kind {
    const char *name;
    std::function<QByteArray(int)> make;
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int chunkBytes = argc > 2 ? std::max(0, atoi(argv[2])) : 64 * 1024;
    fakeservice::FakeService service;
    if (!service.start(0, fakeservice::FakeService::Threading::OwnThread))
        return 1;
    auto client = std::make_shared<HttpClient>(service.baseUrl().toString() + QStringLiteral("/api/v2"));
    client->streamOptions().receiveTimeout = std::chrono::minutes(10);

    const QList<Kind> kinds = {
        {"text pieces", [](int i) {
             return eventLine(QJsonObject{{"event", "message"}, {"type", "text"},
                                          {"content", QStringLiteral("字%1 ").arg(i % 10)}, {"messageId", "bench"}});
         }},
        {"pictures", [](int i) {
             return eventLine(QJsonObject{{"event", "message"}, {"type", "image"},
                                          {"content", QStringLiteral("https://img.example/%1.png").arg(i)},
                                          {"messageId", "bench"}});
         }},
        {"tool calls, an item each", [](int i) {
             return eventLine(QJsonObject{{"msgId", QStringLiteral("m%1").arg(i)}, {"callId", QStringLiteral("c%1").arg(i)},
                                          {"name", "search"}},
                              "tool_call");
         }},
        {"tool calls in one item", [](int i) {
             return eventLine(QJsonObject{{"msgId", "m"}, {"callId", QStringLiteral("c%1").arg(i)}, {"name", "search"}},
                              "tool_call");
         }},
        {"tool outputs", [](int i) {
             // A call and its output, by turns, all in one item.
             const QString call = QStringLiteral("c%1").arg(i / 2);
             return i % 2 == 0 ? eventLine(QJsonObject{{"msgId", "m"}, {"callId", call}, {"name", "read"}}, "tool_call")
                               : eventLine(QJsonObject{{"msgId", "m"}, {"callId", call}, {"output", "ok"}}, "tool_output");
         }},
    };

    std::printf("%d events of each kind, %s\n", n,
                chunkBytes == 0 ? "one per chunk, 1 ms apart" : qPrintable(QStringLiteral("%1-byte chunks").arg(chunkBytes)));
    for (const Kind &kind : kinds) {
        service.clearRoutes();
        service.route("POST", QStringLiteral("/api/v2/*/saa/chat/dialogue/guest"),
                      Response::eventStream(answer(n, chunkBytes, kind.make)));
        ChatMessageCubit chat(std::make_shared<AiChatRepositoryImpl>(client), nullptr, QStringLiteral("av"),
                              std::nullopt, false, std::make_shared<ManualMonotonicClock>());
        QEventLoop loop;
        QObject::connect(&chat, &StateHolder::changed, &loop, [&] {
            const ChatMessageStatus status = chat.state().messagesStatus;
            if (status == ChatMessageStatus::completed || status == ChatMessageStatus::error
                || status == ChatMessageStatus::cancelled || status == ChatMessageStatus::timeout)
                loop.quit();
        });
        QTimer::singleShot(std::chrono::minutes(3), &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        auto send = chat.sendMessage(QStringLiteral("bench"), true);
        loop.exec();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpuStart;
        const ChatMessage &last = chat.state().messages.constLast();
        const qsizetype items = last.contentItems ? last.contentItems->size() : 0;
        std::printf("  %-26s %9.1f ms, main thread %9.1f ms CPU  (%s, %lld items)\n", kind.name, ms, cpu,
                    chat.state().messagesStatus == ChatMessageStatus::completed ? "completed" : "NOT completed",
                    static_cast<long long>(items));
        std::fflush(stdout);
    }
    return 0;
}
