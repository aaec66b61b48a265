/*
 * Lays out the inspiration page once and from then on redraws it from its holder's state. Header,
 * banners, tab bar and a stack of four bodies share one frame, which slides sideways when the
 * window is too narrow. Each state change runs render(), which brings the tabs in step, hands the
 * tools to the grid and picks the body. The other way, a settled tab change or the retry calls
 * loadContent(), and scrolling near the grid's end calls loadMore().
 */
#include "app/presentation/inspire/inspire_page.h"

#include "app/presentation/inspire/inspire_page_cubit.h"
#include "app/presentation/inspire/inspire_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app {

using namespace ui;

namespace {

QString inspireAllTab() { return QStringLiteral("全部灵感"); }

QLabel *inspirePageLabel(const QString &text, int size, int weight, QRgb colour)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppFonts::font(size, weight));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(colours);
    return label;
}

// Stacks up to three widgets in the middle of a page; null ones are skipped. A 12 px gap follows
// the last one too, so the group sits 6 px above the true centre.
QWidget *inspireCentred(QWidget *a, QWidget *b = nullptr, QWidget *c = nullptr)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    for (QWidget *w : {a, b, c}) {
        if (!w)
            continue;
        column->addWidget(w, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    }
    column->addStretch(1);
    return page;
}

}  // namespace

// A holder passed in becomes the page's child and keeps the state it came with; only one made here
// is told to load.
InspirePage::InspirePage(InspirePageCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : new InspirePageCubit)
{
    setObjectName(QStringLiteral("InspirePage"));
    m_cubit->setParent(this);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    setPalette(colours);

    m_frame = new QWidget;
    m_frame->setMinimumWidth(minimumPageWidth);
    m_frame->installEventFilter(this);
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setFixedHeight(60);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 0, 24, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(inspirePageLabel(QStringLiteral("灵感广场"), 20, 700, palette::titleText));
    headerRow->addWidget(inspirePageLabel(QStringLiteral("海量精选任务流，让每个灵感都有落脚点"), 13, 400, palette::textGrey));
    headerRow->addStretch(1);
    column->addWidget(header);

    auto *banners = new QHBoxLayout;
    banners->setContentsMargins(24, 0, 24, 0);
    banners->setSpacing(16);
    banners->addWidget(new InspireBannerCard(InspireBannerCard::blue()), 1);
    banners->addWidget(new InspireBannerCard(InspireBannerCard::cyan()), 1);
    column->addLayout(banners);
    column->addSpacing(20);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(24, 0, 24, 0);
    m_tabBar = new InspireTabBar;
    tabs->addWidget(m_tabBar);
    column->addLayout(tabs);

    // render() picks a body by its index here, so these four must go in as spinner, failure, empty
    // and grid.
    m_content = new QStackedWidget;
    m_content->addWidget(inspireCentred(new CircularProgress));
    auto *failed = new ErrorView;
    failed->retryButton()->setObjectName(QStringLiteral("inspireRetry"));
    connect(failed, &ErrorView::retry, this, [this] {
        if (m_cubit)
            m_cubit->loadContent(m_cubit->state().selectedToolType);
    });
    m_error = failed->textLabel();
    m_retry = failed->retryButton();
    m_content->addWidget(failed);
    m_content->addWidget(inspireCentred(new IconView(QStringLiteral("inspire_lightbulb"), 48),
                                        inspirePageLabel(QStringLiteral("暂无内容"), 14, 400, palette::stateGrey)));
    m_grid = new InspireToolGrid;
    m_grid->onOpen = [](const InspireTool &tool) { InspireToolDetailDialog::show(tool); };
    m_grid->onNearEnd = [this] {
        if (m_cubit && m_cubit->state().hasMore)
            m_cubit->loadMore();
    };
    m_content->addWidget(m_grid);
    column->addWidget(m_content, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("inspireHorizontal"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The frame follows the page's width but not below its minimum: at 800 it is 800 wide, at 400
    // it stays 560 and the horizontal bar appears.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_frame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // Connected before any load starts: loadInitialData() emits its loading state before it first
    // waits, and that must reach render().
    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
    if (!cubit)
        m_cubit->loadInitialData();
}

InspirePage::~InspirePage()
{
    // The holder is a child and dies only in the QObject base destructor; closing it now makes
    // answers still on their way count for nothing.
    if (m_cubit)
        m_cubit->close();
}

int InspirePage::shownContent() const { return m_content->currentIndex(); }

bool InspirePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && event->type() == QEvent::Resize)
        m_grid->setPageWidth(m_frame->width());
    return QWidget::eventFilter(watched, event);
}

void InspirePage::syncTabs(const InspirePageState &s)
{
    // An unset value means no tabs were built yet, so the first call adds the all tab even for an
    // empty type list.
    if (m_shownTypes && *m_shownTypes == s.toolTypes)
        return;
    m_shownTypes = s.toolTypes;
    QStringList labels{inspireAllTab()};
    m_tabTypes = {std::nullopt};
    for (const InspireToolType &type : s.toolTypes) {
        labels.append(type.typeName);
        m_tabTypes.append(type.type);
    }
    // The controller, and with it the chosen tab, is kept while the number of tabs stays. The
    // first render has one tab; two types arriving make three, hence a new controller.
    if (!m_controller || m_tabCount != labels.size()) {
        if (m_controller)
            m_controller->deleteLater();
        // A new controller starts on the first tab and loads nothing.
        m_controller = new TabController(int(labels.size()), 0, this);
        m_tabCount = int(labels.size());
        connect(m_controller, &TabController::indexChanged, this, [this, controller = m_controller] {
            // Ignores a replaced controller that has not been deleted yet, and index changes
            // reported while the controller still animates.
            if (controller != m_controller || controller->isAnimating() || !m_cubit)
                return;
            m_cubit->loadContent(m_tabTypes.value(controller->index()));
        });
    }
    m_tabBar->setTabs(labels, m_controller);
}

void InspirePage::render()
{
    if (!m_cubit)
        return;
    const InspirePageState s = m_cubit->state();
    syncTabs(s);
    // Tools on hand win: the grid stays through loading and failure. With an empty list, loading
    // goes before an error and an error before the empty note.
    int shown = 3;
    if (s.isLoading && s.tools.isEmpty())
        shown = 0;
    else if (s.errorMessage && s.tools.isEmpty())
        shown = 1;
    else if (s.tools.isEmpty())
        shown = 2;
    m_error->setText(s.errorMessage.value_or(QString()));
    m_grid->setTools(s.tools, s.isLoadingMore);
    m_content->setCurrentIndex(shown);
}

}  // namespace app
