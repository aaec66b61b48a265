/*
 * Supplies the widgets the account views are built from, and the yes-or-no question they ask. The
 * widgets paint themselves from stored fields, so a setter changes the field and then has the
 * widget painted again. Buttons and rows each settle for themselves which presses they accept, and
 * turn mouse and keyboard input into a clicked signal. askConfirmation() puts a card with two such
 * buttons in a page dialog, and the button pressed closes the dialog with the answer the coroutine
 * awaits.
 */
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/group/group_widgets.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/core/utils/background.h"
#include "app/core/utils/platform_utils.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/painted_text.h"
#include "app/ui/kit/kit_parts.h"

#include <QEvent>

#include <cmath>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QImageReader>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app::account {

using namespace ui;

namespace {

// Counts both Enter keys, the main one and the keypad's, because Qt reports them as different
// keys.
bool isActivationKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

}  // namespace

// The spinner is made once as a hidden child and lies over the button; setBusy() shows it and
// resizeEvent() places it.
AccountButton::AccountButton(const QString &text, Look look, QWidget *parent)
    : QPushButton(text, parent), m_look(std::move(look)), m_spinner(new CircularProgress(20, 2.5, this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setFont(AppFonts::font(m_look.fontSize, m_look.weight));
    setFocusPolicy(Qt::StrongFocus);
    // Has Qt repaint the button when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    m_spinner->setColor(QColor::fromRgba(ui::palette::white));
    m_spinner->hide();
}

// Busy is kept apart from disabled: a busy button is not faded. tappableWhileBusy lets presses
// through during the work, and each call sets it anew, so a caller that wants it passes it every
// time. Enter is still refused while busy, whatever the flag.
void AccountButton::setBusy(bool busy, bool tappableWhileBusy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    // This attribute stops the mouse only, so refusing presses is set separately on the next line.
    setAttribute(Qt::WA_TransparentForMouseEvents, busy && !tappableWhileBusy);
    setRefusesPresses(this, busy && !tappableWhileBusy);
    update();
}

void AccountButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from each side, a 1 px line centred on the path covers whole pixels and
    // stays sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.primary) {
        paintPrimaryButton(p, *this, r, text(), isDown(), m_busy, m_look.face);
        return;
    }
    // A negative radius asks for a pill: a button 46 px high has a 45 px box and so a radius of
    // 22.5.
    const qreal radius = m_look.radius < 0 ? r.height() / 2 : m_look.radius;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    // The opacity holds for all that is painted after it, so fill, border and text of a disabled
    // button fade together.
    if (!isEnabled())
        p.setOpacity(0.5);
    QColor fill = m_look.fill;
    if (isEnabled() && isDown())
        fill = fill.darker(108);
    p.fillPath(path, fill);
    // A border colour with zero alpha means no border.
    if (m_look.border.alpha() > 0) {
        p.setPen(QPen(m_look.border, 1));
        p.drawPath(path);
    }
    // The kit's ring: a faint halo vanished on the light fills and borders these buttons take.
    if (showsFocusRing(this))
        paintFocusRingOnFill(p, r, radius);
    // The spinner takes the place of the icon and text, so they are left out; fill, border and
    // focus ring are already painted.
    if (m_busy)
        return;
    p.setPen(m_look.text);
    p.setFont(font());
    const QFontMetricsF metrics(font());
    if (m_look.icon.isEmpty()) {
        // The 24 px leave 12 on each side for a text that has to be cut.
        p.drawText(rect(), Qt::AlignCenter, metrics.elidedText(text(), Qt::ElideRight, width() - 24));
        return;
    }
    // The icon and the text, centred together.
    const qreal icon = m_look.fontSize + 2, gap = 6;
    // The icon and gap come off the room for the text. At width 120 and font size 14 the icon is
    // 16 and the gap 6, leaving 74 for text; a text 40 wide starts the pair at (120 - 16 - 6 - 40)
    // / 2 = 29 and itself at 51, with 29 free on the right.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, width() - 24 - icon - gap);
    const qreal textWidth = metrics.horizontalAdvance(shown);
    const qreal left = (width() - icon - gap - textWidth) / 2;
    KitIcons::paint(p, QRectF(left, (height() - icon) / 2, icon, icon), m_look.icon, m_look.text);
    // One extra pixel of width keeps rounding from clipping the last letter.
    p.drawText(QRectF(left + icon + gap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// The spinner is in no layout, so it has to be centred again at each change of size.
void AccountButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    const QSize s = m_spinner->sizeHint();
    m_spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void AccountButton::keyPressEvent(QKeyEvent *event)
{
    // Enter is taken even while busy, so it never reaches as a click what a busy button refuses.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without ignoring the event keeps it accepted, so a refused Enter does not
        // travel on to the parent and act there.
        if (isEnabled() && !m_busy)
            click();
        return;
    }
    // Space and the other keys keep the usual button behaviour.
    QPushButton::keyPressEvent(event);
}

// A disabled button shows the plain arrow, so the pointer does not promise a click.
void AccountButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

TapRow::TapRow(QColor fill, qreal radius, bool shadow, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius), m_shadow(shadow)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Focus, cursor and the flag change together. The handlers and the painting test the flag, so a
// row turned off emits nothing and shows neither hover nor ring, while controls inside it go on
// working.
void TapRow::setTappable(bool tappable)
{
    m_tappable = tappable;
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// The label is also the tooltip, for rows whose content is not text.
void TapRow::setLabel(const QString &label)
{
    setToolTip(label);
    setAccessibleName(label);
}

void TapRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The card gives up 1 px left and right and 2 px at the bottom, as the shadow can only be
    // painted inside the widget.
    if (m_shadow) {
        // A light shadow: two soft rings under the card.
        r.adjust(1, 0, -1, -2);
        // The larger ring comes first. For i = 2 it reaches 1 px out at the sides and 2 px below,
        // exactly the room given up above; for i = 1 half of that. Where both overlap the shade is
        // darker, so it fades outwards.
        for (int i = 2; i >= 1; --i) {
            QPainterPath shade;
            shade.addRoundedRect(r.adjusted(-i * 0.5, i * 0.5, i * 0.5, i), m_radius + i, m_radius + i);
            p.fillPath(shade, AppColors::withOpacity(0xFF000000, 0.025));
        }
    }
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    QColor fill = m_fill;
    // A hover shade is shown only where a press would do something.
    if (m_tappable && m_hover)
        fill = fill.darker(102);
    p.fillPath(path, fill);
    if (m_tappable && showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
        p.drawPath(path);
    }
}

// The release decides, and it has to be inside the row, so dragging off before letting go cancels
// the press.
void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TapRow::keyPressEvent(QKeyEvent *event)
{
    if (m_tappable && isActivationKey(event)) {
        Q_EMIT clicked();
        return;
    }
    // The base class ignores keys it has no use for, so they go on to the parent.
    QWidget::keyPressEvent(event);
}

void TapRow::enterEvent(QEnterEvent *)
{
    // paintEvent() reads this flag, so each change of it needs an update.
    m_hover = true;
    update();
}

void TapRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// The scroll area takes ownership of the content; the area itself has no parent until the caller
// lays it out.
QScrollArea *scrollColumn(QWidget *content)
{
    auto *scroll = new QScrollArea;
    // Tab goes to the controls inside, and brings each into view; the area is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapped texts break anew and stretches fill a
    // tall window.
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    // Area and viewport are both see-through, so the screen's own background or picture shows
    // behind the content.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turned it on
    return scroll;
}

// The parent must not be null: the layer watches it and takes its size. Placed on a parent that is
// already visible, the layer appears only once it is shown.
BusyLayer::BusyLayer(QWidget *parent, QColor dim) : QWidget(parent), m_dim(dim)
{
    // It stops presses beneath, and keys too: nothing there acts until the work is done.
    ui::keepFocusWithin(this);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(new CircularProgress(36, 4), 0, Qt::AlignCenter);
    // The layer is in no layout of the parent, so it learns of size changes through this filter.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

bool BusyLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Raised again, because siblings added since would otherwise lie above it.
        raise();
    }
    // The parent still has to handle its own resize, so the event is not consumed.
    return false;
}

void BusyLayer::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_dim);
}

ElidedLabel::ElidedLabel(const QString &text, int pixelSize, int weight, QRgb colour, Qt::Alignment align, QWidget *parent)
    : QWidget(parent), m_text(text), m_colour(QColor::fromRgba(colour)), m_align(align)
{
    setFont(AppFonts::font(pixelSize, weight));
    // Takes any width on offer but keeps to the height of one line.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ElidedLabel::setText(const QString &text)
{
    replacePaintedText(this, m_text, text);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up with a pixel to spare, so the text is not cut at its own preferred width: 57.3
    // becomes 59.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, int(std::ceil(metrics.height()))};
}

// A minimum width of zero lets the layout squeeze the label below its text, which is then
// shortened with an ellipsis.
QSize ElidedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_colour);
    p.setFont(font());
    const QRect box = contentsRect();
    p.drawText(box, int(m_align | Qt::AlignVCenter), QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, box.width()));
}

// The box has a fixed size, so a picture that arrives late does not move its neighbours. A
// negative radius clips to an ellipse.
LocalPicture::LocalPicture(int width, int height, qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
{
    setFixedSize(width, height);
}

void LocalPicture::setPath(const QString &path)
{
    // The same path is not read again, even if the file behind it has changed.
    if (path == m_path)
        return;
    m_path = path;
    // The old picture goes at once, so the box is empty until the new one is read and stays empty
    // if reading fails.
    m_image = QImage();
    update();
    // Numbers the reads: if the path changes while read 1 runs, read 2 starts and the late result
    // of read 1 is dropped. Without it a slow old file could replace the newer picture.
    const quint64 run = ++m_run;
    // Twice the box in each direction keeps the picture sharp on screens with a pixel ratio of up
    // to 2.
    const QSize pixels = size() * 2;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        if (run != m_run)
            return;
        m_image = watcher->result();
        update();
    });
    // Set after the connection, so a read that ends quickly is not missed. The background work has
    // copies of the path and size and does not touch the widget, which may be gone by then.
    watcher->setFuture(runInBackground([path, pixels] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize source = reader.size();
        // Scaling while decoding keeps large photos from filling memory; if the size is unknown
        // the picture is read in full.
        if (source.isValid())
            reader.setScaledSize(ImageLoader::decodeSize(source, pixels, ImageFit::cover));
        return reader.read();
    }));
}

void LocalPicture::paintEvent(QPaintEvent *)
{
    // This also keeps the divisions by the picture's size below from dividing by zero.
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (m_radius < 0)
        clip.addEllipse(QRectF(rect()));
    else
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    // Cover: the middle of the picture at the box's aspect.
    const QSizeF box = size();
    const QSizeF img = m_image.size();
    // The larger ratio fills the box and crops the rest. A 400 x 200 picture in an 80 x 80 box
    // gives max(0.2, 0.4) = 0.4, so a 200 x 200 part is shown, starting at x = 100, y = 0.
    const qreal scale = std::max(box.width() / img.width(), box.height() / img.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2, shown.width(), shown.height());
    p.drawImage(QRectF(rect()), m_image, source);
}

namespace {

// Has no result of its own: each button closes the dialog around the card with false or true, and
// askConfirmation() receives that.
class ConfirmationCard : public QWidget {
public:
    explicit ConfirmationCard(const Confirmation &c)
    {
        setObjectName(QStringLiteral("confirmationCard"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor::fromRgba(ui::palette::white));
        setPalette(colours);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(12);
        auto *title = new QLabel(c.title);
        title->setFont(AppFonts::font(16, 700));
        title->setWordWrap(true);
        auto *message = new QLabel(c.message);
        message->setObjectName(QStringLiteral("confirmMessage"));
        message->setFont(AppFonts::font(14));
        message->setWordWrap(true);
        QPalette grey = message->palette();
        grey.setColor(QPalette::WindowText, QColor::fromRgba(ui::palette::textGrey));
        message->setPalette(grey);
        column->addWidget(title);
        column->addWidget(message);
        column->addSpacing(4);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        buttons->addStretch();
        auto *cancel = new AccountButton(c.cancelText, {.fill = QColor::fromRgba(ui::palette::closeButtonFill),
                                                        .text = QColor::fromRgba(ui::palette::textGrey),
                                                        .radius = 8, .fontSize = 14, .weight = 400});
        // Red, or a screen's own fill, marks what cannot be undone; anything else is the kit's
        // call to action.
        AccountButton::Look confirmLook = AccountButton::primaryLook(14, {.radius = 8});
        // A fill given by the caller wins over the error red even when danger is set; danger alone
        // decides the bold text.
        if (c.confirmFill || c.danger)
            confirmLook = {.fill = QColor::fromRgba(c.confirmFill.value_or(ui::palette::error)),
                           .text = QColor::fromRgba(ui::palette::white),
                           .radius = 8, .fontSize = 14, .weight = c.danger ? 700 : 500};
        auto *confirm = new AccountButton(c.confirmText, confirmLook);
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        confirm->setObjectName(QStringLiteral("confirmOk"));
        for (AccountButton *b : {cancel, confirm}) {
            b->setFixedHeight(36);
            b->setMinimumWidth(88);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { PageDialog::pop(this, false); });
        connect(confirm, &QPushButton::clicked, this, [this] { PageDialog::pop(this, true); });
        // The keyboard starts on the default button; Enter on the card presses it too, and
        // Esc cancels (the dialog's). What cannot be undone is never one stray Enter away.
        // The card takes the keyboard from a click only: Tab goes between its buttons.
        setFocusPolicy(Qt::ClickFocus);
        setAccessibleName(c.title);
        AccountButton *byDefault = c.irreversible ? cancel : confirm;
        startFocusOn(byDefault);
        // The button is a child of the card, so the captured pointer is valid as long as the card
        // is.
        pressOnEnter(this, [byDefault] { byDefault->click(); });
    }
};

}  // namespace

// The confirmation is taken by value, so it survives in the coroutine's frame when the caller
// passes a temporary.
QCoro::Task<bool> askConfirmation(Confirmation confirmation)
{
    constexpr int kWidth = 340;
    auto *card = new ConfirmationCard(confirmation);
    // The texts wrap, so the height depends on the width and is asked for at exactly 340. A card
    // that needs 130 gets 160, one that needs 214 gets 214.
    const int height = std::max(160, card->layout()->totalHeightForWidth(kWidth));
    const std::optional<bool> answer = co_await PlatformUtils::showPageByPlatform<bool>(card, kWidth, height);
    // A dialog closed without a choice counts as a refusal.
    co_return answer.value_or(false);
}

// Fields not named here keep the defaults of Confirmation.
Confirmation logoutConfirmation()
{
    return {.title = QStringLiteral("确认退出"), .message = QStringLiteral("确定要退出登录吗？")};
}

// danger gives the red, bold button, and irreversible starts the keyboard on cancel; the two are
// independent.
Confirmation cancelAccountConfirmation()
{
    return {.title = QStringLiteral("确认注销账户"),
            .message = QStringLiteral("注销账户后，您的账户将被标记为注销状态。\n\n如果您在30天内重新登录，可以撤销注销操作，账户将恢复正常。"
                                      "\n\n如果30天内未重新登录，账户将被永久注销，所有数据将无法恢复。\n\n确定要注销账户吗？"),
            .confirmText = QStringLiteral("确认注销"),
            .danger = true,
            .irreversible = true};
}

Confirmation cancelScreenConfirmation()
{
    return {.title = QStringLiteral("确认注销"),
            .message = QStringLiteral("此操作将导致您的账号在30天后永久注销，确定要继续吗？"),
            .confirmText = QStringLiteral("确认注销"),
            .danger = true,
            .irreversible = true};
}

// Sets irreversible but not danger, so it moves the starting focus to cancel without asking for
// the bold red button.
Confirmation desktopCancelConfirmation()
{
    return {.title = QStringLiteral("账号注销"),
            .message = QStringLiteral("确定要申请注销账号吗？\n账号下所有数据将被清空，且无法通过任何方式找回。"),
            .confirmText = QStringLiteral("确认注销"),
            .irreversible = true};
}

// The tile has no parent yet; the layout it is put in becomes its owner.
QWidget *iconTile(const QString &symbol, int size, int iconSize)
{
    class Tile : public QWidget {
    public:
        Tile(const QString &s, int size, int iconSize) : m_symbol(s), m_icon(iconSize) { setFixedSize(size, size); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, QColor::fromRgba(palette::navBorder));
            // The same offset serves both directions because the tile is square: a 40 px tile with
            // an 18 px icon gives 11. Dividing by 2.0 keeps the half pixel of an odd difference.
            const qreal o = (width() - m_icon) / 2.0;
            KitIcons::paint(p, QRectF(o, o, m_icon, m_icon), m_symbol, QColor::fromRgba(palette::textGrey));
        }

    private:
        QString m_symbol;
        int m_icon;
    };
    return new Tile(symbol, size, iconSize);
}

}  // namespace app::account
