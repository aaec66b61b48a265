// The daily poem card: with a picture (short, long Chinese and long English poems),
// while the picture loads, and the grey card of an empty address.

#include "tests/gallery/gallery.h"

#include "app/presentation/poem/daily_poem_widget.h"

using namespace app;

namespace {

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
    gallery::add("poem", "card_empty_address", phone, [] { return poemCard(QString(), QStringLiteral("远方的路")); });
    return true;
}();

}  // namespace
