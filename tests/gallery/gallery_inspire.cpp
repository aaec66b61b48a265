// The desktop inspiration page: loading, the grid at two and three columns (long
// Chinese and English tools among them), empty, failed, the narrow pane, and the
// detail dialog with every section and bare.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/inspire/inspire_page.h"
#include "app/presentation/inspire/inspire_page_cubit.h"
#include "app/presentation/inspire/inspire_widgets.h"

using namespace app;

namespace gallery_inspire {

// Registers the inspiration page's entries while static objects are initialised, each with a name,
// a size and a builder that makes its widget. A builder fills an InspirePageState by hand and
// page() emits it into a new cubit, whose HTTP client points at a stalling service so that no
// reply replaces that state. The dialog entries go through dialog(), which puts a filled page in a
// window and opens the detail dialog over it. kPane sizes both the registered entry and, by
// default, the page inside it, so the two must change together.
const QSize kPane(1000, 720);

InspireTool tool(qint64 id, const QString &title, std::optional<QString> description, bool withIcon = true)
{
    InspireTool t;
    t.id = id;
    t.title = title;
    t.description = std::move(description);
    // Icons cycle through p1 to p3 by id: id 2 gives 2 % 3 + 1 = 3, so p3, and id 3 wraps round to
    // p1.
    if (withIcon)
        t.icon = gallery::imageUrl(QStringLiteral("p%1").arg(id % 3 + 1));
    t.sceneIntro = QStringLiteral("适合每天早上快速了解行业动态，也适合整理一周的会议纪要和待办事项。");
    t.promptExample = QStringLiteral("请把下面的会议记录整理成三部分：\n1. 结论\n2. 待办（负责人、截止时间）\n3. 风险");
    return t;
}

QList<InspireTool> tools()
{
    QList<InspireTool> list{tool(1, QStringLiteral("会议纪要助手"), QStringLiteral("把零散的会议记录整理成清晰的结论与待办")),
                            tool(2, gallery::longChinese(), gallery::longChinese()),
                            tool(3, gallery::longEnglish(), gallery::longEnglish()),
                            tool(4, QStringLiteral("没有描述的工具"), std::nullopt),
                            tool(5, QStringLiteral("没有图标"), QStringLiteral("图标缺失时显示图片视图自己的失败样子"), false)};
    // Ids run on from the five special cases, so the twelve tools carry the distinct ids 1 to 12.
    for (int i = 6; i <= 12; ++i)
        list.append(tool(i, QStringLiteral("周报生成 %1").arg(i), QStringLiteral("根据本周的工作记录自动生成周报")));
    return list;
}

QList<InspireToolType> types()
{
    return {{1, QStringLiteral("写作")}, {2, QStringLiteral("学习")}, {3, QStringLiteral("效率工具")}, {4, QStringLiteral("生活")}};
}

InspirePage *page(InspirePageState state, QSize size = kPane)
{
    // Being a function-local static, the service is set up by the first page built, and later
    // pages reuse its address.
    static const QString base = gallery::stallingService({{"GET", "/api/v2/*/*/*"}, {"POST", "/api/v2/*/*/*"}});
    auto *cubit = new InspirePageCubit(std::make_shared<InspireToolRepositoryImpl>(std::make_shared<HttpClient>(base)));
    // The state goes in before the view exists, so the page is constructed over a cubit that
    // already holds it.
    cubit->emit(state);
    auto *view = new InspirePage(cubit);
    view->resize(size);
    return view;
}

InspirePageState filled(bool loadingMore = false)
{
    InspirePageState s;
    s.toolTypes = types();
    s.tools = tools();
    s.currentPage = 1;
    s.isLoadingMore = loadingMore;
    return s;
}

QWidget *dialog(const InspireTool &shown)
{
    auto *window = new QWidget;
    window->resize(kPane);
    auto *behind = page(filled());
    behind->setParent(window);
    behind->resize(kPane);
    // show() takes no parent, so the window is named as root before the call. Clearing it
    // afterwards leaves no global pointer to a window that may be destroyed before the next entry
    // is built.
    PlatformUtils::setRootWidget(window);
    InspireToolDetailDialog::show(shown);
    PlatformUtils::setRootWidget(nullptr);
    return window;
}

const bool added = [] {
    const QString area = QStringLiteral("inspire");
    gallery::add(area, QStringLiteral("loading"), kPane, [] {
        InspirePageState s;
        s.isLoading = true;
        return page(s);
    });
    gallery::add(area, QStringLiteral("grid_three_columns"), kPane, [] { return page(filled()); }, 400);
    gallery::add(area, QStringLiteral("grid_two_columns_loading_more"), {700, 720}, [] {
        InspirePage *view = page(filled(true), {700, 720});
        return view;
    }, 400);
    gallery::add(area, QStringLiteral("narrow_pane"), {480, 720}, [] { return page(filled(), {480, 720}); }, 400);
    gallery::add(area, QStringLiteral("empty"), kPane, [] {
        InspirePageState s;
        s.toolTypes = types();
        s.currentPage = 1;
        return page(s);
    });
    gallery::add(area, QStringLiteral("failed"), kPane, [] {
        InspirePageState s;
        s.toolTypes = types();
        s.errorMessage = QStringLiteral("网络连接失败，请检查网络后重试");
        return page(s);
    });
    gallery::add(area, QStringLiteral("dialog_full"), kPane, [] { return dialog(tool(2, gallery::longChinese(), gallery::longChinese())); }, 400);
    gallery::add(area, QStringLiteral("dialog_bare"), kPane, [] {
        // Filled by hand because tool() sets a scene intro and a prompt example on whatever it
        // makes, and this entry needs both left out.
        InspireTool bare;
        bare.id = 9;
        bare.title = QStringLiteral("只有标题的工具");
        return dialog(bare);
    });
    return true;
}();

}  // namespace gallery_inspire
