/*
 * Shows the document picker as a page with a folder column on the left and, on the right, one of
 * four panes: spinner, message, failure or card grid. Both lists paint their own rows or cards and
 * report a tap or an activation key as an index; the view turns that index into a call on the
 * cubit. The cubit's change signal leads back to render(), which sets the widgets from the state,
 * so the selection lives in the cubit alone. pickDocuments() opens the view as a page and waits
 * until it closes; the `finished` signal carries the chosen ids, or nothing when the user goes
 * back.
 */
#include "app/presentation/edit_avatar/edit_avatar_resource_view.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/edit_avatar/edit_avatar_widgets.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace app::edit_avatar {

using namespace app::ui;

namespace {

constexpr int kFolderColumnWidth = 100;

QColor pickerRgba(QRgb value) { return QColor::fromRgba(value); }

// The button is as wide as its text plus 14 pixels on each side, but at least 56: text 26 wide
// would need 54 and gets 56. A radius of 14 on a height of 28 makes the ends round.
FrameButton *tintedButton(const QString &text)
{
    auto *button = new FrameButton(text, {.fill = pickerRgba(palette::editorFolder),
                                          .text = pickerRgba(palette::primary),
                                          .radius = 14,
                                          .fontSize = 13});
    button->setFixedSize(std::max(56, button->fontMetrics().horizontalAdvance(text) + 28), 28);
    return button;
}

// Zero drops the brackets: 3 gives "完成(3)", 0 gives "完成".
QString doneText(int count)
{
    return count > 0 ? QStringLiteral("完成(") + QString::number(count) + QStringLiteral(")") : QStringLiteral("完成");
}

}  // namespace

FolderColumn::FolderColumn(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("文件夹"));
    setCursor(Qt::PointingHandCursor);
}

void FolderColumn::setFolders(const QList<FolderNode> &folders, const QString &selectedId)
{
    // render() calls this on every state change, selection toggles included, so unchanged input
    // returns before any resize or repaint.
    if (folders == m_folders && selectedId == m_selected)
        return;
    m_folders = folders;
    m_selected = selectedId;
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp needs its bounds in
    // order, and size - 1 would be -1.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_folders.size()) - 1));
    // The fixed height is what gives the surrounding scroll area something to scroll.
    setFixedHeight(int(m_folders.size()) * kRowHeight);
    update();
}

QSize FolderColumn::sizeHint() const { return {kFolderColumnWidth, int(m_folders.size()) * kRowHeight}; }

void FolderColumn::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(13);
    // Only the rows touching the exposed rectangle are painted; the bounds are cut to the list, so
    // an empty one paints nothing.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(int(m_folders.size()) - 1, event->rect().bottom() / kRowHeight);
    for (int i = first; i <= last; ++i) {
        const FolderNode &folder = m_folders.at(i);
        const QRect row(0, i * kRowHeight, width(), kRowHeight);
        const bool selected = folder.id == m_selected;
        if (selected)
            p.fillRect(row, pickerRgba(palette::editorFolder));
        const QColor ink = pickerRgba(selected ? palette::primary : palette::editorLabel);
        paintEditorGlyph(p, QRectF(8, row.top() + 13, 18, 18),
                         folder.hasChildren ? EditorGlyph::folderFilled : EditorGlyph::folderOutline, ink);
        f.setWeight(selected ? QFont::Medium : QFont::Normal);
        p.setFont(f);
        p.setPen(ink);
        // The name starts right of the glyph and keeps 6 pixels free at the edge: in a column 100
        // wide, 62 remain before it is elided.
        const int textLeft = 32;
        p.drawText(QRect(textLeft, row.top(), width() - textLeft - 6, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(folder.name, Qt::ElideRight, width() - textLeft - 6));
        if (i == m_current && showsFocusRing(this))
            paintFocusRing(p, QRectF(row).adjusted(2, 2, -2, -2), 6);
    }
}

void FolderColumn::mouseReleaseEvent(QMouseEvent *event)
{
    // A release below the last row gives an index past the end, which the range check drops.
    const int index = int(event->position().y()) / kRowHeight;
    if (event->button() == Qt::LeftButton && index >= 0 && index < m_folders.size()) {
        m_current = index;
        Q_EMIT folderTapped(index);
    }
}

// Up and Down move the keyboard position and stop at either end; they load nothing. A folder is
// opened only by an activation key, so passing over rows costs no requests. With no folders, and
// for other keys, the event goes on to the base class.
void FolderColumn::keyPressEvent(QKeyEvent *event)
{
    if (m_folders.isEmpty())
        return QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        m_current = std::clamp(m_current + (event->key() == Qt::Key_Down ? 1 : -1), 0, int(m_folders.size()) - 1);
        update();
        return;
    }
    if (isActivationKey(event)) {
        Q_EMIT folderTapped(m_current);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Focus puts the keyboard position on the selected folder, so the arrows start from what is on
// show. If no folder matches, the position stays where it was.
void FolderColumn::focusInEvent(QFocusEvent *event)
{
    for (int i = 0; i < m_folders.size(); ++i)
        if (m_folders.at(i).id == m_selected)
            m_current = i;
    QWidget::focusInEvent(event);
    update();
}

// Scrolling is done by hand: updateRange() sets the scroll bar, cellRect() subtracts its value,
// and painting covers just the visible rows. A change to the geometry has to go through cellSide()
// and cellRect(), which painting, hit testing and keyboard scrolling share.
DocumentGrid::DocumentGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("documentGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("资源"));
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    useThinScrollBars(this);
}

void DocumentGrid::setDocuments(const QList<ContentSourceRespVO> &documents, const QStringList &selected)
{
    m_documents = documents;
    // A set, because painting looks up each visible card's key.
    m_selected = QSet<QString>(selected.cbegin(), selected.cend());
    // A shorter list can leave the keyboard position past the end, where an activation key would
    // report an index that does not exist; the clamp pulls it back, to 0 for an empty list.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_documents.size()) - 1));
    updateRange();
    viewport()->update();
}

// Splits the width left after one gap on either side of every column. If there were 3 columns with
// gaps of 10, a viewport of 340 would give (340 - 40) / 3 = 100. The floor of 40 keeps the side
// positive in a very narrow viewport, so the divisions by side + gap stay valid.
int DocumentGrid::cellSide() const
{
    return std::max(40, (viewport()->width() - (kColumns + 1) * kGap) / kColumns);
}

// The result is in viewport coordinates with the scroll offset already taken off, so a card
// scrolled out above has a negative top. With 3 columns, index 7 would be row 2, column 1, both
// counted from 0.
QRect DocumentGrid::cellRect(int index) const
{
    const int side = cellSide();
    const int row = index / kColumns;
    const int col = index % kColumns;
    return QRect(kGap + col * (side + kGap), kGap + row * (side + kGap) - verticalScrollBar()->value(), side, side);
}

// Gives -1 for a point in a gap or after the last card.
int DocumentGrid::indexAt(const QPoint &point) const
{
    for (int i = 0; i < m_documents.size(); ++i) {
        const QRect cell = cellRect(i);
        // Tops never decrease with the index, so once a card starts below the point no later one
        // can contain it.
        if (cell.top() > point.y())
            break;
        if (cell.contains(point))
            return i;
    }
    return -1;
}

void DocumentGrid::updateRange()
{
    const int side = cellSide();
    // Rounds up so that a partly filled last row counts: with 3 columns, 7 documents give (7 + 2)
    // / 3 = 3 rows.
    const int rows = (int(m_documents.size()) + kColumns - 1) / kColumns;
    const int total = kGap + rows * (side + kGap);
    // Content that fits gives the range 0 to 0, so nothing scrolls. The scroll bar itself cuts its
    // value to a range that has shrunk.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(side / 3);
}

// Takes the first name that is present and not empty, the data source's before the type's, and
// falls back to the general word for a file.
QString DocumentGrid::kindOf(const ContentSourceRespVO &document)
{
    if (document.dataSourceTypeName && !document.dataSourceTypeName->isEmpty())
        return *document.dataSourceTypeName;
    if (document.typeName && !document.typeName->isEmpty())
        return *document.typeName;
    return QStringLiteral("文件");
}

void DocumentGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int side = cellSide();
    const int top = verticalScrollBar()->value();
    // Rows are found from the scroll offset, so the cost depends on the viewport and not on how
    // many pages are loaded. The last row may lie just out of sight; the loop's limit keeps it
    // within the list.
    const int firstRow = std::max(0, (top - kGap) / (side + kGap));
    const int lastRow = (top + viewport()->height()) / (side + kGap);
    QFont nameFont = font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Medium);
    QFont kindFont = font();
    kindFont.setPixelSize(11);
    // Counts the cards drawn in this pass alone, since it restarts at 0 each time.
    m_painted = 0;
    for (int i = firstRow * kColumns; i < std::min(int(m_documents.size()), (lastRow + 1) * kColumns); ++i) {
        ++m_painted;
        const ContentSourceRespVO &document = m_documents.at(i);
        const bool selected = m_selected.contains(documentKey(document));
        // Drawn one pixel inside the cell, which leaves room for the 2 pixel outline of a selected
        // card.
        const QRectF cell = QRectF(cellRect(i)).adjusted(1, 1, -1, -1);
        // Shadow, stronger when selected.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, selected ? 30 : 12));
        p.drawRoundedRect(cell.translated(0, selected ? 3 : 1.5), 10, 10);
        p.setBrush(Qt::white);
        p.setPen(selected ? QPen(pickerRgba(palette::primary), 2) : QPen(pickerRgba(palette::editorField), 1));
        p.drawRoundedRect(cell, 10, 10);
        // From the bottom: the kind, the name, and the icon in the room above them.
        const QRectF kindBox(cell.left() + 8, cell.bottom() - 8 - 16, cell.width() - 16, 16);
        const QRectF nameBox = kindBox.translated(0, -20);
        const qreal room = nameBox.top() - cell.top() - 8;
        const qreal iconSize = std::min<qreal>(40, room - 8);
        // In a small cell the text keeps its place and the icon is left out once fewer than 16
        // pixels remain for it; `room` can even be negative there.
        if (iconSize >= 16) {
            const QString icon = document.type == 3 ? QStringLiteral("assets/images/resource/resource_txt_icon.png")
                                                    : QStringLiteral("assets/images/resource/resource_default_icon.png");
            KitIcons::paint(p, QRectF(cell.center().x() - iconSize / 2, cell.top() + 8 + (room - iconSize) / 2, iconSize, iconSize),
                            icon);
        }
        p.setFont(nameFont);
        p.setPen(pickerRgba(palette::editorInk));
        p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(nameFont).elidedText(document.name.value_or(QString()), Qt::ElideRight, int(nameBox.width())));
        p.setFont(kindFont);
        p.setPen(pickerRgba(palette::editorHint));
        p.drawText(kindBox, Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(kindFont).elidedText(kindOf(document), Qt::ElideRight, int(kindBox.width())));
        if (selected) {
            const QRectF badge(cell.right() - 26, cell.top() + 6, 20, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(pickerRgba(palette::primary));
            p.drawEllipse(badge);
            paintEditorGlyph(p, badge.adjusted(5, 5, -5, -5), EditorGlyph::check, Qt::white);
        }
        if (i == m_current && showsFocusRing(this))
            paintFocusRing(p, cell.adjusted(-1, -1, 1, 1), 10);
    }
}

// The cell side follows the width, so a resize changes the total height and with it the scroll
// range.
void DocumentGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void DocumentGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(viewport()->mapFrom(this, event->position().toPoint()));
    if (index >= 0) {
        // The tapped card becomes the keyboard position, so the arrow keys go on from it.
        m_current = index;
        Q_EMIT cardTapped(index);
    }
}

void DocumentGrid::keyPressEvent(QKeyEvent *event)
{
    if (m_documents.isEmpty())
        return QAbstractScrollArea::keyPressEvent(event);
    int step = 0;
    // Left and Right step one card, running on across row ends; Up and Down step a whole row. A
    // step of 0 means that no arrow key was pressed.
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -kColumns; break;
    case Qt::Key_Down: step = kColumns; break;
    default: break;
    }
    if (step != 0) {
        // A step past either end lands on the first or last card: with 3 columns and 5 documents,
        // Down from index 3 aims at 6 and stops at 4.
        m_current = std::clamp(m_current + step, 0, int(m_documents.size()) - 1);
        ensureVisible(m_current);
        viewport()->update();
        return;
    }
    if (isActivationKey(event)) {
        Q_EMIT cardTapped(m_current);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Scrolls just far enough to bring the card in with one gap to spare. At scroll 200 with a gap of
// 10, a card whose top is at -30 sets the bar to 200 - 30 - 10 = 160, and its top then stands at
// 10. A card already in full view moves nothing.
void DocumentGrid::ensureVisible(int index)
{
    const QRect cell = cellRect(index);
    QScrollBar *bar = verticalScrollBar();
    if (cell.top() < 0)
        bar->setValue(bar->value() + cell.top() - kGap);
    else if (cell.bottom() > viewport()->height())
        bar->setValue(bar->value() + cell.bottom() - viewport()->height() + kGap);
}

// The focus ring is painted on the viewport, a widget of its own, so gaining or losing focus must
// repaint that and not just the scroll area.
void DocumentGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void DocumentGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// A null `cubit` makes the view build its own from the service locator. Either way the view
// becomes the cubit's parent and so owns it; a caller that passes one in must not delete it or
// share it with another view. `load` false leaves the first load to the caller.
EditAvatarResourceView::EditAvatarResourceView(QStringList documentIds, EditAvatarResourceCubit *cubit, bool load, QWidget *parent)
    : QWidget(parent), m_cubit(cubit)
{
    setObjectName(QStringLiteral("EditAvatarResourceView"));
    if (!m_cubit) {
        ServiceLocator &locator = serviceLocator();
        m_cubit = new EditAvatarResourceCubit(locator.makeOr<FolderRepository, FolderRepositoryImpl>(),
                                              locator.makeOr<MemoryRepository, MemoryRepositoryImpl>(), locator.find<AuthCubit>());
    }
    m_cubit->setParent(this);
    fillBackground(this, palette::editorPage);

    auto *done = new voice::TextAction(QStringLiteral("完成"));
    done->setObjectName(QStringLiteral("doneButton"));
    done->setColour(pickerRgba(palette::primary));
    m_done = done;
    // Done reports the selection even when it is empty, which is a real answer: no documents.
    // Back, below, reports no value, so that the caller can tell a cancel from a cleared
    // selection.
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (m_cubit)
            Q_EMIT finished(m_cubit->state().selectedContents);
    });
    auto *bar = new CustomNavigationBar({.title = QStringLiteral("选择资源"),
                                         .rightView = done,
                                         .backgroundColor = Qt::white,
                                         .onBack = [this] { Q_EMIT finished(std::nullopt); }});

    // Folders
    auto *folderSide = new QWidget;
    folderSide->setFixedWidth(kFolderColumnWidth);
    fillBackground(folderSide, palette::white);
    auto *folderColumn = new QVBoxLayout(folderSide);
    folderColumn->setContentsMargins(0, 8, 0, 0);
    folderColumn->setSpacing(4);
    QLabel *heading = frameLabel(QStringLiteral("文件夹"), 13, 600, palette::editorHint);
    heading->setContentsMargins(10, 4, 0, 4);
    folderColumn->addWidget(heading);
    m_folders = new FolderColumn;
    auto *folderScroll = new QScrollArea;
    folderScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus of its own, so Tab reaches the folder column inside it, which
    // handles the keys.
    folderScroll->setFocusPolicy(Qt::NoFocus);
    folderScroll->setWidgetResizable(true);
    useThinScrollBars(folderScroll);
    folderScroll->setWidget(m_folders);
    folderColumn->addWidget(folderScroll, 1);
    m_folderScroll = folderScroll;
    auto *noFolders = new QWidget;
    m_noFolderView = noFolders;
    auto *noFoldersColumn = new QVBoxLayout(noFolders);
    auto *folderGlyph = new GlyphView(28);
    folderGlyph->setGlyph(EditorGlyph::folderOutline, pickerRgba(palette::editorHint));
    noFoldersColumn->addWidget(folderGlyph, 0, Qt::AlignHCenter);
    m_noFolders = frameLabel(QStringLiteral("暂无文件夹"), 12, 400, palette::editorHint);
    m_noFolders->setAlignment(Qt::AlignCenter);
    noFoldersColumn->addWidget(m_noFolders);
    noFoldersColumn->addStretch(1);
    folderColumn->addWidget(noFolders, 1);
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped. The folder is passed by value, so it outlives the list that setFolders() may
    // replace while the load runs.
    connect(m_folders, &FolderColumn::folderTapped, this, [this](int index) {
        if (m_cubit && index < m_folders->folders().size())
            m_cubit->selectFolder(m_folders->folders().at(index));
    });

    // Documents
    auto *documentSide = new QWidget;
    // One pane is visible at a time; render() picks it.
    m_side = new QStackedLayout(documentSide);
    m_spinner = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(m_spinner);
    spinnerColumn->addWidget(new CircularProgress(32, 3), 0, Qt::AlignCenter);
    m_side->addWidget(m_spinner);

    m_message = new QWidget;
    auto *messageColumn = new QVBoxLayout(m_message);
    messageColumn->setContentsMargins(24, 24, 24, 24);
    messageColumn->addStretch(1);
    m_messageIcon = new GlyphView(44);
    messageColumn->addWidget(m_messageIcon, 0, Qt::AlignHCenter);
    m_messageTitle = frameLabel(QString(), 15, 500, palette::editorLabel, true);
    m_messageTitle->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_messageTitle);
    m_messageDetail = frameLabel(QString(), 12, 400, palette::editorHint, true);
    m_messageDetail->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_messageDetail);
    messageColumn->addStretch(2);
    m_side->addWidget(m_message);

    m_failure = new ErrorView;
    // Retry runs the whole opening load again, folders included, and a success selects the system
    // folder.
    connect(m_failure, &ErrorView::retry, this, [this] {
        if (m_cubit)
            m_cubit->initializeData();
    });
    m_side->addWidget(m_failure);

    m_gridPage = new QWidget;
    auto *gridColumn = new QVBoxLayout(m_gridPage);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(0);
    auto *selectionBar = new QWidget;
    fillBackground(selectionBar, palette::white);
    auto *selectionRow = new QHBoxLayout(selectionBar);
    selectionRow->setContentsMargins(12, 8, 12, 8);
    m_selection = frameLabel(QString(), 13, 400, palette::editorLabel);
    m_selection->setObjectName(QStringLiteral("selectionLabel"));
    selectionRow->addWidget(m_selection, 1);
    m_selectAll = tintedButton(QStringLiteral("全选"));
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_invert = tintedButton(QStringLiteral("反选"));
    m_invert->setObjectName(QStringLiteral("invertButton"));
    selectionRow->addWidget(m_selectAll);
    selectionRow->addWidget(m_invert);
    connect(m_selectAll, &QAbstractButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->selectAll();
    });
    connect(m_invert, &QAbstractButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->invertSelection();
    });
    gridColumn->addWidget(selectionBar);
    m_grid = new DocumentGrid;
    connect(m_grid, &DocumentGrid::cardTapped, this, [this](int index) {
        // The index comes from the cards on show, so it is checked against the current contents
        // before use.
        if (m_cubit && index < m_cubit->state().contents.size())
            m_cubit->toggleContentSelection(m_cubit->state().contents.at(index));
    });
    // The callbacks hold a guarded pointer, which turns null when the cubit is deleted, so a pull
    // after that does nothing.
    QPointer<EditAvatarResourceCubit> holder = m_cubit;
    m_refresh = new PullToRefreshWidget(m_grid, {.onRefresh = [holder]() -> QCoro::Task<> {
                                                     if (holder)
                                                         co_await holder->refreshContents();
                                                 },
                                                 .onLoading = [holder]() -> QCoro::Task<> {
                                                     if (holder)
                                                         co_await holder->loadMoreContents();
                                                 },
                                                 .enablePullUp = true});
    gridColumn->addWidget(m_refresh, 1);
    m_side->addWidget(m_gridPage);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(folderSide);
    body->addWidget(documentSide, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addLayout(body, 1);

    // Connected only now, because render() uses nearly every widget built above and the seeding
    // below may already trigger it.
    connect(m_cubit, &StateHolder::changed, this, &EditAvatarResourceView::render);
    // The bound count shows at once, before anything is loaded.
    if (!documentIds.isEmpty())
        m_cubit->setInitialSelectedDocumentIds(documentIds);
    // Needed even after seeding is skipped: without initial ids nothing has been emitted yet, and
    // the panes would be unset.
    render();
    if (load)
        m_cubit->initializeData();
}

// Runs before QWidget deletes its children, so the cubit is closed while it still exists.
EditAvatarResourceView::~EditAvatarResourceView()
{
    if (m_cubit)
        m_cubit->close();
}

// Gives the text of the failure or message pane, and an empty string while the spinner or the grid
// is up.
QString EditAvatarResourceView::stateText() const
{
    if (m_side->currentWidget() == m_failure)
        return m_failure->message();
    if (m_side->currentWidget() != m_message)
        return QString();
    return m_messageTitle->text();
}

// Sets every part from the state, so it can run at any time and in any order of changes. The order
// of the branches matters: loaded documents win over both loading and error, so a refresh, or a
// further page that fails, keeps the cards on screen. The spinner and the failure pane appear only
// when there is nothing to show.
void EditAvatarResourceView::render()
{
    if (!m_cubit)
        return;
    const EditAvatarResourceState &s = m_cubit->state();
    const int count = int(s.selectedContents.size());
    m_done->setText(doneText(count));
    m_done->setAccessibleName(doneText(count));
    // The label grows with the count, so the bar is asked to lay the button out again.
    m_done->updateGeometry();

    m_folders->setFolders(s.folders, s.selectedFolder ? s.selectedFolder->id : QString());
    m_folderScroll->setVisible(!s.folders.isEmpty());
    // Held back while loading, so that the first load does not briefly claim there are no folders.
    m_noFolderView->setVisible(s.folders.isEmpty() && !s.isLoading);
    if (!s.contents.isEmpty()) {
        m_side->setCurrentWidget(m_gridPage);
        m_selection->setText(QStringLiteral("已选择 ") + QString::number(count) + QStringLiteral(" 个项目"));
        m_grid->setDocuments(s.contents, s.selectedContents);
    } else if (s.isLoading) {
        m_side->setCurrentWidget(m_spinner);
    } else if (s.hasError) {
        m_failure->setMessage(s.error.value_or(QStringLiteral("加载资源失败")));
        m_side->setCurrentWidget(m_failure);
    } else {
        m_messageIcon->setGlyph(EditorGlyph::folderOpen, pickerRgba(palette::editorHint));
        m_messageTitle->setText(QStringLiteral("暂无内容"));
        m_messageDetail->setText(QStringLiteral("该文件夹下暂无资源"));
        m_side->setCurrentWidget(m_message);
    }
    // Pulling up is offered only while the last page left the list open.
    m_refresh->setEnablePullUp(s.hasMore);
}

// Gives the chosen ids, or no value when the page closes without a choice.
QCoro::Task<std::optional<QStringList>> pickDocuments(QStringList documentIds)
{
    auto *view = new EditAvatarResourceView(documentIds);
    // Shared by the handler and this coroutine, so the answer can be read after the page has
    // closed without touching the view. It stays empty if `finished` is never emitted.
    auto chosen = std::make_shared<std::optional<QStringList>>();
    QObject::connect(view, &EditAvatarResourceView::finished, view, [view, chosen](std::optional<QStringList> ids) {
        *chosen = ids;
        PageDialog::pop(view, ids.has_value());
    });
    QWidget *root = PlatformUtils::rootWidget();
    const QSize size = root ? root->size() : QSize(720, 640);
    // The page is at most 720 by 640 and shrinks with the window: a root of 1000 by 500 gives 720
    // by 500.
    co_await PlatformUtils::showPage(view, std::min(size.width(), 720), std::min(size.height(), 640));
    co_return std::optional<QStringList>(*chosen);
}

}  // namespace app::edit_avatar
