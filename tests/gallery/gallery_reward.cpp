// The tipping popup over a chat page (first opening, a typed amount, a tip on its way)
// and the avatar's intro card with and without its greeting recording, short and long.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/chat/chat_intro_widget.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/chat/reward/reward_popup.h"
#include "app/ui/kit/app_colors.h"
#include "fakeservice/fake_service.h"

#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace app;

namespace gallery_reward {

// Tips go to a service that never answers, so a confirmed tip stays on its way.
QString stalledService()
{
    // The static is initialised on the first call and then reused, so the entries share one
    // service and its address stays the same for the whole run.
    static const QString base = gallery::stallingService({{"POST", "/api/v2/points/reward-avatar"}});
    return base;
}

// Makes a page in the app's light background colour. Content may be null, which leaves an empty
// page; otherwise the layout makes it a child, so it is deleted with the page.
QWidget *pageBackground(QWidget *content = nullptr)
{
    auto *page = new QWidget;
    // A plain QWidget placed inside another one does not paint its palette's Window colour without
    // this.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(ui::palette::pageBackgroundLight));
    page->setPalette(pal);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    if (content)
        layout->addWidget(content);
    // Takes up the spare height, so the content stays at the top instead of being stretched or
    // centred.
    layout->addStretch();
    return page;
}

// The two callbacks do nothing, so pressing the card's controls has no effect here. The audio has
// three cases: an address, nullopt and an empty string.
ChatIntroWidget *introCard(const QString &greeting, const QString &intro, std::optional<QString> audio)
{
    return new ChatIntroWidget(greeting, intro, std::move(audio), [] {}, [] {});
}

// Opens the popup over a page with an intro card, then runs steps on it. The steps are run later
// from the event loop, so the timer's lambda holds its own copy of them; the caller's function
// object may be gone by then.
QWidget *rewardPage(const std::function<void(RewardCubit &, RewardPopup &)> &steps)
{
    auto *page = pageBackground(introCard(QStringLiteral("hey～我是林老师"), QStringLiteral("二十年教龄，擅长把难题讲简单。"),
                                          QStringLiteral("https://example.invalid/greeting.mp3")));
    // Sized before the popup is created, so the popup finds its parent at full size.
    page->resize(800, 640);
    // The cubit and the popup are both given the page as parent and so go away with it.
    auto *cubit = new RewardCubit(QStringLiteral("AV1"),
                                  std::make_shared<PointRepositoryImpl>(std::make_shared<HttpClient>(stalledService())),
                                  page);
    auto *popup = new RewardPopup(cubit, page);
    // Opened once the page is up, as a tap on a shown page opens it.
    QTimer::singleShot(0, page, [cubit, popup, steps] {
        // Opening comes first, because the steps act on a popup that is already open.
        cubit->setReward(true);
        steps(*cubit, *popup);
    });
    return page;
}

const bool rewardEntries = [] {
    const QSize page(800, 640);
    gallery::add("reward", "popup_first_opening", page, [] { return rewardPage([](RewardCubit &, RewardPopup &) {}); });
    gallery::add("reward", "popup_chip_10", page,
                 [] { return rewardPage([](RewardCubit &c, RewardPopup &) { c.selectRewardAmount(10); }); });
    gallery::add("reward", "popup_custom_amount", page, [] {
        return rewardPage([](RewardCubit &c, RewardPopup &p) {
            c.setCustomRewardAmount(1234);
            // Needs the popup to contain a line edit by now, as the pointer is used unchecked.
            // findChild returns one match, so a second field in the popup could take the focus
            // instead.
            p.findChild<QLineEdit *>()->setFocus();
        });
    });
    // No amount is picked first, so the tip goes out with the one the cubit holds on opening.
    gallery::add("reward", "popup_tip_on_its_way", page,
                 [] { return rewardPage([](RewardCubit &c, RewardPopup &) { c.confirmReward(); }); }, 100);

    const QString greeting = QStringLiteral("hey～我是林老师");
    const QString intro = QStringLiteral("二十年教龄，擅长把难题讲简单。");
    const QString audio = QStringLiteral("https://example.invalid/greeting.mp3");
    // Registers the four intro entries once per width, eight in all. The suffix keeps the names
    // apart: 720 gives intro_with_play and 390 gives intro_with_play_narrow.
    for (const int width : {720, 390}) {
        const QString suffix = width == 390 ? QStringLiteral("_narrow") : QString();
        const QSize size(width, 260);
        gallery::add("reward", "intro_with_play" + suffix, size,
                     [=] { return pageBackground(introCard(greeting, intro, audio)); });
        gallery::add("reward", "intro_without_play" + suffix, size,
                     [=] { return pageBackground(introCard(greeting, intro, std::nullopt)); });
        gallery::add("reward", "intro_long_chinese" + suffix, size, [=] {
            return pageBackground(introCard(gallery::longChinese(), gallery::longChinese() + gallery::longChinese(), audio));
        });
        gallery::add("reward", "intro_long_english" + suffix, size, [=] {
            // The audio here is an empty string and not nullopt, so the card also meets an address
            // that is present but blank.
            return pageBackground(introCard(gallery::longEnglish(), gallery::longEnglish() + QStringLiteral(" ")
                                                                         + gallery::longEnglish(), QString()));
        });
    }
    return true;
}();

}  // namespace
