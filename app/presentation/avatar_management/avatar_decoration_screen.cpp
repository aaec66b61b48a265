/*
 * Builds the page on which an avatar's decoration is edited and keeps it in step with the cubit's
 * state. Taps, sheets and typing end in calls to the cubit; each state change comes back through
 * apply(), which updates the fixed widgets and lets rebuildSections() recreate the picture tiles,
 * the question chips and the poster when their key differs. The fixed widgets come from build(),
 * which has to run before the first apply(). Bottom sheets lie over the page one at a time, put up
 * by showSheet() and taken down by closeSheet().
 */
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/utils/text_limit.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/video_card.h"
#include "app/presentation/profile/profile_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/image_preview.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/core/services/toast/toast_util.h"
#include "app/ui/kit/rebuilt_focus.h"
#include "app/ui/kit/tab_order.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace app {

using namespace app::ui;
using profile::profileLabel;

namespace {

constexpr QRgb kBlue = 0xFF0068FD;
constexpr QRgb kBorder = 0xFFF3F4F6;
constexpr int kTileHeight = 160;
// A 3:4 upright tile: 160 high gives 120 wide.
constexpr int kTileWidth = kTileHeight * 3 / 4;
constexpr int kLongPressMs = 500;

// The outline of a rounded rectangle as dashes: 5 px drawn, 5 px gap, all the way round.
void paintDashedBorder(QPainter &p, const QRectF &box, QColor color, qreal strokeWidth, qreal radius)
{
    // A stroke is centred on its path, so half its width is taken off each side to keep it inside
    // the box.
    QPainterPath outline;
    outline.addRoundedRect(box.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2), radius, radius);
    QPen pen(color, strokeWidth);
    // Dash lengths are counted in pen widths, so the pixels are divided by the stroke: at 1.5 px,
    // 5 / 1.5 = 3.33 widths make 5 px again.
    pen.setDashPattern({5 / strokeWidth, 5 / strokeWidth});
    // QPen's default square caps would lengthen each dash by half a pen width at both ends; at 1.5
    // px that would give 6.5 px drawn and a 3.5 px gap.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

// A tile that tells a tap from a long press (or a right click, or the menu key).
class PressTile : public QWidget {
public:
    // Both callbacks may stay unset; the handlers test them before each call.
    std::function<void()> onTap;
    std::function<void()> onLongPress;

    explicit PressTile(QWidget *parent) : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // A running timer marks a press that is still undecided. It fires once per press, so
        // holding on does not repeat the long press.
        m_timer.setSingleShot(true);
        m_timer.setInterval(kLongPressMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longPressed = true;
            if (onLongPress)
                onLongPress();
        });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A right press acts at once and starts no timer, so its release does nothing more.
        if (event->button() == Qt::RightButton) {
            if (onLongPress)
                onLongPress();
            return;
        }
        m_longPressed = false;
        m_timer.start();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // After a long press the timer has already stopped, so the release that ends it is not
        // taken for a tap as well.
        if (event->button() != Qt::LeftButton || !m_timer.isActive())
            return;
        m_timer.stop();
        // Letting go outside the tile cancels the tap.
        if (!m_longPressed && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(event) && onTap) {
            onTap();
            return;
        }
        // Shift+F10 is the customary equivalent of the menu key. Keys that match neither action go
        // to the base class, so the parent can still see them.
        if ((event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier))
            && onLongPress) {
            onLongPress();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // The focus ring is painted by the tile itself or by the TileFrame above it. Updating the
        // tile repaints the children over it too, so this one call serves both.
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    QTimer m_timer;
    bool m_longPressed = false;
};

// A filled tile or the poster: rounded, 1 px border, content clipped by its own child.
class FilledTile : public PressTile {
public:
    FilledTile(qreal radius, QWidget *parent) : PressTile(parent), m_radius(radius) {}

protected:
    // Only the faint fill is painted here, and it shows wherever the content leaves it uncovered.
    // Children are painted over their parent, so a border drawn here would be hidden; TileFrame
    // draws it instead.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        p.fillPath(path, QColor(0, 0, 0, 10));
    }

private:
    qreal m_radius;
};

// Drawn above a tile's content: the border, and the focus ring after keyboard use.
class TileFrame : public QWidget {
public:
    // Has to be created after the tile's other children, because later siblings lie on top. It
    // lets the mouse through so that presses reach the tile.
    TileFrame(qreal radius, QWidget *owner) : QWidget(owner), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the 1 px line onto whole pixels, so it is not smeared over two by
        // antialiasing.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgba(kBorder), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, m_radius, m_radius);
        // The tile holds the focus, not the frame, so the parent is the one to ask.
        if (parentWidget() && showsFocusRing(parentWidget()))
            paintFocusRing(p, box, m_radius);
    }

private:
    qreal m_radius;
};

// A dark translucent layer with a white spinner: an upload runs.
QWidget *uploadVeil(QWidget *parent)
{
    // The caller sets the geometry, since the tiles have no layout for it. The style is bound to
    // the object name so that it does not reach the spinner inside.
    auto *veil = new QWidget(parent);
    veil->setObjectName(QStringLiteral("uploadVeil"));
    veil->setAttribute(Qt::WA_StyledBackground);
    veil->setStyleSheet(QStringLiteral("#uploadVeil { background: rgba(0,0,0,110); border-radius: 12px; }"));
    auto *l = new QVBoxLayout(veil);
    auto *spinner = new CircularProgress(28, 3, veil);
    spinner->setColor(Qt::white);
    l->addWidget(spinner, 0, Qt::AlignCenter);
    return veil;
}

// A dashed area with an add symbol (and a caption), or a spinner while uploading.
class DashedAdd : public PressTile {
public:
    // The busy look is fixed for the widget's life. When an upload starts or ends,
    // rebuildSections() makes a new area, because the busy state is part of its keys.
    DashedAdd(qreal radius, QString icon, QString caption, bool busy, QWidget *parent)
        : PressTile(parent), m_radius(radius), m_icon(std::move(icon)), m_caption(std::move(caption)), m_busy(busy)
    {
        // The caption doubles as the accessible name; the time-mark area has no caption and so
        // gets a text of its own.
        setAccessibleName(m_caption.isEmpty() ? QStringLiteral("添加时光印记") : m_caption);
        setToolTip(accessibleName());
        if (busy) {
            auto *l = new QVBoxLayout(this);
            l->addWidget(new CircularProgress(28, 3, this), 0, Qt::AlignCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        paintDashedBorder(p, box, QColor::fromRgba(kBlue), 1.5, m_radius);
        if (showsFocusRing(this))
            paintFocusRing(p, box.adjusted(2, 2, -2, -2), m_radius);
        // The spinner placed by the constructor takes the centre, so the symbol and the caption
        // are left out.
        if (m_busy)
            return;
        // Symbol and caption are centred as one group: 26 is the 6 px gap plus the 20 px line, and
        // the symbol moves up by half of that. With the centre at 80 the symbol spans 51 to 83 and
        // the caption 89 to 109.
        const qreal captionHeight = m_caption.isEmpty() ? 0 : 26;
        const QRectF icon(box.center().x() - 16, box.center().y() - 16 - captionHeight / 2, 32, 32);
        KitIcons::paint(p, icon, m_icon, QColor::fromRgba(kBlue));
        if (!m_caption.isEmpty()) {
            p.setFont(AppFonts::font(14, 400));
            p.setPen(QColor::fromRgba(kBlue));
            p.drawText(QRectF(box.left(), icon.bottom() + 6, box.width(), 20), Qt::AlignCenter, m_caption);
        }
    }

private:
    qreal m_radius;
    QString m_icon;
    QString m_caption;
    bool m_busy;
};

// A question chip: the text and a close symbol that removes it.
class QuestionChip : public QWidget {
public:
    QuestionChip(const QString &text, std::function<void()> onRemove, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("questionChip"));
        // A QWidget subclass paints its style sheet's background only with this attribute set.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#questionChip { background: #F3F4F6; border-radius: 16px; }"));
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(14, 6, 8, 6);
        l->setSpacing(6);
        QLabel *label = profileLabel(text, 14, 400, QColor::fromRgba(palette::ink), this);
        label->setMaximumWidth(260);
        // Cut to the label's greatest width using the label's own font; the whole question stays
        // readable in the tooltip.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 260));
        label->setToolTip(text);
        l->addWidget(label);
        auto *close = new QPushButton(this);
        close->setObjectName(QStringLiteral("removeQuestion"));
        close->setFixedSize(20, 20);
        close->setCursor(Qt::PointingHandCursor);
        close->setToolTip(QStringLiteral("删除"));
        // Carries the whole question, so the close buttons of several chips can be told apart
        // without seeing them.
        close->setAccessibleName(QString(QStringLiteral("删除 ") + text));
        close->setIcon(QIcon(KitIcons::pixmap(QStringLiteral("close"), QSizeF(16, 16), 2, QColor::fromRgba(palette::symbolGrey))));
        close->setIconSize(QSize(16, 16));
        close->setFlat(true);
        close->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        addFocusRingLayer(close, 10);
        QObject::connect(close, &QPushButton::clicked, this, std::move(onRemove));
        l->addWidget(close);
    }
};

// Children in rows, wrapping; 12 px apart in both directions.
class ChipWrap : public QWidget {
public:
    explicit ChipWrap(QWidget *parent) : QWidget(parent) {}
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing run through the same function, so the height promised to the layout
    // matches the rows that are laid out later.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    // Children get their positions only here, so they should be added before the wrap receives its
    // size, as rebuildSections() does.
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Returns the height needed at the given width and moves the children only if asked to. For
    // chips 120, 150 and 100 wide and 32 high in a width of 300, the first two end at 282, the
    // third would start at 294 and wraps to y = 44, and the height is 76. Without children it is
    // 0.
    int place(int width, bool move) const
    {
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QSize s = child->sizeHint();
            // The test for x > 0 keeps an overlong child from leaving an empty row above it; its
            // width is cut to the row when it is placed.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + 12;
                rowHeight = 0;
            }
            if (move)
                child->setGeometry(x, y, std::min(s.width(), width), s.height());
            x += s.width() + 12;
            rowHeight = std::max(rowHeight, s.height());
        }
        return y + rowHeight;
    }
};

// The grey barrier of a bottom sheet; a press on it closes the sheet.
class SheetBarrier : public QWidget {
public:
    SheetBarrier(std::function<void()> dismiss, QWidget *parent) : QWidget(parent), m_dismiss(std::move(dismiss))
    {
        setObjectName(QStringLiteral("bottomSheet"));
        ui::keepFocusWithin(this);
    }
    // Set by showSheet() before the barrier is sized, because resizeEvent() does the placing.
    // Until then there is nothing to place.
    QWidget *panel = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 102));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // Presses that the panel and its children do not take travel up to the barrier, and they
        // must not close the sheet.
        if (panel && panel->geometry().contains(event->position().toPoint()))
            return;
        // Closing waits until this press has been handled. The barrier is the timer's context, so
        // the call is dropped if the barrier is gone by then.
        QTimer::singleShot(0, this, [d = m_dismiss] { d(); });
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (!panel)
            return;
        // heightForWidth() gives -1 for a panel whose height does not depend on its width, and the
        // size hint is used then. The panel sits at the lower edge across the full width: 200 high
        // in a barrier of 800, it starts at y = 600.
        const int h = panel->heightForWidth(width()) > 0 ? panel->heightForWidth(width()) : panel->sizeHint().height();
        panel->setGeometry(0, height() - h, width(), h);
    }

private:
    std::function<void()> m_dismiss;
};

QPushButton *sheetRow(const QString &text, QColor color, QWidget *parent)
{
    auto *row = new QPushButton(text, parent);
    row->setCursor(Qt::PointingHandCursor);
    row->setFlat(true);
    // optionSheet() counts on this height when it adds up its panel.
    row->setFixedHeight(52);
    row->setFont(AppFonts::font(16, 500));
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; } QPushButton:hover { background: #F7F8FA; }"
                                      "QPushButton:focus { border: 1.5px solid #0068FD; border-radius: 8px; }")
                           .arg(color.name()));
    return row;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    return profileLabel(text, 16, 600, Qt::black, parent);
}

}  // namespace

AvatarDecorationScreen::AvatarDecorationScreen(QString avatarCode, QWidget *parent)
    : AvatarDecorationScreen(std::make_unique<AvatarDecorationCubit>(
                                 profile::locatorRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(),
                                 std::move(avatarCode)),
                             parent)
{
    // By now the other constructor has built the page and connected the cubit, so the load's
    // changes are shown. The task is not awaited: the coroutine runs on by itself and reports
    // through the state.
    m_cubit->loadData();
}

// Takes over the cubit and starts no load, which leaves that to whoever passes it in.
AvatarDecorationScreen::AvatarDecorationScreen(std::unique_ptr<AvatarDecorationCubit> cubit, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    setObjectName(QStringLiteral("AvatarDecorationScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    build();
    // The signal reports later changes only, so the present state is applied once by hand. build()
    // has to come first, as apply() writes into its widgets.
    connect(m_cubit.get(), &StateHolder::changed, this, &AvatarDecorationScreen::apply);
    apply();
}

AvatarDecorationScreen::~AvatarDecorationScreen()
{
    // Closing makes a load, upload or save that is still waiting stop at its isClosed() test
    // instead of emitting another state.
    if (m_cubit)
        m_cubit->close();
}

void AvatarDecorationScreen::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The spinner and the page share the layout with equal stretch; apply() shows one and hides
    // the other, so whichever is visible fills the screen.
    m_spinner = new QWidget(this);
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->addWidget(new CircularProgress(36, 4, m_spinner), 0, Qt::AlignCenter);
    layout->addWidget(m_spinner, 1);

    m_page = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_save = new QPushButton(QStringLiteral("保存"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setFlat(true);
    m_save->setFont(AppFonts::font(16, 600));
    m_save->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #0068FD; padding: 4px 8px; }"
                                         "QPushButton:disabled { color: #9CA3AF; }"
                                         "QPushButton:focus { border: 1.5px solid #0068FD; border-radius: 6px; }"));
    connect(m_save, &QPushButton::clicked, this, [this] { m_cubit->save(); });
    pageLayout->addWidget(new CustomNavigationBar(
        CustomNavigationBar::Options{.title = QStringLiteral("分身装扮"), .rightView = m_save, .backgroundColor = Qt::white},
        m_page));

    auto *scroll = new QScrollArea(m_page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollBars(scroll);
    // The bar is always shown so that its width does not come and go with the content's height;
    // the poster's height is worked out from the width that is left.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The areas only pass the keyboard on to the controls they hold, which they bring into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(palette());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 40);
    column->setSpacing(0);

    // Detail.
    column->addWidget(sectionTitle(QStringLiteral("个人简介"), content));
    column->addSpacing(12);
    auto *detailBox = new QWidget(content);
    detailBox->setObjectName(QStringLiteral("detailBox"));
    detailBox->setAttribute(Qt::WA_StyledBackground);
    detailBox->setStyleSheet(QStringLiteral("#detailBox { background: white; border: 1px solid #F3F4F6; border-radius: 16px; }"));
    auto *detailLayout = new QVBoxLayout(detailBox);
    detailLayout->setContentsMargins(14, 10, 14, 10);
    detailLayout->setSpacing(4);
    m_detail = new QPlainTextEdit(detailBox);
    m_detail->setObjectName(QStringLiteral("detailField"));
    m_detail->setPlaceholderText(QStringLiteral("输入个人简介..."));
    m_detail->setAccessibleName(QStringLiteral("个人简介"));
    // Tab moves on to the next control instead of writing a tab into the text.
    m_detail->setTabChangesFocus(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    m_detail->setFont(AppFonts::font(14, 400));
    m_detail->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #13161F; }"));
    // 84 + 10 makes the field 94 px high whatever it holds; longer text scrolls inside it.
    m_detail->setFixedHeight(int(4 * 14 * 1.5) + 10);
    useThinScrollBars(m_detail);
    limitUnits(m_detail, kDetailLimit);
    // The change this causes in the cubit comes back through apply(), where field and state are
    // already equal, so the text is not set again and the cursor stays put. The counter is created
    // further down, so no text may be put into the field before that.
    connect(m_detail, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_detail->toPlainText();
        m_cubit->updateDetail(text);
        // size() counts UTF-16 units, so a character outside the basic plane, as many emoji are,
        // counts as two.
        m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kDetailLimit));
    });
    detailLayout->addWidget(m_detail);
    // A first text only: apply() writes the real count at the end of construction.
    m_counter = profileLabel(QStringLiteral("0/200"), 12, 400, QColor::fromRgba(palette::symbolGrey), detailBox);
    m_counter->setObjectName(QStringLiteral("detailCounter"));
    detailLayout->addWidget(m_counter, 0, Qt::AlignRight);
    ui::pressesReachField(detailBox, m_detail);
    column->addWidget(detailBox);
    column->addSpacing(32);

    // Time marks.
    column->addWidget(sectionTitle(QStringLiteral("时光印记"), content));
    column->addSpacing(4);
    column->addWidget(profileLabel(QStringLiteral("长按图片可编辑或删除"), 12, 400, QColor::fromRgba(palette::symbolGrey), content));
    column->addSpacing(12);
    auto *marksScroll = new QScrollArea(content);
    marksScroll->setFrameShape(QFrame::NoFrame);
    // 160 + 12 = 172 px holds a tile and the row's 10 px bottom margin, with 2 px to spare.
    marksScroll->setFixedHeight(kTileHeight + 12);
    // The tiles scroll sideways.
    marksScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    marksScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    marksScroll->setWidgetResizable(true);
    marksScroll->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(marksScroll);
    // The tiles are put in by rebuildSections(); the row's layout stays for the life of the page
    // and only its items change.
    m_marks = new QWidget;
    m_marks->setObjectName(QStringLiteral("timeMarks"));
    m_marks->setAutoFillBackground(true);
    m_marks->setPalette(palette());
    m_marksRow = new QHBoxLayout(m_marks);
    m_marksRow->setContentsMargins(0, 0, 0, 10);
    m_marksRow->setSpacing(12);
    marksScroll->setWidget(m_marks);
    column->addWidget(marksScroll);
    column->addSpacing(32);

    // Questions.
    auto *questionsHead = new QHBoxLayout;
    questionsHead->addWidget(sectionTitle(QStringLiteral("建议问题"), content));
    questionsHead->addStretch(1);
    auto *add = new QPushButton(content);
    add->setObjectName(QStringLiteral("addQuestion"));
    add->setFixedSize(28, 28);
    add->setCursor(Qt::PointingHandCursor);
    add->setFlat(true);
    add->setToolTip(QStringLiteral("添加建议问题"));
    add->setAccessibleName(QStringLiteral("添加建议问题"));
    add->setIcon(QIcon(KitIcons::pixmap(QStringLiteral("assets/images/mine/mine_edit_add.png"), QSizeF(24, 24), 2,
                                        QColor::fromRgba(kBlue))));
    add->setIconSize(QSize(24, 24));
    add->setStyleSheet(QStringLiteral("QPushButton { border: none; } QPushButton:focus { border: 1.5px solid #0068FD; border-radius: 6px; }"));
    connect(add, &QPushButton::clicked, this, &AvatarDecorationScreen::openQuestionSheet);
    // Kept as a member because apply() hides it at the question limit and the rebuild of the chips
    // hands it to its keyboard helper.
    m_questionAdd = add;
    questionsHead->addWidget(add);
    column->addLayout(questionsHead);
    column->addSpacing(12);
    m_questions = new QWidget(content);
    // This layout has to exist before the first rebuildSections(), which takes its items out and
    // tests its count.
    auto *questionsLayout = new QVBoxLayout(m_questions);
    questionsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_questions);
    column->addSpacing(32);

    // Poster.
    column->addWidget(sectionTitle(QStringLiteral("个性海报"), content));
    column->addSpacing(12);
    m_poster = new QWidget(content);
    m_poster->setObjectName(QStringLiteral("posterArea"));
    auto *posterLayout = new QVBoxLayout(m_poster);
    posterLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_poster);
    column->addStretch(1);
    scroll->setWidget(content);
    pageLayout->addWidget(scroll, 1);
    layout->addWidget(m_page, 1);
}

void AvatarDecorationScreen::apply()
{
    const AvatarDecorationState &s = m_cubit->state();
    m_spinner->setVisible(s.isLoading);
    m_page->setVisible(!s.isLoading);
    // After a failed first load the page is shown without this button, because canSave() asks for
    // a loaded avatar.
    m_save->setVisible(s.canSave());
    // Its own save under way, it keeps the keyboard (refusing presses) for a retry.
    ui::setAvailable(m_save, !s.isSaving);
    m_save->setText(s.isSaving ? QStringLiteral("保存中") : QStringLiteral("保存"));

    // One-shot messages, then the detail into the field.
    if (s.error != m_lastError || s.successMessage != m_lastSuccess) {
        // Remembered so that state changes arriving before the message is cleared do not show it a
        // second time.
        m_lastError = s.error;
        m_lastSuccess = s.successMessage;
        // If both are set, the error is the one that is shown.
        const std::optional<QString> message = s.error ? s.error : s.successMessage;
        if (message) {
            ui::SnackBar::showIn(this, ui::plainSnack(*message));
            // Cleared from the event loop, since doing it here would emit a new state while this
            // one is still being applied. Once cleared, the same text differs from the remembered
            // one and can be shown again. With the cubit as the timer's context, the call is
            // dropped if the cubit is gone by then.
            QTimer::singleShot(0, m_cubit.get(), [cubit = m_cubit.get()] { cubit->clearMessages(); });
        }
    }
    // They differ when the text came from elsewhere than the field, as after a load. Setting equal
    // text again would throw the cursor to the end at each key press.
    if (s.detail != m_detail->toPlainText()) {
        // Without the block, textChanged would send the loaded text straight back to the cubit.
        const QSignalBlocker block(m_detail);
        m_detail->setPlainText(s.detail);
        m_detail->moveCursor(QTextCursor::End);
    }
    // Set here as well, because the field's own handler does not run while its signals are
    // blocked.
    m_counter->setText(QStringLiteral("%1/%2").arg(s.detail.size()).arg(kDetailLimit));
    // The same limit as in addQuestion(), blank entries counted: 2 entries show the button, 3 hide
    // it.
    m_questionAdd->setVisible(s.suggestQuestions.size() <= 2);
    rebuildSections();
}

void AvatarDecorationScreen::rebuildSections()
{
    const AvatarDecorationState &s = m_cubit->state();
    QStringList busy;
    for (int slot : s.uploadingSlots)
        busy.append(QString::number(slot));
    // Pictures a and b in slots 0 and 2 with slot 1 uploading give the four entries one per line,
    // then "|1". Comparing this key keeps the tiles and their video cards through unrelated
    // changes such as typing. It always contains the bar, so even a row without pictures differs
    // from a blank key and gets built.
    const QString marksKey = s.timeMarkImages.join(QLatin1Char('\n')) + QLatin1Char('|') + busy.join(QLatin1Char(','));
    if (marksKey != m_marksKey) {
        m_marksKey = marksKey;
        const ui::KeyboardStaysThroughRebuild keyboard(m_marks);
        // takeAt() hands the item over, so it has to be deleted here. The stretch at the end is an
        // item without a widget.
        while (QLayoutItem *item = m_marksRow->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // The slot is the index in the state, not the place in the row: blank slots get no tile,
        // yet the later ones keep their number for the callbacks.
        for (int slot = 0; slot < s.timeMarkImages.size(); ++slot) {
            const QString address = s.timeMarkImages.at(slot);
            if (address.isEmpty())
                continue;
            auto *tile = new FilledTile(12, m_marks);
            tile->setObjectName(QStringLiteral("timeMark%1").arg(slot));
            tile->setFixedSize(kTileWidth, kTileHeight);
            tile->setAccessibleName(QStringLiteral("时光印记 %1").arg(slot + 1));
            tile->setToolTip(QStringLiteral("点击预览，长按编辑或删除"));
            QWidget *content = nullptr;
            VideoCard *video = nullptr;
            if (isVideoAddress(address)) {
                video = new VideoCard(address, tile);
                content = video;
            } else {
                content = new CustomNetImage(CustomNetImage::Options{.url = address, .fit = ImageFit::cover,
                                                                     .borderRadius = CornerRadii::all(12)},
                                             tile);
                // Presses have to reach the tile, which is what tells a tap from a long press.
                content->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            // Kept 1 px inside the frame on each side, so 118 by 158 px.
            content->setGeometry(1, 1, kTileWidth - 2, kTileHeight - 2);
            if (video)
                video->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The order of creation sets the stacking: the veil lies over the content, and the
            // frame with its focus ring over both.
            if (s.isSlotUploading(slot))
                uploadVeil(tile)->setGeometry(tile->rect());
            (new TileFrame(12, tile))->setGeometry(tile->rect());
            // Null for a picture. A video card is offered the tap first; if it does not take it,
            // or there is no card, the preview opens.
            const QPointer<VideoCard> card(video);
            tile->onTap = [this, address, card] {
                if (card && card->tap())
                    return;
                preview(address);
            };
            tile->onLongPress = [this, slot] { openMediaSheet(slot); };
            m_marksRow->addWidget(tile);
        }
        // firstEmptySlot() also answers 0 for a full row, so it is asked only while a slot is
        // free. If that slot is uploading, the tile shows the spinner in its place.
        if (s.filledSlots() < AvatarDecorationState::kSlots) {
            const int slot = s.firstEmptySlot();
            auto *addTile = new DashedAdd(12, QStringLiteral("assets/images/profile/decor_add_icon.png"), QString(),
                                          s.isSlotUploading(slot), m_marks);
            addTile->setObjectName(QStringLiteral("addTimeMark"));
            addTile->setFixedSize(kTileWidth, kTileHeight);
            addTile->onTap = [this, slot] { m_cubit->uploadGalleryItem(slot); };
            m_marksRow->addWidget(addTile);
        }
        m_marksRow->addStretch(1);
    }

    const QString questionsKey = s.suggestQuestions.join(QLatin1Char('\n'));
    // A list of blanks can join to an empty key, which equals one that was never set. The empty
    // layout therefore forces the first build, or the hint for having no questions would not
    // appear.
    if (questionsKey != m_questionsKey || m_questions->layout()->count() == 0) {
        m_questionsKey = questionsKey;
        const ui::KeyboardStaysThroughRebuild keyboard(m_questions, m_questionAdd);
        // deleteLater() is needed because this rebuild can start inside a click on the close
        // button of one of these very chips.
        while (QLayoutItem *item = m_questions->layout()->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        bool any = false;
        auto *wrap = new ChipWrap(m_questions);
        for (const QString &question : s.suggestQuestions) {
            if (question.isEmpty())
                continue;
            any = true;
            // The wrap owns the chip as its parent and finds it among its children. The index is
            // looked up at the click, since the chip's place does not tell it: with blank, a, b in
            // the state, chip a is the first one shown but has index 1. Of equal texts the first
            // is removed.
            new QuestionChip(question, [this, question] {
                m_cubit->removeQuestion(int(m_cubit->state().suggestQuestions.indexOf(question)));
            }, wrap);
        }
        if (any) {
            m_questions->layout()->addWidget(wrap);
        } else {
            // Nothing has been put into the wrap and it has handled no event, so it can go at
            // once.
            delete wrap;
            m_questions->layout()->addWidget(
                profileLabel(QStringLiteral("暂无建议问题"), 14, 400, QColor::fromRgba(palette::symbolGrey), m_questions));
        }
    }

    // With no poster and no upload this key is empty too, hence the test of the layout's count.
    const QString posterKey = s.posterImage + (s.isUploadingPoster ? QStringLiteral("|busy") : QString());
    if (posterKey != m_posterKey || m_poster->layout()->count() == 0) {
        m_posterKey = posterKey;
        const ui::KeyboardStaysThroughRebuild keyboard(m_poster);
        while (QLayoutItem *item = m_poster->layout()->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // The fallback takes the column's two 24 px side margins off the screen's width: 375 gives
        // 327 and a 16:9 height of 183, rounded down. The floor of 200 gives 112.
        const int width = std::max(200, m_poster->width() > 0 ? m_poster->width() : this->width() - 48);
        const int height = width * 9 / 16;
        if (!s.posterImage.isEmpty()) {
            auto *tile = new FilledTile(16, m_poster);
            tile->setObjectName(QStringLiteral("posterImage"));
            tile->setAccessibleName(QStringLiteral("个性海报"));
            tile->setToolTip(QStringLiteral("点击预览，长按编辑或删除"));
            tile->setFixedHeight(height);
            auto *image = new CustomNetImage(
                CustomNetImage::Options{.url = s.posterImage, .fit = ImageFit::cover, .borderRadius = CornerRadii::all(16)}, tile);
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Picture, veil and frame get fixed geometry and do not follow the tile, so a new
            // width calls for a new tile.
            image->setGeometry(1, 1, width - 2, height - 2);
            if (s.isUploadingPoster)
                uploadVeil(tile)->setGeometry(0, 0, width, height);
            (new TileFrame(16, tile))->setGeometry(0, 0, width, height);
            const QString address = s.posterImage;
            tile->onTap = [this, address] { preview(address); };
            tile->onLongPress = [this] { openPosterSheet(); };
            m_poster->layout()->addWidget(tile);
        } else {
            auto *area = new DashedAdd(16, QStringLiteral("assets/images/profile/decor_add_photo_icon.png"),
                                       QStringLiteral("上传个性海报"), s.isUploadingPoster, m_poster);
            area->setObjectName(QStringLiteral("posterUpload"));
            area->setFixedHeight(height);
            // The returned task is dropped; progress and outcome arrive as state changes and lead
            // to a rebuild.
            area->onTap = [this] { m_cubit->uploadPoster(); };
            m_poster->layout()->addWidget(area);
        }
    }
}

void AvatarDecorationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The poster keeps 16:9 at the new width.
    m_posterKey.clear();
    // Put off past this event, because the rebuild reads the poster area's width and the layouts
    // are what set it.
    QTimer::singleShot(0, this, [this] {
        if (!m_cubit->state().isLoading)
            rebuildSections();
    });
    // The sheet belongs to no layout, so it is stretched over the screen by hand; its own
    // resizeEvent() then moves the panel.
    if (m_sheet)
        m_sheet->setGeometry(rect());
}

void AvatarDecorationScreen::preview(const QString &address)
{
    if (isVideoAddress(address)) {
        openVideoOutside(address);
        return;
    }
    ImagePreviewRoute::push(this, {address});
}

void AvatarDecorationScreen::showSheet(QWidget *panel)
{
    // Only one sheet is up at a time, and m_sheet can hold just one.
    closeSheet();
    auto *barrier = new SheetBarrier([this] { closeSheet(); }, this);
    // The panel was made without a parent; from here on the barrier owns it and takes it along
    // when it is deleted. Parent and panel pointer are set before the barrier is sized and shown,
    // because its resizeEvent() places the panel.
    panel->setParent(barrier);
    barrier->panel = panel;
    barrier->setGeometry(rect());
    barrier->show();
    barrier->raise();
    m_sheet = barrier;
}

void AvatarDecorationScreen::closeSheet()
{
    // showSheet() calls this without knowing whether a sheet is up, so having none is a normal
    // case.
    if (!m_sheet)
        return;
    m_sheet->hide();
    // The call can come from a button inside the sheet whose click is still being handled, so
    // deletion waits for the event loop. Clearing the pointer at once lets a new sheet open
    // straight away.
    m_sheet->deleteLater();
    m_sheet = nullptr;
}

// Builds the panel shared by the time marks and the poster; the two differ only in the actions
// passed in. The panel has no parent until showSheet() takes it over.
QWidget *AvatarDecorationScreen::optionSheet(std::function<void()> reupload, std::function<void()> remove)
{
    auto *panel = new profile::RoundedPanel(Qt::white, 20, true);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(16, 10, 16, 16);
    l->setSpacing(0);
    auto *handle = new QWidget(panel);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: #D1D5DB; border-radius: 2px;"));
    l->addWidget(handle, 0, Qt::AlignHCenter);
    l->addSpacing(8);
    QPushButton *again = sheetRow(QStringLiteral("重新上传"), QColor::fromRgba(kBlue), panel);
    QPushButton *del = sheetRow(QStringLiteral("删除"), QColor::fromRgba(palette::error), panel);
    QPushButton *cancel = sheetRow(QStringLiteral("取消"), QColor::fromRgba(palette::symbolGrey), panel);
    // The sheet is hidden before the action runs, so it does not lie over what the action brings
    // up. The button and this function outlive closeSheet(), because the deletion is deferred.
    connect(again, &QPushButton::clicked, this, [this, reupload] {
        closeSheet();
        reupload();
    });
    connect(del, &QPushButton::clicked, this, [this, remove] {
        closeSheet();
        remove();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { closeSheet(); });
    l->addWidget(again);
    l->addWidget(del);
    l->addSpacing(8);
    l->addWidget(cancel);
    // Top margin 10, handle 4, gap 8, three rows of 52, gap 8 and bottom margin 16 make 202. A
    // change to the rows or gaps above has to be carried over here.
    panel->setFixedHeight(10 + 4 + 8 + 52 * 3 + 8 + 16);
    again->setFocus();
    return panel;
}

void AvatarDecorationScreen::openPosterSheet()
{
    showSheet(optionSheet([this] { m_cubit->uploadPoster(); }, [this] { m_cubit->removePoster(); }));
    // The re-upload row is the first button optionSheet() creates, so it gets the focus once the
    // sheet is up. showSheet() has just set m_sheet, so it is not null here.
    m_sheet->findChild<QPushButton *>()->setFocus();
}

void AvatarDecorationScreen::openMediaSheet(int slot)
{
    // The slot number is captured by value and not the picture, so the action meets whatever the
    // slot holds when the row is pressed. The cubit checks the index again.
    showSheet(optionSheet([this, slot] { m_cubit->uploadGalleryItem(slot); }, [this, slot] { m_cubit->removeGalleryItem(slot); }));
    m_sheet->findChild<QPushButton *>()->setFocus();
}

// A null pointer passes through the cast as null, so callers have to test the result.
QLineEdit *AvatarDecorationScreen::questionField() const { return qobject_cast<QLineEdit *>(m_questionField.data()); }

void AvatarDecorationScreen::openQuestionSheet()
{
    auto *panel = new profile::RoundedPanel(Qt::white, 20, true);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(24, 24, 24, 24);
    l->setSpacing(16);
    auto *head = new QHBoxLayout;
    head->addWidget(profileLabel(QStringLiteral("添加建议问题"), 18, 700, QColor::fromRgba(palette::ink), panel));
    head->addStretch(1);
    auto *close = new QPushButton(panel);
    close->setFixedSize(28, 28);
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setIcon(QIcon(KitIcons::pixmap(QStringLiteral("close"), QSizeF(20, 20), 2, QColor::fromRgba(palette::symbolGrey))));
    close->setIconSize(QSize(20, 20));
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; } QPushButton:focus { border: 1.5px solid #0068FD; border-radius: 6px; }"));
    connect(close, &QPushButton::clicked, this, [this] { closeSheet(); });
    head->addWidget(close);
    l->addLayout(head);
    auto *field = new QLineEdit(panel);
    field->setObjectName(QStringLiteral("questionField"));
    field->setPlaceholderText(QStringLiteral("请输入建议问题（如：你是怎么诞生的？）"));
    field->setAccessibleName(QStringLiteral("建议问题"));
    limitVisibleLength(field, kQuestionLimit);
    field->setFixedHeight(48);
    field->setFont(AppFonts::font(15, 400));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: #F3F4F6; border: 1px solid transparent; border-radius: 12px;"
                                        " padding: 0 14px; color: #13161F; } QLineEdit:focus { border: 1.5px solid #0068FD; }"));
    l->addWidget(field);
    auto *confirm = new profile::PillButton(
        QStringLiteral("确定"),
        profile::PillButton::Look{.fill = QColor::fromRgba(kBlue), .fontSize = 16, .fontWeight = 700, .radius = 24.0}, panel);
    confirm->setObjectName(QStringLiteral("confirmQuestion"));
    confirm->setFixedHeight(48);
    // Shared by the button and the Return key. A text that is blank after trimming leaves the
    // sheet open for another try. The plain field pointer is enough, because both senders live in
    // the same panel and are destroyed with it.
    auto submit = [this, field] {
        const QString text = field->text().trimmed();
        if (text.isEmpty())
            return;
        m_cubit->addQuestion(text);
        closeSheet();
    };
    connect(confirm, &QAbstractButton::clicked, this, submit);
    connect(field, &QLineEdit::returnPressed, this, submit);
    l->addWidget(confirm);
    // Margins of 24 above and below, the 28 px head, field and button of 48 each and two gaps of
    // 16 make 204.
    panel->setFixedHeight(24 + 28 + 16 + 48 + 16 + 48 + 24);
    showSheet(panel);
    // Set after showSheet(), which first closes any earlier sheet and its field. The focus is
    // asked for last, once the field is part of the shown sheet, so typing can start at once.
    m_questionField = field;
    field->setFocus();
}

}  // namespace app
