// Share mode of a chat page: the share bar over a page, and the export sheet with each
// format selected.

#include "tests/gallery/gallery.h"

#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/chat/share/chat_share_view.h"
#include "app/presentation/chat/share/export_menu_view.h"
#include "app/ui/kit/app_colors.h"

#include <QPalette>
#include <QWidget>

#include <utility>

using namespace app;

namespace gallery_share {

// Shows the share bar over a blank page at two sizes and the export sheet once per format.
// sharePage() turns share mode on in the cubit before it builds the view, so the view starts out
// in that mode. The entries are registered during static initialisation and their widgets are
// built later, when a builder is called.
QWidget *sharePage(QSize size)
{
    auto *page = new QWidget;
    // The fixed size matters further down: the view is placed by hand and not by a layout, so it
    // would not follow a resized page.
    page->setFixedSize(size);
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, QColor::fromRgba(ui::palette::pageBackgroundLight));
    page->setPalette(background);
    auto *cubit = new ChatShareCubit(page);
    cubit->toggleShare();
    auto *view = new ChatShareView(cubit, page);
    view->setGeometry(page->rect());
    return page;
}

const bool shareEntries = [] {
    gallery::add("share", "share_bar", {480, 640}, [] { return sharePage({480, 640}); });
    gallery::add("share", "share_bar_narrow", {320, 400}, [] { return sharePage({320, 400}); });
    const std::pair<const char *, ExportOption> options[] = {
        {"export_sheet_word", ExportOption::word}, {"export_sheet_pdf", ExportOption::pdf}, {"export_sheet_txt", ExportOption::txt}};
    for (const auto &entry : options) {
        // Copied out of the array because the builder outlives both the array and the loop's
        // reference.
        const ExportOption option = entry.second;
        gallery::add("share", QString::fromLatin1(entry.first), ExportMenuView::kSheetSize, [option] {
            auto *menu = new ExportMenuView({});
            menu->select(option);
            return menu;
        });
    }
    return true;
}();

}  // namespace
