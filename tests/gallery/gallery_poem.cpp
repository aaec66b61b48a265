// The daily poem card: with a picture (short, long Chinese and long English poems),
// while the picture loads, and the grey card of an empty address; the splash in both
// languages and the three introduction pages.

#include "tests/gallery/gallery.h"

#include "app/presentation/onboarding/onboarding_screen.h"
#include "app/presentation/onboarding/splash_screen.h"
#include "app/presentation/poem/daily_poem_widget.h"

#include <QLocale>

#include <utility>

using namespace app;

namespace gallery_poem {

// Registers pictures of the daily poem card, the splash screen and the onboarding pages. Card
// entries differ in address and poem text, and the ones expecting a loaded picture pass a longer
// wait than the loading one. Splash and onboarding entries are made in loops whose variables are
// captured by value, since the widgets are built in lambdas.
QWidget *poemCard(std::optional<QString> url, const QString &poem)
{
    auto *card = new DailyPoemWidget(std::move(url), poem, {});
    card->setTopInset(47);
    return card;
}

const bool poemEntries = [] {
    const QSize phone(390, 844);
    gallery::add("poem", "card", phone, [] {
        return poemCard(gallery::imageUrl(QStringLiteral("wide")), QStringLiteral("远方的路\n在脚下慢慢展开"));
    }, 600);
    gallery::add("poem", "card_long_chinese", phone, [] {
        return poemCard(gallery::imageUrl(QStringLiteral("p1")), gallery::longChinese());
    }, 600);
    gallery::add("poem", "card_long_english", phone, [] {
        return poemCard(gallery::imageUrl(QStringLiteral("wide")), gallery::longEnglish());
    }, 600);
    gallery::add("poem", "card_loading", phone, [] {
        return poemCard(gallery::imageUrl(QStringLiteral("slow")), QStringLiteral("远方的路\n在脚下慢慢展开"));
    });
    // QString() gives an optional that holds an empty string, not nullopt, so the card sees an
    // address that is present but empty.
    gallery::add("poem", "card_empty_address", phone, [] { return poemCard(QString(), QStringLiteral("远方的路")); });
    for (const auto &[name, language] : {std::pair{"splash_chinese", QLocale::Chinese}, std::pair{"splash_english", QLocale::English}}) {
        gallery::add("poem", QString::fromLatin1(name), phone, [language] {
            auto *splash = new SplashScreen;
            splash->setLocale(QLocale(language));
            return splash;
        });
    }
    for (int page = 0; page < 3; ++page) {
        gallery::add("poem", QStringLiteral("onboarding_%1").arg(page + 1), phone, [page] {
            auto *screen = new OnboardingScreen(nullptr);
            // Sized before the pager moves, so the move is made at the phone's width and not at a
            // default one.
            screen->resize(390, 844);
            // The move is animated, so the entry passes 700 to let the slide finish before the
            // picture. Page 0 is already the first page.
            screen->pager()->animateToPage(page);
            return screen;
        }, 700);
    }
    gallery::add("poem", "onboarding_narrow", {320, 568}, [] { return new OnboardingScreen(nullptr); });
    return true;
}();

}  // namespace
