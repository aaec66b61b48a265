// The desktop chat page with its real holders over the loopback service, offscreen.
//
// 0. Opening and closing the 100,000-message chat CHAT_BENCH_CYCLES times (10): the resident
//    memory each open adds, and what stays after each close, of it anonymous (CHAT_BENCH_ARENAS=1
//    prints the process's mappings before the first open, and the allocator's arenas and the
//    mappings after each close, to stderr).
// 1. Opening conversations of 100, 10,000 and 100,000 messages (mixed lengths, markdown,
//    formulas, pictures): time from asking for the history to the end of the first frame
//    that shows it, the part of it after the data arrived, the client's CPU time over the
//    same span (every thread but the sample service's, which runs on a thread of its own),
//    whether that frame shows the end of the conversation, when all messages were in, the
//    resident memory added once they are, and the number of messages really loaded.
// 2. Answers of 1, 16, 64 and 256 KB streamed in 20-character deltas on a live stream, in
//    the 10,000-message chat. Each answer is brought close to its size in large pieces,
//    then measured over a window of 20-character deltas: while the list follows its end
//    (socket to the end of the frame that shows the delta, and the UI thread's CPU per
//    delta); at 50 deltas a second (socket to the frame that shows each delta, frames a
//    second, share of a core, UI thread and whole process); and
//    after the user scrolled up 400 px (socket to the UI thread being idle again). The
//    list must never be pulled back while scrolled up. At 50 and 200 deltas a second: the
//    frames painted per delta and the share of a core; with the answer open and nothing
//    arriving, the frames a second and the UI thread's share. When the answer ends: the
//    longest the UI thread was busy at once in the second after (the text rests then).
// CHAT_BENCH_SIZES limits the answer sizes ("1,16"), CHAT_BENCH_OPEN the chat lengths.
#include "app/core/auth/auth_cubit.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/bubble/chat_bubble.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/long_chat.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"

#include "bench/bench_support.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace app;
using namespace benchsupport;
namespace longchat = fakeservice::samples::longchat;

namespace {

ChatPageArgs longChat(const std::optional<QString> &session)
{
    ChatPageArgs a;
    a.avatarCode = longchat::avatarCode();
    a.sessionId = session;
    a.conversationType = 1;
    return a;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameClockApp application(argc, argv);
    nowMs();  // starts the clock

    // The service on a thread of its own, as a real one is elsewhere: its CPU is not the client's.
    fakeservice::FakeService service;
    if (!service.start(0, fakeservice::FakeService::Threading::OwnThread))
        return 1;
    fakeservice::samples::registerAll(service);
    static std::atomic<clockid_t> serviceClock{0};
    static std::atomic<bool> serviceClockKnown{false};
    service.route("GET", QStringLiteral("/bench/thread"), [](const fakeservice::Request &) {
        clockid_t id{};
        if (pthread_getcpuclockid(pthread_self(), &id) == 0) {
            serviceClock = id;
            serviceClockKnown = true;
        }
        return fakeservice::Response::text("ok");
    });
    {
        QNetworkAccessManager plain;
        QNetworkReply *reply = plain.get(QNetworkRequest(QUrl(service.baseUrl().toString() + QStringLiteral("/bench/thread"))));
        spinUntil([&] { return reply->isFinished(); }, 10000);
        delete reply;
    }
    // The client's CPU: the whole process but the service's thread.
    const auto clientCpuMs = [] {
        return cpuMs(CLOCK_PROCESS_CPUTIME_ID) - (serviceClockKnown ? cpuMs(serviceClock.load()) : 0.0);
    };
    QTemporaryDir dir;
    bool ready = false;
    chatpagetest::startSignedIn(service, dir.path(), &ready);
    spinUntil([&] { return ready; }, 10000);

    QWidget window;
    window.resize(900, 800);
    window.show();
    application.watched = &window;
    const bool signedIn = serviceLocator().get<AuthCubit>()->state().status == AuthStatus::authenticated;
    auto makeChat = serviceLocator().make<ChatMessageCubitFactory>();
    std::printf("load average at start: %s\n", qPrintable(loadavg()));

    // --- 1. opening ------------------------------------------------------------------------
    {
        auto page = std::make_unique<ChatPage>(longChat(std::nullopt), &window);
        page->resize(window.size());
        page->show();
        spinFor(800);
    }
    spinFor(200);
    std::unique_ptr<ChatPage> page;
    ChatMessageCubit *chat = nullptr;
    // The sample service (in this process) writes each history once: a plain request warms
    // it, so that neither its time nor its memory counts as the client's.
    const auto warmHistory = [&](const QString &session) {
        QNetworkAccessManager plain;
        QNetworkReply *reply = plain.get(QNetworkRequest(QUrl(service.baseUrl().toString() + QStringLiteral("/api/v2/")
                                                               + longchat::avatarCode()
                                                               + QStringLiteral("/saa/chat/history?sessionId=") + session)));
        spinUntil([&] { return reply->isFinished(); }, 60000);
        delete reply;
    };

    // Opening and closing the longest chat again and again: what each open adds, and what
    // stays once the page is gone.
    if (const int cycles = listFromEnv("CHAT_BENCH_CYCLES", {10}).value(0); cycles > 0) {
        const QString session = QStringLiteral("long-session-100000");
        warmHistory(session);
        spinFor(300);
        const double startMb = residentMb();
        const double startHeapMb = heapMb();
        const double startAnonMb = residentOfKindMb("RssAnon");
        if (qEnvironmentVariableIsSet("CHAT_BENCH_ARENAS")) {
            QFile maps(QStringLiteral("/proc/self/smaps"));
            if (maps.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "before the first open\n%s", maps.readAll().constData());
        }
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            const double beforeMb = residentMb();
            ChatPageHolders holders;
            holders.chat = makeChat->make(longchat::avatarCode(), session, signedIn);
            ChatMessageCubit *cycling = holders.chat.get();
            auto shown = std::make_unique<ChatPage>(longChat(session), std::move(holders), &window);
            shown->resize(window.size());
            shown->show();
            waitUntil([&] { return cycling->state().messages.size() >= 100000; }, 60000);
            spinFor(1200);
            const double openMb = residentMb();
            shown.reset();
            spinFor(1200);
            const double closedMb = residentMb();
            // CHAT_BENCH_ARENAS=1: the allocator's own account of each arena after closing.
            if (qEnvironmentVariableIsSet("CHAT_BENCH_ARENAS")) {
                malloc_info(0, stderr);
                QFile maps(QStringLiteral("/proc/self/smaps"));
                if (maps.open(QIODevice::ReadOnly))
                    std::fprintf(stderr, "%s", maps.readAll().constData());
            }
            std::printf("open and close 100000 messages, cycle %2d: open +%6.1f MB, after closing %+6.1f MB "
                        "(anonymous %+6.1f MB, heap in use %+6.1f MB) from before the first   [load %s]\n",
                        cycle, openMb - beforeMb, closedMb - startMb, residentOfKindMb("RssAnon") - startAnonMb,
                        heapMb() - startHeapMb, qPrintable(loadavg()));
            std::fflush(stdout);
        }
    }

    for (const int count : listFromEnv("CHAT_BENCH_OPEN", {100, 100000, 10000})) {
        const QString session = QStringLiteral("long-session-") + QString::number(count);
        warmHistory(session);
        {
            page.reset();
            spinFor(300);
            const double beforeMb = residentMb();
            const double beforeHeapMb = heapMb();
            double askedAt = nowMs();
            const double clientCpuAt = clientCpuMs();
            const double uiCpuAt = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            double clientCpu = 0;
            double uiCpu = 0;
            bool atEnd = false;
            double dataAt = -1;
            double firstFrameAt = -1;
            ChatPageHolders holders;
            holders.chat = makeChat->make(longchat::avatarCode(), session, signedIn);
            chat = holders.chat.get();
            QObject::connect(chat, &StateHolder::changed, &window, [&] {
                if (dataAt < 0 && !chat->state().messages.isEmpty())
                    dataAt = nowMs();
            });
            application.onFrame = [&](double t) {
                if (dataAt >= 0 && firstFrameAt < 0) {
                    firstFrameAt = t;
                    clientCpu = clientCpuMs() - clientCpuAt;
                    uiCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - uiCpuAt;
                    MessageListView *shown = page ? page->listView() : nullptr;
                    atEnd = shown && shown->isVisible() && shown->offset() >= shown->maxOffset();
                }
            };
            page = std::make_unique<ChatPage>(longChat(session), std::move(holders), &window);
            page->resize(window.size());
            page->show();
            // Sleeps in the event loop: a busy wait would count as the client's CPU.
            waitUntil([&] { return firstFrameAt >= 0; }, 60000);
            application.onFrame = nullptr;
            waitUntil([&] { return chat->state().messages.size() >= count; }, 60000);
            const double allAt = nowMs();
            spinFor(1200);
            const double mb = residentMb();
            std::printf("open %6d messages (%lld loaded): request to first frame %8.1f ms, after the data %7.1f ms, "
                        "all messages in %8.1f ms, "
                        "client CPU %7.1f ms (UI thread %7.1f ms), first frame at the end: %s, "
                        "+%.1f MB (heap in use +%.1f MB)   [load %s]\n",
                        count, qlonglong(chat->state().messages.size()), firstFrameAt - askedAt, firstFrameAt - dataAt,
                        allAt - askedAt,
                        clientCpu, uiCpu, atEnd ? "yes" : "no", mb - beforeMb, heapMb() - beforeHeapMb,
                        qPrintable(loadavg()));
            std::fflush(stdout);
        }
    }
    MessageListView *list = page->listView();

    // --- 2. streamed answers -------------------------------------------------------------------
    const QString id = QStringLiteral("live-msg");
    auto answerLength = [&] {
        const ChatMessageList &m = chat->state().messages;
        return m.isEmpty() ? qsizetype(0) : m.last().content.size();
    };
    // What the page shows of the answer (it may be a frame behind the holder).
    auto shownLength = [&] {
        const ChatMessageList &m = chat->state().messages;
        const auto *bubble = m.isEmpty() ? nullptr : qobject_cast<ChatBubble *>(list->widgetForRow(page->rowOfMessage(int(m.size()) - 1)));
        return bubble ? bubble->data().message.content.size() : qsizetype(0);
    };
    // Deltas at `perSecond` over the answer's last `count` deltas: frames per delta and the
    // share of a core of the UI thread and of the client.
    struct Paced {
        double framesPerDelta;
        double threadShare;
        double clientShare;
        std::vector<double> latency;  // socket to the frame that shows the delta
        double framesPerSecond;
        int closeFrames;  // frames less than half a 60 Hz refresh after the one before
    };
    auto paced = [&](const QString &text, qsizetype total, int perSecond, qsizetype count) {
        int frames = 0;
        struct Due {
            qsizetype length;
            double pushedAt;
        };
        std::vector<Due> due;
        std::vector<double> latency;
        std::vector<double> frameTimes;
        application.onFrame = [&](double t) {
            ++frames;
            frameTimes.push_back(t);
            const qsizetype shown = shownLength();
            while (!due.empty() && due.front().length <= shown) {
                latency.push_back(t - due.front().pushedAt);
                due.erase(due.begin());
            }
        };
        const double wallAt = nowMs();
        const double threadAt = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double clientAt = clientCpuMs();
        for (qsizetype k = total - count; k < total; ++k) {
            due.push_back(Due{std::min<qsizetype>((k + 1) * 20, text.size()), nowMs()});
            service.pushLive(longchat::liveStreamName(), longchat::deltaEvent(text.mid(k * 20, 20), id));
            // Sleeps in the event loop until the next delta is due.
            const double next = wallAt + double(k - (total - count) + 1) * 1000.0 / perSecond;
            bool due = false;
            QTimer::singleShot(std::max(0, int(next - nowMs())), Qt::PreciseTimer, page.get(), [&due] { due = true; });
            while (!due)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double wall = nowMs() - wallAt;
        const double threadShare = 100.0 * (cpuMs(CLOCK_THREAD_CPUTIME_ID) - threadAt) / wall;
        const double clientShare = 100.0 * (clientCpuMs() - clientAt) / wall;
        // The last delta's frame, outside the shares.
        waitUntil([&] { return due.empty(); }, 500);
        application.onFrame = nullptr;
        int close = 0;
        for (size_t i = 1; i < frameTimes.size(); ++i)
            close += frameTimes[i] - frameTimes[i - 1] < 500.0 / 60 ? 1 : 0;
        return Paced{double(frames) / double(count), threadShare, clientShare, latency, 1000.0 * frames / wall, close};
    };
    int answers = 0;
    // Sends a question, brings the answer to `prefill` characters and leaves it open.
    auto openAnswer = [&](const QString &text, qsizetype prefill) {
        page->inputCubit()->emit(ChatInputState{.currentInput = QStringLiteral("[live] 请详细回答 ") + QString::number(++answers),
                                                .canSend = true});
        page->handleSend();
        spinUntil([&] { return service.openLiveStreams(longchat::liveStreamName()) > 0; }, 10000);
        spinFor(300);
        for (qsizetype at = 0; at < prefill; at += 2000) {
            const qsizetype n = std::min<qsizetype>(2000, prefill - at);
            service.pushLive(longchat::liveStreamName(), longchat::deltaEvent(text.mid(at, n), id));
            spinUntil([&] { return answerLength() >= at + n; }, 5000);
            QCoreApplication::processEvents();
        }
        spinFor(200);
    };
    // Ends the answer; the longest the UI thread was busy at once within the second after.
    auto closeAnswer = [&] {
        double lastBeat = nowMs();
        double longest = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const double t = nowMs();
            longest = std::max(longest, t - lastBeat);
            lastBeat = t;
        });
        beat.start(1);
        const double endedAt = nowMs();
        service.pushLive(longchat::liveStreamName(), longchat::completeEvent(id));
        service.endLive(longchat::liveStreamName());
        spinUntil([&] { return !chat->state().canStop; }, 5000);
        waitUntil([&] { return nowMs() - endedAt > 1000; }, 5000);
        beat.stop();
        // Back to the end, following again.
        list->verticalScrollBar()->setSliderPosition(list->maxOffset());
        spinFor(400);
        return longest;
    };
    int pulledBack = 0;
    int missed = 0;
    for (const int kb : listFromEnv("CHAT_BENCH_SIZES", {1, 16, 64, 256})) {
        const QString text = longchat::streamedText(kb * 1024);
        const qsizetype total = (text.size() + 19) / 20;
        const qsizetype window = std::min<qsizetype>(total, 150);
        const qsizetype prefill = (total - window) * 20;

        // Following.
        openAnswer(text, prefill);
        std::vector<double> latency;
        std::vector<double> cpu;
        struct Delta {
            double pushedAt;
            qsizetype length;
            double shownAt = -1;
        };
        Delta current{0, 0};
        application.onFrame = [&](double t) {
            if (current.shownAt < 0 && shownLength() >= current.length)
                current.shownAt = t;
        };
        for (qsizetype k = prefill / 20; k < total; ++k) {
            const qsizetype length = std::min<qsizetype>((k + 1) * 20, text.size());
            const double cpuAt = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            current = Delta{nowMs(), length};
            service.pushLive(longchat::liveStreamName(), longchat::deltaEvent(text.mid(k * 20, 20), id));
            spinUntil([&] { return current.shownAt >= 0; }, 500);
            if (current.shownAt < 0)
                ++missed;
            else
                latency.push_back(current.shownAt - current.pushedAt);
            cpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuAt);
            spinFor(2);
        }
        application.onFrame = nullptr;
        const double endStall = closeAnswer();

        // 50 and 200 deltas a second, following; then a second with nothing arriving.
        const qsizetype at50 = std::min<qsizetype>(total, 100);
        openAnswer(text, (total - at50) * 20);
        const Paced fifty = paced(text, total, 50, at50);
        int idleFrames = 0;
        application.onFrame = [&](double) { ++idleFrames; };
        application.page = list->viewport();
        application.pagePixels = 0;
        const double idleAt = nowMs();
        const double idleCpuAt = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        // Sleeps in the event loop (spinFor would keep the thread busy).
        bool idleOver = false;
        QTimer::singleShot(1000, Qt::PreciseTimer, page.get(), [&idleOver] { idleOver = true; });
        while (!idleOver)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double idleWall = nowMs() - idleAt;
        const double idleShare = 100.0 * (cpuMs(CLOCK_THREAD_CPUTIME_ID) - idleCpuAt) / idleWall;
        application.onFrame = nullptr;
        application.page = nullptr;
        const double idlePixels = idleFrames > 0 ? double(application.pagePixels) / idleFrames : 0.0;
        closeAnswer();
        const qsizetype at200 = std::min<qsizetype>(total, 400);
        openAnswer(text, (total - at200) * 20);
        const Paced twoHundred = paced(text, total, 200, at200);
        closeAnswer();

        // Scrolled up: the new text lands below the view.
        openAnswer(text, prefill);
        list->verticalScrollBar()->setSliderPosition(std::max(0, list->offset() - 400));
        spinFor(400);
        const int keptOffset = list->offset();
        std::vector<double> scrolled;
        std::vector<double> scrolledCpu;
        for (qsizetype k = prefill / 20; k < total; ++k) {
            const qsizetype length = std::min<qsizetype>((k + 1) * 20, text.size());
            const double cpuAt = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            const double pushedAt = nowMs();
            service.pushLive(longchat::liveStreamName(), longchat::deltaEvent(text.mid(k * 20, 20), id));
            spinUntil([&] { return answerLength() >= length; }, 500);
            QCoreApplication::processEvents();
            scrolled.push_back(nowMs() - pushedAt);
            scrolledCpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuAt);
            if (list->offset() != keptOffset)
                ++pulledBack;
            spinFor(2);
        }
        closeAnswer();

        std::printf("answer %3d KB (%lld deltas measured from %lld characters on) [load %s]\n", kb, qlonglong(total - prefill / 20),
                    qlonglong(prefill), qPrintable(loadavg()));
        std::printf("  following:   socket to frame p50 %6.2f ms  p99 %6.2f ms   UI CPU per delta p50 %6.2f ms\n",
                    percentile(latency, 0.5), percentile(latency, 0.99), percentile(cpu, 0.5));
        std::printf("  50 deltas/s: socket to frame p50 %6.2f ms  p99 %6.2f ms, %4.2f frames per delta, %5.1f frames a second (%d within half a refresh of the one before), "
                    "UI thread %5.1f %% of a core, client %5.1f %%\n",
                    percentile(fifty.latency, 0.5), percentile(fifty.latency, 0.99), fifty.framesPerDelta,
                    fifty.framesPerSecond, fifty.closeFrames, fifty.threadShare, fifty.clientShare);
        std::printf("  200 deltas/s: socket to frame p50 %6.2f ms  p99 %6.2f ms, %4.2f frames per delta, %5.1f frames a second (%d within half a refresh of the one before), "
                    "UI thread %5.1f %% of a core, client %5.1f %%\n",
                    percentile(twoHundred.latency, 0.5), percentile(twoHundred.latency, 0.99), twoHundred.framesPerDelta,
                    twoHundred.framesPerSecond, twoHundred.closeFrames, twoHundred.threadShare, twoHundred.clientShare);
        std::printf("  end of the answer: the UI thread busy at most %6.1f ms at once in the second after\n", endStall);
        std::printf("  open, nothing arriving: %5.1f frames a second, %7.0f px of the list repainted a frame (of %d), "
                    "UI thread %5.1f %% of a core\n",
                    1000.0 * idleFrames / idleWall, idlePixels, list->viewport()->width() * list->viewport()->height(), idleShare);
        std::printf("  scrolled up: socket to idle  p50 %6.2f ms  p99 %6.2f ms   UI CPU per delta p50 %6.2f ms\n",
                    percentile(scrolled, 0.5), percentile(scrolled, 0.99), percentile(scrolledCpu, 0.5));
        std::fflush(stdout);
    }
    std::printf("deltas never shown: %d; pulled back while scrolled up: %d (both must be 0); row widgets made %d\n",
                missed, pulledBack, list->widgetCount());

    application.onFrame = nullptr;
    page.reset();
    spinFor(100);
    return 0;
}
