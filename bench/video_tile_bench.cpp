// A time-mark video tile over the loopback service: how long the window's thread goes
// without answering while a tile opens, plays and is left (the tile ended mid-play).
// Prints the longest and the median stall of each over ROUNDS rounds (default 10), the
// first open (which loads the media library) apart.
#include "app/core/services/media/clip_cache.h"
#include "app/core/services/media/video_view.h"
#include "app/presentation/avatar_management/video_card.h"
#include "bench/bench_support.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/clips.h"
#include "fakeservice/samples/samples.h"

#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace benchsupport;

namespace {

// The longest gap between beats of a 5 ms timer on the window's thread since the last read.
class Ping {
public:
    Ping()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = nowMs();
            if (m_beat > 0)
                m_longest = std::max(m_longest, now - m_beat);
            m_beat = now;
        });
        m_timer.start(5);
    }
    double take() { return std::exchange(m_longest, 0.0); }

private:
    QTimer m_timer;
    double m_beat = 0;
    double m_longest = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    fakeservice::FakeService service;
    if (!service.start())
        return 1;
    fakeservice::samples::registerAll(service);
    QTemporaryDir clips;
    app::ClipCache::setFolder(clips.path());
    const QString clip = service.baseUrl().toString() + fakeservice::samples::clips::clipPath();
    const int rounds = qEnvironmentVariableIntValue("ROUNDS") > 0 ? qEnvironmentVariableIntValue("ROUNDS") : 10;

    Ping ping;
    std::vector<double> opens, plays, leaves;
    double firstOpen = 0;
    for (int round = 0; round <= rounds; ++round) {
        ping.take();
        auto card = std::make_unique<app::VideoCard>(clip);
        card->resize(120, 160);
        card->show();
        waitUntil([&] { return card->phase() != app::VideoCard::Phase::starting; }, 20000);
        if (card->phase() != app::VideoCard::Phase::ready) {
            std::fprintf(stderr, "the sample clip does not play here\n");
            return 1;
        }
        waitUntil([] { return false; }, 200);
        const double open = ping.take();
        if (round == 0)
            firstOpen = open;
        else
            opens.push_back(open);
        card->tap();
        waitUntil([] { return false; }, 600);
        plays.push_back(ping.take());
        card.reset();
        waitUntil([] { return false; }, 400);
        leaves.push_back(ping.take());
    }
    std::printf("window thread's longest stall, ms (load %s)\n", qPrintable(loadavg()));
    std::printf("  first open (loads the library)  %7.1f\n", firstOpen);
    const auto row = [](const char *what, const std::vector<double> &v) {
        std::printf("  %-31s %7.1f longest, %6.1f median\n", what, *std::max_element(v.begin(), v.end()), percentile(v, 0.5));
    };
    row("open", opens);
    row("play", plays);
    row("leave while playing", leaves);
    return 0;
}
