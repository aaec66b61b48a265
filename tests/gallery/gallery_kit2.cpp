// The rest of the kit: dialogs, filter chips, tab bars and the tag strip.

#include "tests/gallery/gallery.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_scroll_tag_widget.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/filter_menu_widget.h"
#include "app/ui/kit/loading_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace app::ui;

namespace gallery_kit2 {

// Registers the kit's dialogs, filter chips, tab bars and tag strips under "kit2", one static
// initialiser for each group, run from top to bottom. page() centres a widget on a painted
// background, and beneath() uses it to make the host that the dialogs open over. The dialog
// builders return that host and not the dialog, so the barrier and what it covers are both in
// view. The filter and tab helpers lay out their own widget at the top, with a stretch taking the
// height left over. Objects a widget depends on, such as a dialog's state or a tab controller, are
// parented to the widget returned so that they live as long as it does.
QWidget *page(QWidget *child, QColor background = QColor::fromRgba(palette::pageBackground))
{
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(16, 16, 16, 16);
    l->addWidget(child, 0, Qt::AlignCenter);
    return w;
}

// A page with something on it, which a dialog's barrier dims.
QWidget *beneath()
{
    auto *text = new QLabel(gallery::longChinese());
    text->setWordWrap(true);
    text->setFont(AppFonts::font(14, 400));
    return page(text);
}

QWidget *progress(LoadingDialogState state, bool withRetry = true)
{
    QWidget *host = beneath();
    // The dialog follows this value while it is open, so the host owns it; a local would be gone
    // when this function returns.
    auto *value = new LoadingDialogStateValue(std::move(state), host);
    // Stays empty when no retry is wanted. A lambda that does nothing would still count as a
    // callback, so the two cases must be kept apart.
    std::function<void()> retry;
    if (withRetry)
        retry = [] {};
    LoadingDialog::showProgress(host, [] {}, retry, value);
    return host;
}

const bool dialogEntries = [] {
    gallery::add("kit2", "progress_loading", {480, 300}, [] { return progress(LoadingDialogState::loading()); });
    gallery::add("kit2", "progress_success", {480, 260}, [] { return progress(LoadingDialogState::success()); });
    gallery::add("kit2", "progress_error_long", {480, 360}, [] {
        return progress(LoadingDialogState::error(gallery::longChinese()));
    });
    gallery::add("kit2", "progress_error_english_no_retry", {480, 360}, [] {
        return progress(LoadingDialogState::error(gallery::longEnglish()), false);
    });
    gallery::add("kit2", "loading_simple", {320, 220}, [] {
        QWidget *host = beneath();
        LoadingDialog::showLoading(host, QStringLiteral("正在加载..."));
        return host;
    });
    return true;
}();

QWidget *filters(QList<FilterMenuItem> items, QVariant selected, std::optional<QColor> background, int padding)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new FilterMenuWidget(std::move(items), std::move(selected), {}, 50, background, padding, 9));
    // Keeps the filter row at the top when the widget is taller than the row.
    l->addStretch(1);
    return w;
}

const bool filterEntries = [] {
    // The second member of each item is the value that the selected argument is compared with,
    // here 0 to 5. The long label is cut to twelve UTF-16 units.
    const QList<FilterMenuItem> kinds{{QStringLiteral("全部"), 0},
                                      {QStringLiteral("学习"), 1},
                                      {QStringLiteral("生活"), 2},
                                      {QStringLiteral("Entertainment"), 3},
                                      {gallery::longChinese().left(12), 4},
                                      {QStringLiteral("工作"), 5}};
    gallery::add("kit2", "filter_first", {375, 50}, [kinds] { return filters(kinds, 0, std::nullopt, 16); });
    gallery::add("kit2", "filter_long_selected", {375, 50}, [kinds] { return filters(kinds, 4, std::nullopt, 16); });
    // No item has the value 9, so this row is shown with no chip chosen.
    gallery::add("kit2", "filter_transparent_flush", {375, 50}, [kinds] {
        return page(filters(kinds, 9, QColor(Qt::transparent), 0));
    });
    // The selected value 0 has no item to match, as the list itself is empty.
    gallery::add("kit2", "filter_empty", {375, 50}, [] { return filters({}, 0, std::nullopt, 16); });
    // The keyboard on the chosen chip at the row's edge, and on a chip walked to off screen.
    gallery::addWhenReady("kit2", "filter_keys_chosen_flush", {375, 50},
                          [kinds] { return filters(kinds, 0, std::nullopt, 0); },
                          [](QWidget *v) { return gallery::keyboardOnFirst(v, "app::ui::FilterMenuWidget"); });
    // The builder captures the list by value, since the local one is gone by the time a builder
    // may run.
    gallery::addWhenReady("kit2", "filter_keys_walked", {375, 50}, [kinds] { return filters(kinds, 0, std::nullopt, 16); },
                          [](QWidget *v) {
                              // The filter widget is looked up by its class name written out as a
                              // string, namespace included, so renaming or moving the class means
                              // changing it here too. The four Right presses walk along the row
                              // from the chip that has the keyboard.
                              return gallery::keyboardOnFirst(v, "app::ui::FilterMenuWidget", {Qt::Key_Right, Qt::Key_Right,
                                                                                             Qt::Key_Right, Qt::Key_Right});
                          });
    return true;
}();

QWidget *tabs(QStringList names, qreal position)
{
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    auto *controller = new TabController(int(names.size()), 0, w);
    // The position may lie between tabs: 1.5 is halfway from the second to the third, counting
    // from 0. Setting it directly shows a moment of the slide without running an animation.
    controller->setAnimationValue(position);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new CustomTabBar(int(names.size()),
                                  [names](int i, qreal s, QColor, QColor text) {
                                      // Called by the bar for each tab index, so the tab count
                                      // given to the bar and the controller must match the names.
                                      // The weight has no steps in between: s above 0.5 gives 600,
                                      // while 0.5 itself stays at 400. The text colour comes ready
                                      // from the bar and is only applied.
                                      auto *t = new QLabel(names[i]);
                                      t->setFont(AppFonts::font(16, s > 0.5 ? 600 : 400));
                                      QPalette tp = t->palette();
                                      tp.setColor(QPalette::WindowText, text);
                                      t->setPalette(tp);
                                      return t;
                                  },
                                  controller, {}));
    l->addStretch(1);
    return w;
}

const bool tabEntries = [] {
    const QStringList few{QStringLiteral("推荐"), QStringLiteral("热门"), QStringLiteral("最新")};
    QStringList many;
    // The literals are plain char strings holding Chinese text, so they are decoded explicitly as
    // UTF-8.
    for (const char *n : {"推荐", "热门", "最新", "学习", "生活", "Entertainment", "情感", "职场", "科技", "旅行"})
        many.append(QString::fromUtf8(n));
    gallery::add("kit2", "tabs_few_centred", {375, 60}, [few] { return tabs(few, 1); }, 100);
    gallery::add("kit2", "tabs_many_halfway", {375, 60}, [many] { return tabs(many, 1.5); }, 100);
    gallery::add("kit2", "tabs_long", {375, 60}, [] {
        // The labels are cut to 10 and 24 characters, long enough to crowd a bar 375 wide while
        // the short third tab stays beside them.
        return tabs({gallery::longChinese().left(10), gallery::longEnglish().left(24), QStringLiteral("最新")}, 0);
    }, 100);
    return true;
}();

const bool tagEntries = [] {
    // Short tags in both scripts come first; the entry after this one uses two long texts in a
    // strip of the same size.
    gallery::add("kit2", "tags_strip", {375, 48}, [] {
        auto *strip = new CustomScrollTagWidget({QStringLiteral("摄影"), QStringLiteral("Hiking"), QStringLiteral("咖啡"),
                                                 QStringLiteral("独立音乐")},
                                                60000);
        return page(strip);
    });
    gallery::add("kit2", "tags_long", {375, 48}, [] {
        return page(new CustomScrollTagWidget({gallery::longChinese(), gallery::longEnglish()}, 60000));
    });
    return true;
}();

}  // namespace
