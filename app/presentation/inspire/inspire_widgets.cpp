/*
 * Draws the parts of the inspiration page: banners, tab bar, tool cards in a scrolling grid, and
 * the details dialog. The grid keeps the whole tool list but makes card widgets only for rows near
 * the view; new tools, a resize and a scroll all end in relayout(), which makes, moves and drops
 * them. An activated card reports its tool through the grid's onOpen, and a scroll near the end
 * calls onNearEnd. A tab click only sets the controller's index, whose signal then repaints the
 * tabs. The dialog is built first and measured before it is shown.
 */
#include "app/presentation/inspire/inspire_widgets.h"

#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/account/account_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/tab_order.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

using namespace ui;

namespace {

QString inspireBulb() { return QStringLiteral("inspire_lightbulb"); }

// Draws `text` in at most `maxLines` lines of `rect`, the last one elided; the height used.
qreal drawInspireLines(QPainter &p, const QRectF &rect, const QFont &font, const QString &text, int maxLines,
                       qreal lineHeight = 0)
{
    const QFontMetricsF metrics(font);
    const qreal step = lineHeight > 0 ? lineHeight : metrics.lineSpacing();
    QString rest = text;
    // A line break in the text counts as a space, so only the width decides where lines end.
    rest.replace(QChar(u'\n'), QChar(u' '));
    qreal y = rect.top();
    p.setFont(font);
    for (int line = 0; line < maxLines && !rest.isEmpty(); ++line) {
        QTextLayout layout(rest, font);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        textLine.setLineWidth(rect.width());
        layout.endLayout();
        // At least one character is taken, so a pass moves on even where none fits.
        const int used = std::max(1, textLine.textLength());
        const bool last = line == maxLines - 1 || used >= rest.size();
        const QString shown = last ? metrics.elidedText(rest, Qt::ElideRight, rect.width()) : rest.left(used);
        p.drawText(QRectF(rect.left(), y, rect.width(), step), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += step;
        if (last)
            break;
        rest = rest.mid(used);
    }
    return y - rect.top();
}

// The stand-in picture: the orange lightbulb on a light-orange tile.
class InspireBulbTile : public QWidget {
public:
    InspireBulbTile(int size, qreal radius, QWidget *parent = nullptr) : QWidget(parent), m_radius(radius)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, QColor::fromRgba(palette::inspireBulbTile));
        // The bulb takes 55% of the tile and is centred: 22 px with 9 px around it on a 40 px
        // tile.
        const qreal icon = width() * 0.55;
        const qreal o = (width() - icon) / 2;
        KitIcons::paint(p, QRectF(o, o, icon, icon), inspireBulb());
    }

private:
    qreal m_radius;
};

// The tool's picture: the network image, the bulb when it fails; `bulbWhenEmpty`
// shows the bulb too for a tool without a picture (else the image's own failure view).
QWidget *inspireToolIcon(const InspireTool &tool, int size, qreal radius, bool bulbWhenEmpty)
{
    const QString url = tool.icon.value_or(QString());
    if (url.isEmpty() && bulbWhenEmpty)
        return new InspireBulbTile(size, radius);
    CustomNetImage::Options options;
    options.url = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    options.width = size;
    options.height = size;
    options.fit = ImageFit::cover;
    options.borderRadius = CornerRadii::all(radius);
    options.type = CustomNetImageType::normal;
    if (!url.isEmpty())
        options.errorView = new InspireBulbTile(size, radius);
    auto *image = new CustomNetImage(options);
    image->setFixedSize(size, size);
    return image;
}

// Makes absent and empty text the same, so callers need one isEmpty() test; the result can be
// empty.
QString inspireNonEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }

QLabel *inspireLabel(const QString &text, int size, int weight, QRgb colour, bool wrap)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppFonts::font(size, weight));
    label->setWordWrap(wrap);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(colours);
    return label;
}

// A section of the dialog: its title above a light box with the text at 1.7 line height.
QWidget *inspireSection(const QString &title, const QString &text)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(inspireLabel(title, 14, 600, palette::titleText, false));
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("inspireSectionBox"));
    // The rule names the box by its id, so the background and radius do not spread to the label
    // inside.
    box->setStyleSheet(QStringLiteral("#inspireSectionBox { background: #F7F8FA; border-radius: 10px; }"));
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(14, 14, 14, 14);
    auto *body = new QLabel;
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setFont(AppFonts::font(13));
    // Service text goes in escaped: never read as markup.
    QString escaped = text.toHtmlEscaped();
    // Must follow the escaping; done earlier, the inserted break tags would be escaped too and
    // show up as text.
    escaped.replace(QChar(u'\n'), QStringLiteral("<br>"));
    body->setText(QStringLiteral("<p style=\"line-height:170%; color:#374151;\">") + escaped + QStringLiteral("</p>"));
    body->setAccessibleName(title);
    inner->addWidget(body);
    column->addWidget(box);
    return section;
}

}  // namespace

// ---- banner

InspireBannerCard::Look InspireBannerCard::blue()
{
    return {QColor::fromRgba(palette::inspireBlueBg), QColor::fromRgba(palette::inspireBlueGlow),
            QColor::fromRgba(palette::inspireBluePill), QColor::fromRgba(palette::inspireBlueTitle)};
}

InspireBannerCard::Look InspireBannerCard::cyan()
{
    return {QColor::fromRgba(palette::inspireCyanBg), QColor::fromRgba(palette::inspireCyanGlow),
            QColor::fromRgba(palette::inspireCyanPill), QColor::fromRgba(palette::inspireCyanTitle)};
}

QString InspireBannerCard::titleText() { return QStringLiteral("创建定时任务：热点资讯自动汇总"); }

QString InspireBannerCard::bodyText()
{
    return QStringLiteral("还在一条条刷资讯?每日自动整理，不用费心查找，快速看懂当天重点");
}

InspireBannerCard::InspireBannerCard(Look look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setFixedHeight(152);
    // Decoration only: clicks go to what lies beneath, focus skips it, and since the text is
    // painted, the accessible name carries the title.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(titleText());
}

void InspireBannerCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card begins 12 px down, so its top edge runs through the middle of the pills, which are
    // 24 px high from the top.
    const QRectF card(0, 12, width(), height() - 12);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    // Centre (-1.1, -1.2) and radius 1.1 in the card's relative units (half its sides).
    const QPointF centre(card.center().x() - 1.1 * card.width() / 2, card.center().y() - 1.2 * card.height() / 2);
    // On a card of 600 x 140 the centre lands at (-30, -2), just beyond the top left corner, and
    // the radius is 330; the glow has faded into the background after three quarters of it, about
    // 248 px.
    const qreal radius = 1.1 * std::max(card.width(), card.height()) / 2;
    QRadialGradient gradient(centre, radius);
    QColor glow = m_look.glow;
    glow.setAlphaF(0.3f);
    gradient.setColorAt(0, glow);
    gradient.setColorAt(0.75, m_look.background);
    gradient.setColorAt(1, m_look.background);
    p.fillPath(path, gradient);

    const QRectF inner = card.adjusted(20, 16, -16, -12);
    const QFont titleFont = AppFonts::font(15, 700);
    const QFont bodyFont = AppFonts::font(12);
    const qreal titleHeight = QFontMetricsF(titleFont).lineSpacing();
    const qreal bodyLine = QFontMetricsF(bodyFont).lineSpacing();
    // Room for two body lines is always counted, even if the body needs one. With a 20 px title
    // and 16 px lines the block is 60 high and starts 26 px down in the 112 px inside the card's
    // margins; a taller block starts at the top.
    const qreal total = titleHeight + 8 + 2 * bodyLine;
    qreal y = inner.top() + std::max<qreal>(0, (inner.height() - total) / 2);
    p.setPen(m_look.title);
    drawInspireLines(p, QRectF(inner.left(), y, inner.width(), titleHeight), titleFont, titleText(), 1);
    y += titleHeight + 8;
    QColor text = m_look.title;
    text.setAlphaF(0.75f);
    p.setPen(text);
    drawInspireLines(p, QRectF(inner.left(), y, inner.width(), 2 * bodyLine), bodyFont, bodyText(), 2);

    for (const qreal at : {0.22, 0.73}) {
        const QRectF pill(width() * at, 0, 13, 24);
        QPainterPath pillPath;
        // Drawn 1 px in, so the 2 px white outline stays inside the pill's 13 x 24 box.
        pillPath.addRoundedRect(pill.adjusted(1, 1, -1, -1), 6, 6);
        p.fillPath(pillPath, m_look.pill);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pillPath);
    }
}

// ---- tab bar

class InspireTabBar::Tab : public QAbstractButton {
public:
    Tab(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
    }
    void setSelected(bool selected)
    {
        // Set before the width is measured, because font() depends on it: the selected tab is
        // larger and bolder and so wider. A text of 40 px makes a tab of 56.
        m_selected = selected;
        setFixedWidth(QFontMetrics(font()).horizontalAdvance(text()) + 16);
        updateGeometry();
        update();
    }
    bool selected() const { return m_selected; }

protected:
    QFont font() const { return m_selected ? AppFonts::font(16, 700) : AppFonts::font(14, 500); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        p.setPen(QColor::fromRgba(m_selected ? palette::ink : palette::secondaryText));
        // In the 36 px tab the text is centred in the upper 30 px and the line fills the lowest 3.
        p.drawText(QRectF(0, 0, width(), height() - 6), Qt::AlignCenter, text());
        if (m_selected) {
            const qreal lineWidth = QFontMetricsF(font()).horizontalAdvance(text());
            p.fillRect(QRectF((width() - lineWidth) / 2, height() - 3, lineWidth, 3),
                       QColor::fromRgba(palette::inspireTabLine));
        }
        if (showsFocusRing(this))
            paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
    }

private:
    bool m_selected = false;
};

InspireTabBar::InspireTabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inspireTabBar"));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setFocusPolicy(Qt::NoFocus);
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch stays last and pushes the tabs to the left; setTabs() inserts them in front of
    // it.
    row->addStretch(1);
    scroll->setWidget(m_row);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setFixedHeight(36);
}

void InspireTabBar::setTabs(const QStringList &labels, TabController *controller)
{
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    // Created before the old tabs go and alive until the function returns, so that it spans the
    // whole rebuild.
    const ui::KeyboardStaysThroughRebuild keyboard(m_row);
    qDeleteAll(m_tabs);
    m_tabs.clear();
    // The same controller may be passed again with new labels; without this it would run `select`
    // once more per rebuild.
    if (m_controller)
        m_controller->disconnect(this);
    m_labels = labels;
    m_controller = controller;
    for (int i = 0; i < labels.size(); ++i) {
        auto *tab = new Tab(labels.at(i), m_row);
        row->insertWidget(i, tab);
        // The click touches only the controller. The tabs change when indexChanged comes back, so
        // they also follow an index set elsewhere.
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            if (m_controller)
                m_controller->setIndex(i);
        });
        m_tabs.append(tab);
    }
    auto select = [this] {
        const int index = m_controller ? m_controller->index() : 0;
        for (int i = 0; i < m_tabs.size(); ++i)
            m_tabs.at(i)->setSelected(i == index);
    };
    if (m_controller)
        connect(m_controller, &TabController::indexChanged, this, select);
    // Needed at once, not just on a change: this first call also gives every tab its width.
    select();
}

QWidget *InspireTabBar::tab(int index) const { return m_tabs.value(index); }

// ---- tool card

InspireToolCard::InspireToolCard(const InspireTool &tool, QWidget *parent) : QWidget(parent), m_tool(tool)
{
    setObjectName(QStringLiteral("inspireToolCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tool.title);
    setToolTip(tool.title);
    QWidget *icon = inspireToolIcon(tool, 40, 4, false);
    icon->setParent(this);
    // paintEvent() counts on this place and the 40 px size: its title starts at 24 + 40 + 10 = 74.
    icon->move(24, 24);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InspireToolCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    p.fillPath(path, QColor::fromRgba(palette::inspireCard));
    p.setPen(QPen(QColor::fromRgba(palette::inspireCardBorder), 1));
    p.drawPath(path);
    const qreal left = 24, textWidth = width() - 48;
    qreal y = 24 + 40 + 10;
    const QFont titleFont = AppFonts::font(14, 500);
    const qreal titleHeight = QFontMetricsF(titleFont).lineSpacing();
    p.setPen(QColor::fromRgba(palette::titleText));
    drawInspireLines(p, QRectF(left, y, textWidth, titleHeight), titleFont, m_tool.title, 1);
    y += titleHeight + 6;
    const QString description = inspireNonEmpty(m_tool.description);
    if (!description.isEmpty()) {
        p.setPen(QColor::fromRgba(palette::textGrey));
        const QFont font = AppFonts::font(12);
        drawInspireLines(p, QRectF(left, y, textWidth, 2 * QFontMetricsF(font).lineSpacing()), font, description, 2);
    }
    if (showsFocusRing(this))
        paintFocusRing(p, box, 16);
}

void InspireToolCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Opens on release and only inside the card, so dragging away before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
        onOpen(m_tool);
}

void InspireToolCard::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event) && onOpen) {
        onOpen(m_tool);
        return;
    }
    // Keys that open nothing go on to the parents, so the grid can still use them to scroll.
    QWidget::keyPressEvent(event);
}

// ---- grid

InspireToolGrid::InspireToolGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("inspireToolGrid"));
    setAccessibleName(QStringLiteral("灵感工具"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    viewport()->setAutoFillBackground(false);
}

void InspireToolGrid::setTools(const QList<InspireTool> &tools, bool loadingCell)
{
    const bool sameTools = tools == m_tools;
    if (!sameTools) {
        // Cards are bound to their tool: a changed list makes them anew.
        for (InspireToolCard *card : std::as_const(m_cards))
            card->deleteLater();
        m_cards.clear();
        // If the old list is the start of the new one, a page was added and the scroll position
        // stays: 20 tools growing to 40. Any other list starts from the top. The size test comes
        // first because std::equal() reads as many new items as there are old ones.
        const bool appended = tools.size() >= m_tools.size() && std::equal(m_tools.begin(), m_tools.end(), tools.begin());
        if (!appended)
            verticalScrollBar()->setValue(0);
        m_tools = tools;
    }
    m_loadingCell = loadingCell;
    relayout();
}

void InspireToolGrid::setPageWidth(int width)
{
    if (width == m_pageWidth)
        return;
    m_pageWidth = width;
    relayout();
}

// Gives the place in content coordinates; callers shift it by the scroll offset. With three
// columns, index 7 is row 2, column 1. The 48 is the 24 px margin on both sides, and the lower
// bound keeps the width positive in a very narrow view.
QRect InspireToolGrid::cellRect(int index) const
{
    const int cols = columns();
    const int available = viewport()->width() - 48 - (cols - 1) * gap;
    const int cellWidth = std::max(1, available / cols);
    const int row = index / cols, col = index % cols;
    return QRect(24 + col * (cellWidth + gap), 16 + row * (cellHeight + gap), cellWidth, cellHeight);
}

int InspireToolGrid::contentHeight() const
{
    const int count = int(m_tools.size()) + (m_loadingCell ? 1 : 0);
    if (count == 0)
        return 0;
    // Rounds up: six tools and the loading cell in three columns are 7 cells, (7 + 2) / 3 = 3
    // rows, so the spinner can open a row of its own.
    const int rows = (count + columns() - 1) / columns();
    return 16 + rows * cellHeight + (rows - 1) * gap + 24;
}

void InspireToolGrid::relayout()
{
    const int viewHeight = viewport()->height();
    verticalScrollBar()->setPageStep(viewHeight);
    // The range is set before the offset is read: the bar clamps its value to it, so a shorter
    // list cannot leave the view past the end.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewHeight));
    const int offset = verticalScrollBar()->value();
    // The rows in view and one more on each side.
    const int rowStep = cellHeight + gap;
    // Scrolled by 16 px and five row steps, the top visible row is 5 and the first one kept is 4.
    // Near the top the result would be -1, hence the bound.
    const int firstRow = std::max(0, (offset - 16) / rowStep - 1);
    const int lastRow = (offset + viewHeight) / rowStep + 1;
    const int cols = columns();
    const int first = firstRow * cols;
    // With no tools this is -1: the loop below then removes every card and the next one makes
    // none.
    const int last = std::min(int(m_tools.size()) - 1, (lastRow + 1) * cols - 1);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (it.key() < first || it.key() > last) {
            // Deletion waits for the event loop, so hide() takes the card off the screen right
            // away.
            it.value()->deleteLater();
            it.value()->hide();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        InspireToolCard *card = m_cards.value(i);
        if (!card) {
            card = new InspireToolCard(m_tools.at(i), viewport());
            // Looks up the grid's onOpen at the time of the click, so it may be set or replaced
            // after the card was made.
            card->onOpen = [this](const InspireTool &tool) {
                if (onOpen)
                    onOpen(tool);
            };
            m_cards.insert(i, card);
            card->show();
        }
        card->setGeometry(cellRect(i).translated(0, -offset));
    }
    if (m_loadingCell) {
        if (!m_spinner) {
            m_spinner = new QWidget(viewport());
            auto *layout = new QHBoxLayout(m_spinner);
            layout->addWidget(new CircularProgress(20, 2.5), 0, Qt::AlignCenter);
        }
        m_spinner->setGeometry(cellRect(int(m_tools.size())).translated(0, -offset));
        m_spinner->show();
    } else if (m_spinner) {
        m_spinner->hide();
    }
}

void InspireToolGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void InspireToolGrid::scrollContentsBy(int, int)
{
    // The base class is not called: relayout() places the cards from the bar's value, so the
    // deltas are not needed.
    relayout();
    QScrollBar *bar = verticalScrollBar();
    // True again for every scroll step near the end, so the receiver must bear repeated calls;
    // loadMore() returns at once while a page is loading.
    if (bar->maximum() - bar->value() < nearEndDistance && onNearEnd)
        onNearEnd();
}

bool InspireToolGrid::focusNextPrevChild(bool next)
{
    // Cards are created as they scroll in, so Qt's focus order, which follows creation, can differ
    // from what is on screen. Position is tried first, the default order after it.
    return moveFocusByPosition(this, next) || QAbstractScrollArea::focusNextPrevChild(next);
}

// ---- detail dialog

InspireToolDetailDialog::InspireToolDetailDialog(const InspireTool &tool, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InspireToolDetailDialog"));
    setAccessibleName(tool.title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_head = new QWidget;
    auto *head = new QVBoxLayout(m_head);
    head->setContentsMargins(28, 28, 28, 20);
    head->setSpacing(0);
    head->addWidget(inspireToolIcon(tool, 56, 12, true), 0, Qt::AlignHCenter);
    head->addSpacing(14);
    QLabel *title = inspireLabel(tool.title, 18, 700, palette::titleText, true);
    title->setObjectName(QStringLiteral("inspireDialogTitle"));
    title->setAlignment(Qt::AlignHCenter);
    head->addWidget(title);
    const QString description = inspireNonEmpty(tool.description);
    if (!description.isEmpty()) {
        head->addSpacing(8);
        QLabel *text = inspireLabel(description, 13, 400, palette::textGrey, true);
        text->setAlignment(Qt::AlignHCenter);
        head->addWidget(text);
    }
    head->addSpacing(16);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    head->addWidget(divider);
    column->addWidget(m_head);

    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(28, 0, 28, 28);
    body->setSpacing(0);
    const QString scene = inspireNonEmpty(tool.sceneIntro);
    const QString prompt = inspireNonEmpty(tool.promptExample);
    if (!scene.isEmpty()) {
        body->addWidget(inspireSection(QStringLiteral("适用场景"), scene));
        body->addSpacing(20);
    }
    if (!prompt.isEmpty())
        body->addWidget(inspireSection(QStringLiteral("Prompt"), prompt));
    body->addSpacing(28);
    auto *use = new account::AccountButton(QStringLiteral("立即使用"),
                                           account::AccountButton::primaryLook(16, ui::PrimaryLook::flat(palette::inspireNavy, 12)));
    use->setObjectName(QStringLiteral("inspireUse"));
    use->setFixedHeight(48);
    connect(use, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    body->addWidget(use);
    auto *scroll = account::scrollColumn(m_body);
    scroll->setFocusPolicy(Qt::NoFocus);
    column->addWidget(scroll, 1);

    // Not in the layout: it floats over the head, 12 px from the top and right edges, and raise()
    // keeps it above the widgets laid out there. The place holds because the width is fixed below.
    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("inspireClose"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(32, 32);
    close->setIcon(QIcon(KitIcons::pixmap(QStringLiteral("close"), QSizeF(16, 16), 2, QColor::fromRgba(palette::closeSymbol))));
    close->setIconSize(QSize(16, 16));
    close->setStyleSheet(QStringLiteral("QPushButton { background: #F3F4F6; border: none; border-radius: 8px; }"));
    close->setFocusPolicy(Qt::TabFocus);
    addFocusRingLayer(close, 8);
    close->move(kWidth - 12 - 32, 12);
    close->raise();
    connect(close, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    setFixedWidth(kWidth);
}

int InspireToolDetailDialog::preferredHeight(int windowHeight) const
{
    const int content = m_head->heightForWidth(kWidth) + m_body->heightForWidth(kWidth);
    const int headHeight = std::max(content, m_head->sizeHint().height() + m_body->sizeHint().height());
    // At most 80 px less than the window, at least 120: content of 900 in a window of 720 gives
    // 640 and the body scrolls; content of 100 gives 120. The lower bound wins in a very low
    // window.
    return std::max(120, std::min(headHeight, windowHeight - 80));
}

void InspireToolDetailDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(palette::white));
}

// The tool is taken by value because the task can outlive the caller's reference while the dialog
// is open.
QCoro::Task<> InspireToolDetailDialog::show(InspireTool tool)
{
    auto *dialog = new InspireToolDetailDialog(tool);
    QWidget *window = PlatformUtils::rootWidget();
    // Without a window 720 is assumed, which caps the dialog at 640.
    const int windowHeight = window ? window->height() : 720;
    const int height = dialog->preferredHeight(windowHeight);
    co_await PlatformUtils::showPage(dialog, kWidth, height);
}

}  // namespace app
