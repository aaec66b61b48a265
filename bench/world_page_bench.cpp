// The desktop world page of public avatars with its real holders over the loopback
// service, offscreen, signed in. For 250 and 2,000 public avatars in the featured tab:
//
// 1. First open: from making the page to the end of the first frame that shows cards,
//    wall clock and the UI thread's CPU.
// 2. Scrolling: the tab's whole list is loaded, then scrolled from the top to the end and
//    back in 120 px steps; each step is timed from the move to the end of the frame that
//    shows it (wall clock and UI thread CPU, p50 and p99). The first pass meets every
//    picture for the first time, the pass back shows what was met already.
// 3. Memory: resident and heap in use added by the page with the whole list met.
//
// WORLD_BENCH_COUNTS limits the list sizes ("250"), WORLD_BENCH_WIDTH sets the window's
// width (1010 by default: four columns).
#include "app/presentation/explore/avatar_grid.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/ui/kit/image_loader.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"

#include "bench/bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace app;
using namespace benchsupport;

namespace {

// `count` public avatars in the sample service's shapes: every third without a picture,
// every thirteenth without a name, tags and introductions of several lengths.
QJsonArray avatars(int count, const QString &base)
{
    const char *const names[] = {"星河", "青柠", "晚风", "木木", "阿远", "小舟", "听雨", "南山", "橙子", "白露"};
    const char *const tags[] = {"温柔,耐心", "幽默,,博学,健谈", "", "理性", ",摄影,旅行"};
    const char *const intros[] = {"一个会讲故事的旅伴，陪你走过每一座城市的清晨与黄昏。",
                                  "耐心解答学习中的难题，从数学到写作都可以聊。", "",
                                  "喜欢摄影和徒步，周末常去山里看云海，也爱分享路上遇到的小事和好吃的小店。"};
    QJsonArray out;
    for (int i = 1; i <= count; ++i) {
        const QString code = QStringLiteral("WB%1").arg(i, 4, 10, QLatin1Char('0'));
        QJsonObject o{{"id", QString::number(9000 + i)},
                      {"avatarCode", code},
                      {"gender", QString::number(i % 3)},
                      {"tags", QString::fromUtf8(tags[i % 5])},
                      {"briefIntroduction", QString::fromUtf8(intros[i % 4])},
                      {"isFavorited", i % 7 == 0},
                      {"avatarUrl", i % 3 == 0 ? QJsonValue(QJsonValue::Null)
                                               : QJsonValue(base + QStringLiteral("/files/portraits/") + code + QStringLiteral(".svg"))}};
        o.insert("name", i % 13 == 0 ? QJsonValue(QJsonValue::Null)
                                     : QJsonValue(QString::fromUtf8(names[(i - 1) % 10]) + QString::number((i + 9) / 10)));
        out.append(o);
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameClockApp application(argc, argv);
    nowMs();  // starts the clock

    fakeservice::FakeService service;
    if (!service.start())
        return 1;
    fakeservice::samples::registerAll(service);
    // The featured list: as many public avatars as the run asks for, 20 a page.
    auto listed = std::make_shared<std::atomic<int>>(250);
    const QString base = service.baseUrl().toString();
    service.route("POST", fakeservice::samples::api("/personality/user-avatar/popular"),
                  [listed, base](const fakeservice::Request &request) {
                      const QJsonObject body = request.json().toObject();
                      const int size = std::max(1, body.value("pageSize").toInt(20));
                      const int current = std::max(1, body.value("currentPage").toInt(1));
                      const int total = listed->load();
                      const QJsonArray all = avatars(total, base);
                      QJsonArray records;
                      for (int i = (current - 1) * size; i < total && i < current * size; ++i)
                          records.append(all[i]);
                      return fakeservice::Response::envelope(QJsonObject{{"size", size},
                                                                         {"current", current},
                                                                         {"total", total},
                                                                         {"pages", (total + size - 1) / size},
                                                                         {"records", records}});
                  });
    QTemporaryDir dir;
    ui::ImageLoader::setCacheDirectory(dir.path() + QStringLiteral("/images"));
    bool ready = false;
    chatpagetest::startSignedIn(service, dir.path(), &ready);
    spinUntil([&] { return ready; }, 10000);

    const int width = qEnvironmentVariableIntValue("WORLD_BENCH_WIDTH") > 0 ? qEnvironmentVariableIntValue("WORLD_BENCH_WIDTH") : 1010;
    QWidget window;
    window.resize(width, 760);
    window.show();
    application.watched = &window;
    std::printf("load average at start: %s; window %d x 760\n", qPrintable(loadavg()), width);

    // Warms what every page shares (fonts, styles, the network) on a page not measured.
    {
        auto page = std::make_unique<AvatarWorldPage>(AvatarWorldHolders{}, &window);
        page->setGeometry(window.rect());
        page->show();
        spinUntil([&] { return page->grid(0) && page->grid(0)->activeCards() > 0; }, 10000);
        spinFor(500);
    }
    spinFor(300);

    for (const int count : listFromEnv("WORLD_BENCH_COUNTS", {250, 2000})) {
        listed->store(count);
        ui::ImageLoader::instance().clearMemory();
        spinFor(200);
        const double beforeMb = residentMb();
        const double beforeHeapMb = heapMb();

        // 1. First open.
        double shownAt = -1;
        std::unique_ptr<AvatarWorldPage> page;
        const auto cardsShown = [&] { return page && page->grid(0) && page->grid(0)->activeCards() > 0; };
        application.onFrame = [&](double t) {
            if (shownAt < 0 && cardsShown())
                shownAt = t;
        };
        const double openAt = nowMs();
        const double openCpuAt = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        page = std::make_unique<AvatarWorldPage>(AvatarWorldHolders{}, &window);
        page->setGeometry(window.rect());
        page->show();
        spinUntil([&] { return shownAt >= 0; }, 20000);
        const double openCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - openCpuAt;
        application.onFrame = nullptr;
        AvatarGridView *grid = page->grid(0);
        if (!grid) {
            std::printf("the featured grid never came\n");
            return 1;
        }
        QScrollBar *bar = grid->verticalScrollBar();

        // The whole list, page after page, as a user reaching the end would load it.
        QElapsedTimer loading;
        loading.start();
        while (grid->count() < count && loading.elapsed() < 120000) {
            const int had = grid->count();
            bar->setValue(bar->maximum());
            spinUntil([&] { return grid->count() > had; }, 5000);
        }
        bar->setValue(0);
        spinFor(1500);

        // 2. Steps of 120 px, down then back up.
        std::vector<double> wall[2];
        std::vector<double> cpu[2];
        for (int pass = 0; pass < 2; ++pass) {
            const int direction = pass == 0 ? 1 : -1;
            while (pass == 0 ? bar->value() < bar->maximum() : bar->value() > 0) {
                bool framed = false;
                application.onFrame = [&](double) { framed = true; };
                const double at = nowMs();
                const double cpuAt = cpuMs(CLOCK_THREAD_CPUTIME_ID);
                bar->setValue(bar->value() + direction * 120);
                spinUntil([&] { return framed; }, 1000);
                wall[pass].push_back(nowMs() - at);
                cpu[pass].push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuAt);
                application.onFrame = nullptr;
                // A user's wheel steps come about 16 ms apart; pictures land in between.
                spinFor(16);
            }
            spinFor(1000);
        }
        const double mb = residentMb();

        std::printf("%4d avatars (%d in the grid) [load %s]\n", count, grid->count(), qPrintable(loadavg()));
        std::printf("  first open to cards on screen %7.1f ms (UI thread CPU %6.1f ms)\n", shownAt - openAt, openCpu);
        const char *const names[] = {"down, pictures met first", "back up, pictures met before"};
        for (int pass = 0; pass < 2; ++pass)
            std::printf("  %-30s %4zu steps: step to frame p50 %6.2f ms  p99 %6.2f ms   UI CPU p50 %6.2f ms  p99 %6.2f ms\n",
                        names[pass], wall[pass].size(), percentile(wall[pass], 0.5), percentile(wall[pass], 0.99),
                        percentile(cpu[pass], 0.5), percentile(cpu[pass], 0.99));
        std::printf("  memory with the page: +%.1f MB resident (heap in use +%.1f MB); card widgets %d\n", mb - beforeMb,
                    heapMb() - beforeHeapMb, grid->activeCards());
        std::fflush(stdout);
        page.reset();
        spinFor(300);
    }
    return 0;
}
