// The desktop chat page with its real holders over the loopback service, offscreen.
//
// 1. A conversation of 10,000 messages (mixed lengths, markdown, formulas, pictures):
//    time from the dialogue holder publishing them to the end of the first frame that
//    shows them, and the resident memory it adds over an empty conversation.
// 2. A 16 KB answer arriving in 20-character deltas on a live stream: time from a
//    delta's bytes going onto the socket to the end of the frame that shows them,
//    median and 99th percentile, while the list follows its end; then the user scrolls
//    up mid-answer and the list must stay where the user left it.
// CHAT_BENCH_SESSION names another sample session ("long-session-20" for a short one).
#include "app/core/auth/auth_cubit.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/long_chat.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace app;
namespace longchat = fakeservice::samples::longchat;

namespace {

QElapsedTimer gClock;
double nowMs() { return double(gClock.nsecsElapsed()) / 1e6; }

// Calls `onFrame` after each frame of the watched window has been painted.
class FrameClockApp : public QApplication {
public:
    using QApplication::QApplication;
    QWidget *watched = nullptr;
    std::function<void(double)> onFrame;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool frame = event->type() == QEvent::UpdateRequest && receiver == watched;
        const bool result = QApplication::notify(receiver, event);
        if (frame && onFrame)
            onFrame(nowMs());
        return result;
    }
};

void spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double residentMb()
{
    malloc_trim(0);
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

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
    gClock.start();

    fakeservice::FakeService service;
    if (!service.start())
        return 1;
    fakeservice::samples::registerAll(service);
    QTemporaryDir dir;
    bool ready = false;
    chatpagetest::startSignedIn(service, dir.path(), &ready);
    spinUntil([&] { return ready; }, 10000);

    QWidget window;
    window.resize(900, 800);
    window.show();
    application.watched = &window;
    const bool signedIn = serviceLocator().get<AuthCubit>()->state().status == AuthStatus::authenticated;

    // --- 1. opening 10,000 messages ------------------------------------------------------
    double emptyMb = 0;
    {
        auto page = std::make_unique<ChatPage>(longChat(std::nullopt), &window);
        page->resize(window.size());
        page->show();
        spinFor(800);
        emptyMb = residentMb();
    }
    spinFor(200);

    auto makeChat = serviceLocator().make<ChatMessageCubitFactory>();
    ChatPageHolders holders;
    const QString session = qEnvironmentVariableIsEmpty("CHAT_BENCH_SESSION") ? QStringLiteral("long-session") : qEnvironmentVariable("CHAT_BENCH_SESSION");
    holders.chat = makeChat->make(longchat::avatarCode(), session, signedIn);
    double dataAt = -1;
    double firstFrameAt = -1;
    // Connected before the page's own listener: the clock starts when the data is there.
    ChatMessageCubit *chat = holders.chat.get();
    QObject::connect(chat, &StateHolder::changed, &window, [&] {
        if (dataAt < 0 && !chat->state().messages.isEmpty())
            dataAt = nowMs();
    });
    application.onFrame = [&](double t) {
        if (dataAt >= 0 && firstFrameAt < 0)
            firstFrameAt = t;
    };
    auto page = std::make_unique<ChatPage>(longChat(session), std::move(holders), &window);
    page->resize(window.size());
    page->show();
    spinUntil([&] { return firstFrameAt >= 0; }, 20000);
    spinFor(1200);
    const double longMb = residentMb();
    MessageListView *list = page->listView();

    std::printf("chat page, 10,000 messages (%lld loaded)\n", qlonglong(chat->state().messages.size()));
    std::printf("  first frame after the data     %8.1f ms   (target <= 200)\n", firstFrameAt - dataAt);
    std::printf("  memory over an empty chat      %8.1f MB   (target <= 30; %.1f -> %.1f MB)\n", longMb - emptyMb, emptyMb,
                longMb);
    std::printf("  row widgets made               %8d\n", list->widgetCount());

    // --- 2. a streamed answer ---------------------------------------------------------------
    page->inputCubit()->emit(ChatInputState{.currentInput = QStringLiteral("[live] 请详细回答"), .canSend = true});
    page->handleSend();
    spinUntil([&] { return service.openLiveStreams(longchat::liveStreamName()) > 0; }, 10000);
    spinFor(300);

    const QString text = longchat::streamedText(16 * 1024);
    const QString id = QStringLiteral("live-msg");
    struct Delta {
        double pushedAt;
        qsizetype length;  // the answer's length once this delta is in
        double shownAt = -1;
    };
    std::vector<Delta> deltas;
    auto answerLength = [&] {
        const ChatMessageList &m = chat->state().messages;
        return m.isEmpty() ? qsizetype(0) : m.last().content.size();
    };
    int framesAwayFromEnd = 0;
    bool following = true;
    application.onFrame = [&](double t) {
        const qsizetype shown = answerLength();
        for (Delta &d : deltas) {
            if (d.shownAt < 0 && d.length <= shown)
                d.shownAt = t;
        }
        if (following && list->offset() != list->maxOffset())
            ++framesAwayFromEnd;
    };

    const qsizetype deltaCount = (text.size() + 19) / 20;
    const qsizetype scrollAt = deltaCount * 3 / 4;
    int keptOffset = -1;
    int pulledBack = 0;
    for (qsizetype k = 0; k < deltaCount; ++k) {
        if (k == scrollAt) {
            // The user scrolls up mid-answer: the list must stay there.
            following = false;
            list->verticalScrollBar()->setSliderPosition(list->offset() - 400);
            spinFor(300);
            keptOffset = list->offset();
        }
        const QString fragment = text.mid(k * 20, 20);
        const qsizetype length = (k + 1) * 20 < text.size() ? (k + 1) * 20 : text.size();
        deltas.push_back({nowMs(), length});
        service.pushLive(longchat::liveStreamName(), longchat::deltaEvent(fragment, id));
        Delta &d = deltas.back();
        spinUntil([&] { return d.shownAt >= 0; }, 200);
        spinFor(2);
        if (keptOffset >= 0 && list->offset() != keptOffset)
            ++pulledBack;
    }
    service.pushLive(longchat::liveStreamName(), longchat::completeEvent(id));
    service.endLive(longchat::liveStreamName());
    spinFor(300);

    std::vector<double> followingLatency;
    std::vector<double> scrolledLatency;
    int missed = 0;
    for (qsizetype k = 0; k < qsizetype(deltas.size()); ++k) {
        if (deltas[k].shownAt < 0) {
            ++missed;
            continue;
        }
        (k < scrollAt ? followingLatency : scrolledLatency).push_back(deltas[k].shownAt - deltas[k].pushedAt);
    }
    std::printf("streamed answer, %lld bytes in %lld deltas of 20 characters\n", qlonglong(text.toUtf8().size()),
                qlonglong(deltaCount));
    std::printf("  socket to frame, following      median %6.2f ms (target <= 4)   p99 %6.2f ms (target <= 12)\n",
                percentile(followingLatency, 0.5), percentile(followingLatency, 0.99));
    // Scrolled up, the new text lands below the view: the next frame is whatever comes next.
    std::printf("  socket to next frame, scrolled up  median %6.2f ms              p99 %6.2f ms\n",
                percentile(scrolledLatency, 0.5), percentile(scrolledLatency, 0.99));
    std::printf("  frames away from the end while following: %d; deltas never shown: %d\n", framesAwayFromEnd, missed);
    std::printf("  after scrolling up: pulled back %d times (must be 0)\n", pulledBack);
    std::printf("  row widgets made               %8d\n", list->widgetCount());

    application.onFrame = nullptr;
    page.reset();
    spinFor(100);
    return 0;
}
