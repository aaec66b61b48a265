/*
 * Builds a chat input: a strip of attachment chips, a growing text field, a row of toggles and
 * buttons, and a menu for adding files. The text, toggles and uploads live in two cubits: clicks
 * and typing call into them, and their change signals come back through applyInput() and
 * applyUploads(), which set the widgets from the current state. Sending, stopping and attaching
 * leave through callbacks in the arguments. Enter and the send button both go through send(),
 * which checks the state again. Either cubit may be null; the bar then shows a default input state
 * or no chips.
 */
#include "app/ui/kit/desktop_input_bar.h"
#include "app/ui/kit/wrapped_text.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/background.h"
#include "app/core/utils/text_controller.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/knowledge/resource_select_page.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/scrolled_focus.h"
#include "app/ui/kit/tab_order.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace app {

using ui::AppFonts;
using ui::KitIcons;
namespace palette = ui::palette;

namespace inputbar {

constexpr int kChipWidth = 104;
constexpr int kChipHeight = 74;
constexpr int kMenuWidth = 128;
// Distances from the bar's right and bottom edges, used for the menu's place only when there is no
// button to hang it from.
constexpr int kMenuRight = 160;
constexpr int kMenuBottom = 40;
constexpr int kMenuItemHeight = 36;
constexpr int kMenuGap = 6;  // between the menu and the attach button
constexpr int kMaxLines = 4;
constexpr QRgb kChipBorder = 0xFFE5E7EB;
constexpr QRgb kToggleFill = 0x1A0068FD;  // the accent at 10 %
constexpr QRgb kVeil = 0x80000000;
constexpr qreal kCardMarkRadius = 13;  // the disc behind a file card's progress or retry

QString thinkingLabel() { return QStringLiteral("深度思考"); }
QString networkLabel() { return QStringLiteral("联网搜索"); }
QString agentLabel() { return QStringLiteral("Trundlex"); }

struct MenuItemLook {
    QString label;
    QString icon;
    QString objectName;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a menu item is added. Without a case of its own, an item would get an empty label, icon and
// object name.
MenuItemLook menuItemLook(DesktopInputBar::MenuItemType item)
{
    switch (item) {
    case DesktopInputBar::MenuItemType::avatarResource:
        return {QStringLiteral("分身资源"), QStringLiteral("assets/images/desktop/chat/input_bar_attach_avatar.png"),
                QStringLiteral("menuAvatarResource")};
    case DesktopInputBar::MenuItemType::recentFiles:
        return {QStringLiteral("最近文件"), QStringLiteral("assets/images/desktop/chat/input_bar_attach_recent.png"),
                QStringLiteral("menuRecentFiles")};
    case DesktopInputBar::MenuItemType::uploadFile:
        return {QStringLiteral("上传文件"), QStringLiteral("assets/images/desktop/chat/input_bar_attach_file.png"),
                QStringLiteral("menuUploadFile")};
    }
    return {};
}

}  // namespace inputbar

using namespace inputbar;

// The text field: grows from one to four lines, then scrolls; remembers whether an
// input method is composing, so that its Enter is never taken for a send.
class InputTextEdit : public QPlainTextEdit {
public:
    explicit InputTextEdit(QWidget *parent) : QPlainTextEdit(parent)
    {
        setObjectName(QStringLiteral("inputField"));
        setFrameShape(QFrame::NoFrame);
        setFont(AppFonts::font(14));
        setPlaceholderText(DesktopInputBar::hintText());
        setAccessibleName(DesktopInputBar::hintText());
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setTabChangesFocus(true);
        document()->setDocumentMargin(2);
        QPalette p = palette();
        p.setColor(QPalette::Base, QColor(palette::white));
        p.setColor(QPalette::Text, QColor(palette::onSurface));
        p.setColor(QPalette::PlaceholderText, QColor(palette::symbolGrey));
        setPalette(p);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Tied to the layout's size and not to edits, because wrapping alone can change the number
        // of lines.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitHeight(); });
        fitHeight();
    }

    bool isComposing() const { return m_composing; }

    // QPlainTextEdit's layout measures its document in text lines, not pixels, so the value can be
    // clamped to 1 to 4 directly. The height is lines times line spacing, plus the 2 pixel margin
    // twice, plus 2 more: at a spacing of 20, one line gives 26 and four or more give 86.
    void fitHeight()
    {
        const int lines = std::clamp(int(document()->documentLayout()->documentSize().height()), 1, kMaxLines);
        const int height = lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2;
        // setFixedHeight() also sets the maximum height, so this compares with the last height set
        // and leaves the widget alone when the line count has not changed.
        if (height != maximumHeight())
            setFixedHeight(height);
    }

protected:
    void inputMethodEvent(QInputMethodEvent *event) override
    {
        // An event that ends a composition carries no preedit text, which clears the flag. It is
        // set ahead of the base call, so whatever that call triggers already sees the new value.
        m_composing = !event->preeditString().isEmpty();
        QPlainTextEdit::inputMethodEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        // Losing focus ends a composition in every input method we know.
        m_composing = false;
        QPlainTextEdit::focusOutEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fitHeight();
    }

private:
    bool m_composing = false;
};

// A picture button; the picture may be replaced by a painter of its own.
class InputIconButton : public QAbstractButton {
public:
    InputIconButton(QString objectName, QString accessible, QString icon, int size, QWidget *parent)
        : QAbstractButton(parent), m_icon(std::move(icon)), m_size(size)
    {
        setObjectName(objectName);
        setAccessibleName(accessible);
        setToolTip(accessible);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(size, size);
        // Focus by Tab only: clicking a button leaves the keyboard in the text field, so typing
        // can go on.
        setFocusPolicy(Qt::TabFocus);
    }

    void setTint(std::optional<QColor> tint)
    {
        m_tint = tint;
        update();
    }
    void setDimmed(bool dimmed)
    {
        m_dimmed = dimmed;
        update();
    }
    bool isDimmed() const { return m_dimmed; }
    // When set, it draws in place of the picture, the hover fill and the dimming; the focus ring
    // is still drawn over it. Assigning it asks for no repaint, so set it before the button is
    // shown or call update().
    std::function<void(QPainter &, const QRectF &)> painter;

protected:
    // The look depends on underMouse() at paint time, so entering and leaving have to ask for a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        if (underMouse() && !painter && !m_dimmed) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(palette::searchFill));
            p.drawRoundedRect(box, 6, 6);
        }
        if (painter) {
            painter(p, box);
        } else {
            p.save();
            if (m_dimmed)
                p.setOpacity(0.4);
            // Buttons below 32 pixels keep 4 free around the picture: a 28 pixel button draws it
            // at 20, a 32 pixel one from edge to edge.
            const qreal inset = m_size >= 32 ? 0 : 4;
            KitIcons::paint(p, box.adjusted(inset, inset, -inset, -inset), m_icon, m_tint);
            p.restore();
        }
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, box, std::min(8.0, box.height() / 2));
    }

private:
    QString m_icon;
    int m_size;
    std::optional<QColor> m_tint;
    bool m_dimmed = false;
};

// A feature toggle: a rounded pill with its icon and label.
class InputTogglePill : public QAbstractButton {
public:
    InputTogglePill(QString objectName, QString icon, QString label, QWidget *parent)
        : QAbstractButton(parent), m_icon(std::move(icon))
    {
        setObjectName(objectName);
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::font(13));
        setFocusPolicy(Qt::TabFocus);
        // A narrow bar (the phone's) shortens the label rather than widening the window.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The 12 on the right is 2 more than the kTextRight used in painting, which leaves a little
    // room against rounding: a label 52 wide asks for 94 and gets 94 - 30 - 10 = 54 to draw in.
    QSize sizeHint() const override { return {kTextLeft + fontMetrics().horizontalAdvance(text()) + 12, 28}; }
    QSize minimumSizeHint() const override
    {
        return {kTextLeft + fontMetrics().horizontalAdvance(QStringLiteral("…")) + kTextRight, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QColor ink = on ? QColor(palette::primary) : QColor(palette::textGrey);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(on ? QColor(palette::primary) : QColor(palette::barBorder), 1));
        p.setBrush(on ? QColor::fromRgba(kToggleFill) : (underMouse() ? QColor(palette::barBackground) : Qt::transparent));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        KitIcons::paint(p, QRectF(10, (height() - 16) / 2.0, 16, 16), m_icon, ink);
        p.setPen(ink);
        p.setFont(font());
        const int room = width() - kTextLeft - kTextRight;
        p.drawText(QRectF(kTextLeft, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, room));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), height() / 2.0);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    static constexpr int kTextLeft = 10 + 16 + 4;
    static constexpr int kTextRight = 10;
    QString m_icon;
};

// One upload: a picture or a file card, a veil with the progress ring or the retry
// symbol, and the remove button in the corner.
class AttachmentChip : public QWidget {
public:
    AttachmentChip(std::function<void(QString)> onRetry, std::function<void(QString)> onRemove, QWidget *parent)
        : QWidget(parent), m_onRetry(std::move(onRetry))
    {
        setObjectName(QStringLiteral("attachmentChip"));
        setFixedSize(kChipWidth, kChipHeight);
        // No icon is named because the painter below draws the whole button: a disc and a cross
        // whose arms reach 22 % of the disc's width from its centre, about 3.5 pixels on the 16
        // pixel disc.
        m_remove = new InputIconButton(QStringLiteral("removeChip"), QStringLiteral("移除"), QString(), 18, this);
        m_remove->painter = [](QPainter &p, const QRectF &box) {
            const QRectF dot = box.adjusted(1, 1, -1, -1);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(palette::error));
            p.drawEllipse(dot);
            p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = dot.center();
            const qreal r = dot.width() * 0.22;
            p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        };
        m_remove->move(kChipWidth - 18 - 2, 2);
        // The id is read at the click and not captured here, since the chip has no task until
        // setTask() is called.
        connect(m_remove, &QAbstractButton::clicked, this, [this, onRemove = std::move(onRemove)] {
            onRemove(m_task.id);
        });
    }

    const UploadTask &task() const { return m_task; }
    bool showsPreview() const { return !m_preview.isNull(); }

    // Takes a new snapshot of the task, also at each progress step. The picture is loaded again
    // only when the id, path or uploaded address differs: progress going from 0.3 to 0.4 just
    // repaints, while a newly arrived address starts another load.
    void setTask(const UploadTask &task)
    {
        const bool sameFile = task.id == m_task.id && task.filePath == m_task.filePath
            && task.fileInfo.value_or(UploadFileInfo{}).fileUrl == m_task.fileInfo.value_or(UploadFileInfo{}).fileUrl;
        m_task = task;
        setAccessibleName(task.fileName);
        setCursor(task.status == UploadStatus::failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setToolTip(task.status == UploadStatus::failed ? task.errorMessage.value_or(QString()) : task.fileName);
        // m_previewAsked covers the first call: a task with an empty id, path and address equals
        // the chip's blank starting task and would otherwise be skipped.
        if (!sameFile || !m_previewAsked)
            loadPreview();
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Retry needs the left button released inside the chip, so a press dragged off it does
        // nothing. The remove button is a child widget and takes its own clicks.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && m_task.status == UploadStatus::failed && m_onRetry)
            m_onRetry(m_task.id);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        p.fillPath(clip, QColor(palette::placeholderFill));
        p.save();
        p.setClipPath(clip);
        if (!m_preview.isNull()) {
            // The picture is scaled to cover the box and centred, and the clip cuts the overflow:
            // 200 by 100 on the 103 by 73 box becomes 146 by 73 and loses 21.5 at each side.
            const QSizeF scaled = QSizeF(m_preview.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
            p.drawImage(target, m_preview);
        } else {
            paintFileCard(p, box);
        }
        const bool busy = m_task.status == UploadStatus::uploading || m_task.status == UploadStatus::waiting;
        const bool failed = m_task.status == UploadStatus::failed;
        // A picture is veiled whole; a file card keeps its name readable and shows the
        // progress or the retry symbol in its symbol's place.
        const bool card = m_preview.isNull();
        // On a card the symbol is centred at y 18.5, so the disc of radius 13 ends at 31.5, above
        // the name that starts at 34.5. The ring's radius of 10 with its 3 pixel pen reaches 11.5
        // and stays on the disc.
        const QPointF mark = card ? fileSymbolRect(box).center() : box.center();
        if ((busy || failed) && !card)
            p.fillRect(box, QColor::fromRgba(kVeil));
        // The clip ends here because the border below runs along the clip path itself and would
        // lose the outer half of its line.
        p.restore();
        if ((busy || failed) && card) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kVeil));
            p.drawEllipse(mark, kCardMarkRadius, kCardMarkRadius);
        }
        const qreal ring = card ? kCardMarkRadius - 3 : 13;
        if (busy)
            paintRing(p, mark, ring, std::clamp(m_task.progress, 0.0, 1.0));
        if (failed) {
            const qreal side = card ? 18 : 24;
            KitIcons::paint(p, QRectF(mark - QPointF(side / 2, side / 2), QSizeF(side, side)), QStringLiteral("refresh"),
                            QColor(Qt::white));
        }
        p.setPen(QPen(failed ? QColor(palette::error) : QColor::fromRgba(kChipBorder), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }

private:
    static QRectF fileSymbolRect(const QRectF &box) { return QRectF(box.center().x() - 10, box.top() + 8, 20, 20); }

    void paintFileCard(QPainter &p, const QRectF &box) const
    {
        if (m_task.status != UploadStatus::uploading && m_task.status != UploadStatus::waiting
            && m_task.status != UploadStatus::failed)
            KitIcons::paint(p, fileSymbolRect(box), QStringLiteral("assets/images/desktop/chat/input_file_card.png"));
        const QFont font = AppFonts::font(11);
        p.setFont(font);
        p.setPen(QColor(palette::onSurface));
        const int width = int(box.width()) - 12;
        const QStringList lines = ui::wrapLines(m_task.fileName, font, width, 2);
        const int lineHeight = QFontMetrics(font).lineSpacing();
        qreal y = box.top() + 34;
        for (const QString &line : lines) {
            p.drawText(QRectF(box.left() + 6, y, width, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }

    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 starts
    // at the top and the minus sign runs clockwise, so 0.25 spans -1440, a quarter turn. The
    // caller clamps the fraction to 0..1, which keeps the arc within one turn.
    static void paintRing(QPainter &p, QPointF center, qreal radius, double fraction)
    {
        const QRectF ring(center - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 77), 3));
        p.drawEllipse(ring);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
    }

    // Drops the old picture at once, so the file card shows while a new one loads. The local file
    // is tried first, and the uploaded address only if that gives no picture. A name without a
    // picture extension stops before anything is read. The hasPreview property is kept in step
    // with the picture.
    void loadPreview()
    {
        m_previewAsked = true;
        m_preview = QImage();
        setProperty("hasPreview", false);
        // Each load gets its own number, even one that ends early below. A result carrying an
        // older number belongs to a load that has been replaced, and is dropped.
        ++m_previewRun;
        if (!DesktopInputBar::isImageFileName(m_task.fileName))
            return;
        const QString path = m_task.filePath;
        const QString url = m_task.fileInfo ? m_task.fileInfo->fileUrl : QString();
        // Asked for in device pixels, so the picture stays sharp on a scaled screen: 104 by 74 at
        // a ratio of 1.5 is 156 by 111.
        const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
        const quint64 run = m_previewRun;
        // Reading a local file is blocking work: it runs on the pool.
        auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
        // Connected before the watcher gets its future, so that a fast read cannot finish
        // unnoticed. The watcher is a child of the chip, so a chip deleted early takes the pending
        // handler with it.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url, pixels, run] {
            watcher->deleteLater();
            if (run != m_previewRun)
                return;
            const std::optional<QImage> local = watcher->result();
            if (local && !local->isNull()) {
                m_preview = *local;
                setProperty("hasPreview", true);
                update();
                return;
            }
            if (url.isEmpty())
                return;
            ui::ImageLoader::instance().load(url, pixels, ui::ImageFit::cover, this, [this, run](const QImage &image) {
                if (run != m_previewRun)
                    return;
                m_preview = image;
                setProperty("hasPreview", !image.isNull());
                update();
            });
        });
        // The task works on copies of the path and size and does not touch the chip, because it
        // runs on another thread.
        watcher->setFuture(runInBackground([path, pixels]() -> std::optional<QImage> {
            // A picture that cannot be read shows the file card.
            return ui::ImageLoader::readLocal(path, pixels, ui::ImageFit::cover);
        }));
    }

    UploadTask m_task;
    QImage m_preview;
    bool m_previewAsked = false;
    quint64 m_previewRun = 0;
    std::function<void(QString)> m_onRetry;
    InputIconButton *m_remove = nullptr;
};

// While the attach menu is open: a clear layer over the bar, shown while the menu is; presses
// go through it to the bar, the menu closing first.
class AttachMenuLayer : public QWidget {
public:
    AttachMenuLayer(std::function<void(DesktopInputBar::MenuItemType)> choose, QWidget *parent)
        : QWidget(parent), m_choose(std::move(choose))
    {
        setObjectName(QStringLiteral("attachMenuLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The menu rises above the bar, so it lives in the window, not in the bar.
        m_panel = new QWidget(parent->window());
        m_panel->setObjectName(QStringLiteral("attachMenu"));
        m_panel->setAttribute(Qt::WA_StyledBackground, true);
        m_panel->setStyleSheet(QStringLiteral("#attachMenu{background:#FFFFFF;border:1px solid #E8E8E8;border-radius:8px;}"));
        m_column = new QVBoxLayout(m_panel);
        m_column->setContentsMargins(4, 4, 4, 4);
        m_column->setSpacing(0);
        // While open it holds the keyboard as a menu: its rows by Tab or the arrows, Esc (the
        // phone's back) closes it and the keyboard goes back where it was.
        ui::keepFocusWithin(m_panel, [this] { close(); });
        ui::walkWithArrows(m_panel);
        // A press beside it goes on to what it hit, the menu gone first.
        ui::closeOnPressOutside(m_panel, [this] { close(); });
        m_panel->hide();
        hide();
    }
    ~AttachMenuLayer() override
    {
        // The panel is the window's child, not this layer's, so it has to be deleted by hand. If
        // the window went first, the QPointer is already null and the delete does nothing.
        delete m_panel;
    }

    // Closing only hides; the rows stay until the next open(). When an item is chosen its row is
    // still handling the click at this point, so deleting rows here would destroy the button
    // during its own signal.
    void close()
    {
        hide();
        if (m_panel)
            m_panel->hide();
    }

    QList<DesktopInputBar::MenuItemType> items() const { return m_items; }

    // Builds the rows anew for the given items, then shows and places the menu. Placing comes last
    // because the position is worked out from the panel's fixed size.
    void open(const QList<DesktopInputBar::MenuItemType> &items)
    {
        m_items = items;
        // The bar may have moved into another window since it was made.
        if (QWidget *window = parentWidget()->window(); m_panel->parentWidget() != window)
            m_panel->setParent(window);
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here.
        while (QLayoutItem *old = m_column->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        for (const DesktopInputBar::MenuItemType item : items) {
            const MenuItemLook look = menuItemLook(item);
            auto *row = new InputIconButton(look.objectName, look.label, look.icon, kMenuItemHeight, m_panel);
            row->setFixedSize(kMenuWidth - 8, kMenuItemHeight);
            const QString label = look.label;
            const QString icon = look.icon;
            // The painter is stored in the very row it points to, so the captured pointer is valid
            // for as long as the painter exists.
            row->painter = [row, label, icon](QPainter &p, const QRectF &box) {
                if (row->underMouse()) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor(palette::barBackground));
                    p.drawRoundedRect(box, 6, 6);
                }
                KitIcons::paint(p, QRectF(10, (box.height() - 18) / 2, 18, 18), icon);
                p.setPen(QColor(palette::onSurface));
                p.setFont(AppFonts::font(14));
                p.drawText(box.adjusted(36, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
            };
            connect(row, &QAbstractButton::clicked, this, [this, item] { m_choose(item); });
            m_column->addWidget(row);
        }
        // Both 4 pixel margins and 36 for each row: two items give 80, three give 116.
        m_panel->setFixedSize(kMenuWidth, 8 + kMenuItemHeight * int(items.size()));
        show();
        raise();
        // setParent() hides a widget it moves, so the panel needs its own show() here; raise()
        // puts it above its siblings in the window.
        m_panel->show();
        m_panel->raise();
        place();
    }

    // The button the menu opens from (followed as the bar lays it out; a press on it only
    // closes the menu); without one the menu keeps a fixed place.
    void setAnchor(QWidget *button)
    {
        anchor = button;
        button->installEventFilter(this);
        ui::closeOnPressOutside(m_panel, [this] { close(); }, button);
    }

    // Stretches the layer over the bar and moves the panel. The position is worked out in the
    // bar's coordinates and turned into the window's at the end, because the panel is the window's
    // child.
    void place()
    {
        QWidget *bar = parentWidget();
        if (!bar || !m_panel)
            return;
        setGeometry(bar->rect());
        QPoint inBar(bar->width() - kMenuRight - m_panel->width(), bar->height() - kMenuBottom - m_panel->height());
        if (anchor && !anchor->isHidden()) {
            // Right-aligned with the button, just above it.
            const QRect button(anchor->mapTo(bar, QPoint(0, 0)), anchor->size());
            // QRect::right() is the last pixel inside, hence the plus one. A 28 pixel button at
            // (300, 100) with a two-row menu, 128 by 80, puts the panel at (200, 14). A negative y
            // is normal: the menu then rises above the bar.
            inBar = QPoint(button.right() + 1 - m_panel->width(), button.top() - kMenuGap - m_panel->height());
        }
        m_panel->move(m_panel->parentWidget() ? bar->mapTo(m_panel->parentWidget(), inBar) : inBar);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // The toolbar shifts the button when its neighbours appear or go, so an open menu has to
        // follow it.
        if (watched == anchor && !isHidden() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> anchor;
    std::function<void(DesktopInputBar::MenuItemType)> m_choose;
    QPointer<QWidget> m_panel;
    QVBoxLayout *m_column = nullptr;
    QList<DesktopInputBar::MenuItemType> m_items;
};

QString DesktopInputBar::disclaimerText()
{
    return QStringLiteral(
        "所有内容均由数字分身智能模型生成，其生成内容的准确性和完整性无法保证，不能完全代表我们的态度和观点");
}

QString DesktopInputBar::hintText() { return QStringLiteral("输入消息..."); }

// Goes by the text after the last dot, in any letter case: photo.final.JPG counts as jpg, while a
// name without a dot, or ending in one, is no picture. The file's content is not looked at.
bool DesktopInputBar::isImageFileName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    static const QStringList kinds = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    return kinds.contains(fileName.mid(dot + 1).toLower());
}

DesktopInputBar::DesktopInputBar(ChatInputCubit *input, ChatUploadCubit *upload, DesktopInputBarArgs args,
                                 QWidget *parent)
    : QWidget(parent), m_input(input), m_upload(upload), m_args(std::move(args))
{
    setObjectName(QStringLiteral("desktopInputBar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("inputBox"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_box->setStyleSheet(QStringLiteral("#inputBox{background:#FFFFFF;border:1px solid #E8E8E8;border-radius:16px;}"));
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(0);

    m_chipsArea = new QScrollArea(m_box);
    m_chipsArea->setObjectName(QStringLiteral("attachmentChips"));
    m_chipsArea->setFrameShape(QFrame::NoFrame);
    m_chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsArea->setWidgetResizable(true);
    m_chipsArea->setFixedHeight(kChipHeight + 8);
    // The strip only passes the keyboard on to its chips, which it brings into view.
    m_chipsArea->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(m_chipsArea);
    QPalette white = m_chipsArea->palette();
    white.setColor(QPalette::Window, QColor(palette::white));
    m_chipsArea->setPalette(white);
    m_chipsArea->viewport()->setPalette(white);
    m_chipsArea->viewport()->setAutoFillBackground(true);
    // Made without a parent, because setWidget() below takes ownership of it.
    m_chipsRow = new QWidget;
    m_chipsRow->setPalette(white);
    m_chipsRow->setAutoFillBackground(true);
    m_chipsLayout = new QHBoxLayout(m_chipsRow);
    m_chipsLayout->setContentsMargins(0, 0, 0, 8);
    m_chipsLayout->setSpacing(8);
    // The stretch pushes the chips to the left and has to stay last; applyUploads() inserts in
    // front of it.
    m_chipsLayout->addStretch(1);
    m_chipsArea->setWidget(m_chipsRow);
    m_chipsArea->hide();
    column->addWidget(m_chipsArea);

    m_field = new InputTextEdit(m_box);
    m_field->installEventFilter(this);
    // A message list scrolled by the conversation itself gives the keyboard back here.
    ui::markPageField(m_field);
    column->addWidget(m_field);
    column->addSpacing(4);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(8);
    m_thinking = new InputTogglePill(QStringLiteral("toggleThinking"), QStringLiteral("assets/images/chat/input_think_icon.png"),
                                     thinkingLabel(), m_box);
    m_network = new InputTogglePill(QStringLiteral("toggleNetwork"), QStringLiteral("assets/images/chat/input_net_icon.png"),
                                    networkLabel(), m_box);
    m_agent = new InputTogglePill(QStringLiteral("toggleAgent"), QStringLiteral("assets/images/chat/input_trundlex_icon.png"),
                                  agentLabel(), m_box);
    toolbar->addWidget(m_thinking);
    toolbar->addWidget(m_network);
    toolbar->addWidget(m_agent);
    toolbar->addStretch(1);
    m_attach = new InputIconButton(QStringLiteral("attachButton"), QStringLiteral("添加附件"),
                                   QStringLiteral("assets/images/desktop/chat/input_attach.png"), 28, m_box);
    m_voice = new InputIconButton(QStringLiteral("voiceButton"), QStringLiteral("语音输入"),
                                  QStringLiteral("assets/images/desktop/chat/input_voice.png"), 28, m_box);
    m_send = new InputIconButton(QStringLiteral("sendButton"), QStringLiteral("发送"),
                                 QStringLiteral("assets/images/desktop/chat/input_send.png"), 32, m_box);
    m_stop = new InputIconButton(QStringLiteral("stopButton"), QStringLiteral("停止"), QString(), 32, m_box);
    m_stop->painter = [](QPainter &p, const QRectF &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(palette::error));
        p.drawRoundedRect(box, 8, 8);
        p.setBrush(Qt::white);
        const qreal side = box.width() * 0.34;
        p.drawRoundedRect(QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 2, 2);
    };
    toolbar->addWidget(m_attach);
    toolbar->addWidget(m_voice);
    toolbar->addWidget(m_send);
    toolbar->addWidget(m_stop);
    column->addLayout(toolbar);
    outer->addWidget(m_box);
    ui::pressesReachField(m_box, m_field);

    m_disclaimer = new QLabel(disclaimerText(), this);
    m_disclaimer->setObjectName(QStringLiteral("disclaimer"));
    m_disclaimer->setWordWrap(true);
    m_disclaimer->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_disclaimer->setFont(AppFonts::font(11));
    QPalette grey = m_disclaimer->palette();
    grey.setColor(QPalette::WindowText, QColor(palette::symbolGrey));
    m_disclaimer->setPalette(grey);
    outer->addWidget(m_disclaimer);

    // The layer is not in the layout: it lies over the bar and sets its own geometry when opened.
    // It has to exist before applyInput() runs below, which asks whether the menu is open.
    m_menu = new AttachMenuLayer([this](MenuItemType item) { chooseMenuItem(item); }, this);
    m_menu->setAnchor(m_attach);

    // The three toggles listen to clicked, which setChecked() does not raise, so applyInput() can
    // set a pill without toggling the state again. A click also flips the pill by itself; the next
    // applyInput() sets it to the state's value.
    connect(m_thinking, &QAbstractButton::clicked, this, [this] {
        if (m_input)
            m_input->toggleThinking();
    });
    connect(m_network, &QAbstractButton::clicked, this, [this] {
        if (m_input)
            m_input->toggleNetwork();
    });
    connect(m_agent, &QAbstractButton::clicked, this, [this] {
        if (m_input)
            m_input->toggleAgent();
    });
    connect(m_attach, &QAbstractButton::clicked, this, [this] { setAttachMenuOpen(!isAttachMenuOpen()); });
    connect(m_voice, &QAbstractButton::clicked, this, [this] {
        if (m_input)
            m_input->toggleDesktopVoiceRecording();
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_args.onStop)
            m_args.onStop();
    });

    if (m_input) {
        TextController *text = m_input->textController();
        // Filled before the connections below exist, so the starting text is not written back as
        // if it had been typed.
        m_field->setPlainText(text->text());
        m_field->moveCursor(QTextCursor::End);
        // Text set elsewhere is copied into the field. Text typed here comes back equal and stops
        // at the first test; without it setPlainText() would send the cursor to the end and drop
        // the undo history while the user types.
        connect(text, &TextController::textChanged, this, [this](const QString &value) {
            if (value == m_field->toPlainText())
                return;
            m_applyingText = true;
            m_field->setPlainText(value);
            m_field->moveCursor(QTextCursor::End);
            m_applyingText = false;
        });
        // The other direction: typing goes to the controller. setPlainText() above raises
        // textChanged as well, and m_applyingText keeps that from being written back.
        connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_applyingText && m_input)
                m_input->textController()->setText(m_field->toPlainText());
        });
        connect(m_input, &StateHolder::changed, this, &DesktopInputBar::applyInput);
    }
    if (m_upload)
        connect(m_upload, &StateHolder::changed, this, &DesktopInputBar::applyUploads);
    // No change signal has come yet, so the starting state is applied by hand, after the widgets
    // and the menu have been made.
    applyInput();
    applyUploads();
    applyStreaming();
}

DesktopInputBar::~DesktopInputBar() = default;

// Works from one copy of the state and runs again for each change, so it sets controls outright
// and does not rely on what they showed before.
void DesktopInputBar::applyInput()
{
    const ChatInputState s = m_input ? m_input->state() : ChatInputState{};
    m_thinking->setVisible(s.showThinkingToggle);
    m_thinking->setChecked(s.isThinking);
    m_network->setVisible(s.showNetworkToggle);
    m_network->setChecked(s.isNetworkEnabled);
    m_agent->setVisible(s.showAgentToggle);
    m_agent->setChecked(s.isAgentEnabled);
    // The button needs the state's leave and a callback as well: without onAttach it stays hidden
    // whatever the state says.
    m_attach->setVisible(s.showAttachButton && bool(m_args.onAttach));
    m_voice->setVisible(s.showVoiceButton && s.showDesktopVoiceButton);
    m_voice->setTint(s.isDesktopVoiceRecording ? std::optional<QColor>(QColor(palette::primary)) : std::nullopt);
    const QString voiceName = s.isDesktopVoiceRecording ? QStringLiteral("结束语音输入") : QStringLiteral("语音输入");
    m_voice->setAccessibleName(voiceName);
    m_voice->setToolTip(voiceName);
    m_field->setEnabled(!s.isDesktopVoiceRecording);
    applySendBlock();
    // isVisible() is also false while the bar itself is hidden. The panel lives in the window and
    // would not disappear with the bar, so closing it then is right too.
    if (!m_attach->isVisible() && isAttachMenuOpen())
        setAttachMenuOpen(false);
}

// Collects the chips, takes them out of the layout, puts them back in task order with new ones
// where needed, and drops the rest. When tasks A, B become B, C, chip B is reused, C is made and A
// goes. Task ids have to be unique, as they are the key.
void DesktopInputBar::applyUploads()
{
    const QList<UploadTask> tasks = m_upload ? m_upload->state().tasks : QList<UploadTask>{};
    QList<AttachmentChip *> chips;
    for (int i = 0; i < m_chipsLayout->count(); ++i) {
        // The trailing stretch has no widget, so the cast gives null and the stretch stays in
        // place.
        if (auto *chip = dynamic_cast<AttachmentChip *>(m_chipsLayout->itemAt(i)->widget()))
            chips.append(chip);
    }
    // Chips are kept by task id so that a progress step repaints one chip, not the row.
    QHash<QString, AttachmentChip *> byId;
    for (AttachmentChip *chip : chips)
        byId.insert(chip->task().id, chip);
    for (AttachmentChip *chip : chips)
        m_chipsLayout->removeWidget(chip);
    int index = 0;
    for (const UploadTask &task : tasks) {
        // take() removes the chip from the table, so after the loop the table holds the chips that
        // no task asked for.
        AttachmentChip *chip = byId.take(task.id);
        if (!chip) {
            chip = new AttachmentChip(
                [this](QString id) {
                    if (m_upload)
                        m_upload->retryUpload(id);
                },
                [this](QString id) {
                    if (m_upload)
                        m_upload->removeTask(id);
                },
                m_chipsRow);
        }
        chip->setTask(task);
        m_chipsLayout->insertWidget(index++, chip);
        chip->show();
    }
    // Deletion waits for the event loop because a removal can start from the chip's own button,
    // whose click may still be running. Hiding the chips keeps them from lingering on screen until
    // then.
    for (AttachmentChip *gone : std::as_const(byId))
        gone->deleteLater();
    for (AttachmentChip *gone : std::as_const(byId))
        gone->hide();
    m_chipsArea->setVisible(!tasks.isEmpty());
    applySendBlock();
}

// Without an upload cubit nothing blocks sending. The app:: prefix is needed because this method
// hides the free function of the same name.
std::optional<QString> DesktopInputBar::sendBlockedReason() const
{
    return m_upload ? app::sendBlockedReason(m_upload->state()) : std::nullopt;
}

void DesktopInputBar::applySendBlock()
{
    const std::optional<QString> blocked = sendBlockedReason();
    const bool canSend = m_input && m_input->state().canSend;
    // While attachments are not all uploaded nothing can be sent; the field says why.
    m_send->setEnabled(!blocked);
    // There are two kinds of off: a blocking upload disables the button, while a state that cannot
    // send only dims it, and a click then ends in send() without effect.
    m_send->setDimmed(!canSend || blocked);
    m_field->setToolTip(blocked.value_or(QString()));
}

// When neither the field nor the voice button is shown and enabled, the focus stays where it is.
void DesktopInputBar::focusField()
{
    if (m_field->isVisible() && m_field->isEnabled())
        m_field->setFocus(Qt::OtherFocusReason);
    else if (m_voice->isVisible() && m_voice->isEnabled())  // voice input has the field: its button ends it
        m_voice->setFocus(Qt::OtherFocusReason);
}

void DesktopInputBar::setStreaming(bool streaming)
{
    if (m_args.isStreaming == streaming)
        return;
    m_args.isStreaming = streaming;
    applyStreaming();
}

// Exactly one of the two buttons is set visible. The constructor calls this directly, because
// setStreaming() returns early for a value that is already set.
void DesktopInputBar::applyStreaming()
{
    m_send->setVisible(!m_args.isStreaming);
    m_stop->setVisible(m_args.isStreaming);
}

// The conditions are tested here because Enter reaches this method without passing the button, so
// a disabled button alone would not stop it. The field is not cleared here; that is left to the
// onSend side.
void DesktopInputBar::send()
{
    if (m_input && m_input->state().canSend && !sendBlockedReason() && m_args.onSend)
        m_args.onSend();
}

bool DesktopInputBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A held key's repeats and Shift+Enter reach the field. During a composition the
        // Enter belongs to the input method: it neither sends nor breaks the line.
        if (enter && !key->isAutoRepeat() && !(key->modifiers() & Qt::ShiftModifier)) {
            // Either sign of a composition is enough: the field's own flag, or preedit text still
            // held by the layout of the cursor's line.
            const bool composing =
                m_field->isComposing() || !m_field->textCursor().block().layout()->preeditAreaText().isEmpty();
            if (!composing)
                send();
            // The key is taken even when send() does nothing, so Enter adds no line break when
            // nothing can be sent. Shift is the only modifier tested, so Ctrl+Enter acts like
            // plain Enter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The disclaimer on one line when it fits, else on two of even length, so a narrow
// window never leaves a lone character on a line of its own.
static QString balancedLines(const QString &text, const QFontMetrics &metrics, int width)
{
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    const int total = metrics.horizontalAdvance(text);
    // split is the index of the first line's last character and grows until that line is just over
    // half the total. With 50 characters of 11 pixels the total is 550 and half is 275: 25
    // characters still fit, so the loop stops at 26, giving lines of 286 and 264.
    int split = 1;
    while (split < text.size() - 1 && metrics.horizontalAdvance(text.left(split + 1)) <= total / 2)
        ++split;
    return text.left(split + 1) + u'\n' + text.mid(split + 1);
}

void DesktopInputBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Split anew from the full text and not from the label's, which may already hold a line break
    // made for another width.
    m_disclaimer->setText(balancedLines(disclaimerText(), m_disclaimer->fontMetrics(), width()));
    if (isAttachMenuOpen())
        m_menu->place();
}

// The layer's hidden flag is the record of the open state. isVisible() would not do, as it is also
// false whenever the bar or its window is not shown.
bool DesktopInputBar::isAttachMenuOpen() const { return !m_menu->isHidden(); }

// Asking for the state it already has does nothing, so an open menu does not have its rows
// rebuilt.
void DesktopInputBar::setAttachMenuOpen(bool open)
{
    if (open == isAttachMenuOpen())
        return;
    if (open)
        m_menu->open(attachMenuItems());
    else
        m_menu->close();
}

// Tells whether the bar's avatar code is among the avatars in the auth state. A missing piece
// counts as no: no code, no auth cubit, no list, or an entry without a code. A cubit given in the
// arguments goes before the one from the service locator.
bool DesktopInputBar::ownsAvatar() const
{
    if (!m_args.avatarCode)
        return false;
    AuthCubit *auth = m_args.auth;
    // Keeps the located cubit alive until the method ends, since auth is only a plain pointer to
    // it.
    std::shared_ptr<AuthCubit> shared;
    if (!auth && serviceLocator().isRegistered<AuthCubit>()) {
        shared = serviceLocator().find<AuthCubit>();
        auth = shared.get();
    }
    if (!auth || !auth->state().avatars)
        return false;
    for (const UserAvatarBriefResponse &avatar : *auth->state().avatars) {
        if (avatar.avatarCode && *avatar.avatarCode == *m_args.avatarCode)
            return true;
    }
    return false;
}

// Worked out at each opening, so avatars that have arrived since the last one are taken into
// account.
QList<DesktopInputBar::MenuItemType> DesktopInputBar::attachMenuItems() const
{
    QList<MenuItemType> items;
    if (ownsAvatar())
        items << MenuItemType::avatarResource;
    items << MenuItemType::recentFiles << MenuItemType::uploadFile;
    return items;
}

void DesktopInputBar::chooseMenuItem(MenuItemType item)
{
    // The menu closes first, so that it no longer holds the keyboard when the picker or the attach
    // callback takes over.
    setAttachMenuOpen(false);
    switch (item) {
    case MenuItemType::avatarResource:
        openResourcePicker(true);
        break;
    case MenuItemType::recentFiles:
        openResourcePicker(false);
        break;
    case MenuItemType::uploadFile:
        if (m_args.onAttach)
            m_args.onAttach();
        break;
    }
}

// Both ways of picking end in the same callback, which passes on the chosen resources one by one;
// an empty choice passes nothing. pickResources, when given, takes the place of the built-in page
// and gets the plain flag instead of a select type.
void DesktopInputBar::openResourcePicker(bool avatarResources)
{
    // The picker may answer after the bar is gone, so the callback holds a guarded pointer and
    // tests it first.
    QPointer<DesktopInputBar> self(this);
    auto done = [self](QList<ResourceSelection> chosen) {
        if (!self || !self->m_args.onResourceSelected)
            return;
        for (const ResourceSelection &one : chosen)
            self->m_args.onResourceSelected(one);
    };
    if (m_args.pickResources) {
        m_args.pickResources(avatarResources, done);
        return;
    }
    if (avatarResources)
        ResourceSelectPage::show(done, ResourceSelectType::avatarResource, m_args.avatarCode);
    else
        ResourceSelectPage::show(done, ResourceSelectType::recentFile);
}

}  // namespace app
