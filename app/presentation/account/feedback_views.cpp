/*
 * Builds the feedback form once, for phone or desktop, and then keeps its changing parts in step
 * with the cubit. Typing, picking, removing and sending call the cubit, whose change signal leads
 * back to the render step; that one refreshes the text, counter, thumbnails and button from the
 * state. The widgets must exist before the signal is connected and the first render runs, since
 * rendering uses them unchecked. Thumbnails are rebuilt as a whole, and only when the image list
 * differs from the one shown.
 */
#include "app/presentation/account/feedback_views.h"

#include "app/core/config/app_settings.h"
#include "app/core/network/app_exception.h"
#include "app/core/utils/image_util.h"
#include "app/core/utils/text_limit.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/frame/frame_style.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/core/services/toast/toast_util.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace app::account {

using namespace ui;

// The thumbnails and the add tile, wrapped into rows with a fixed gap.
class ThumbFlow : public QWidget {
public:
    // The picture, its upload shade and the remove button's position are all worked out from this
    // side length.
    static constexpr int kTile = 100;

    explicit ThumbFlow(int gap) : m_gap(gap)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Takes over the given tiles as children and drops the old ones. Deletion is deferred because
    // a rebuild can start from a click on one of those old tiles, whose handler is then still
    // running.
    void setTiles(QList<QWidget *> tiles)
    {
        for (QWidget *w : m_tiles)
            w->deleteLater();
        m_tiles = std::move(tiles);
        for (QWidget *w : m_tiles) {
            w->setParent(this);
            w->setFixedSize(kTile, kTile);
            // A child added to a parent that is already visible stays hidden until it is shown.
            w->show();
        }
        place();
        // A new tile count can change the height for the same width, so the surrounding layout has
        // to ask again.
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The last tile in a row needs no gap after it, hence the gap added to the width: with a
        // gap of 8, a width of 316 gives 324 / 108 = 3 tiles, while 315 gives 2. At least one tile
        // per row keeps the next division valid in a very narrow pane.
        const int perRow = std::max(1, (width + m_gap) / (kTile + m_gap));
        // Rounds up, so five tiles at three per row take (5 + 2) / 3 = 2 rows, 208 px high with a
        // gap of 8. With no tiles the height of one row remains.
        const int rows = std::max<int>(1, int((m_tiles.size() + perRow - 1) / perRow));
        return rows * kTile + (rows - 1) * m_gap;
    }
    QSize sizeHint() const override { return {3 * kTile + 2 * m_gap, heightForWidth(3 * kTile + 2 * m_gap)}; }
    QSize minimumSizeHint() const override { return {kTile, kTile}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        // Must stay the same formula as in heightForWidth, or tiles would land outside the height
        // reserved for them. With three per row and a gap of 8, tile 4 goes to column 1, row 1, at
        // (108, 108).
        const int perRow = std::max(1, (width() + m_gap) / (kTile + m_gap));
        for (int i = 0; i < m_tiles.size(); ++i)
            m_tiles.at(i)->move((i % perRow) * (kTile + m_gap), (i / perRow) * (kTile + m_gap));
    }

    int m_gap;
    QList<QWidget *> m_tiles;
};

namespace {

constexpr int kPhoneFieldLines = 5;

void logPick(std::exception_ptr error)
{
    qWarning().noquote() << QStringLiteral("Failed to pick image: ") + errorText(error);
}

// An exception_ptr reveals its type only when rethrown, so the test throws and catches it here;
// nothing escapes. The pointer must not be null.
bool isPermissionFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PermissionException &) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> askPhotoSettings()
{
    return askConfirmation({.title = QStringLiteral("无法访问相册"),
                            .message = QStringLiteral("需要访问您的照片库以上传问题截图。\n\n请在设置中开启相册访问权限。"),
                            .confirmText = QStringLiteral("前往设置")});
}

QLabel *richLabel(const QString &html, int px, int weight)
{
    auto *l = new QLabel(html);
    l->setTextFormat(Qt::RichText);
    l->setFont(AppFonts::font(px, weight));
    return l;
}

// Gives the "#rrggbb" form for the inline styles; any alpha in the value is dropped.
QString colourName(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexRgb); }

QLabel *requiredLabel(const QString &text)
{
    // The text is escaped because the label reads it as HTML. All arguments go into a single arg
    // call, so a "%3" inside the text would not be taken for a placeholder.
    return richLabel(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\"> *</span>")
                         .arg(colourName(palette::onSurface), text.toHtmlEscaped(), colourName(palette::error)),
                     15, 600);
}

QLabel *optionalLabel()
{
    return richLabel(QStringLiteral("<span style=\"color:%1\">问题截图</span><span style=\"color:%2\">（选填）</span>")
                         .arg(colourName(palette::onSurface), colourName(palette::symbolGrey)),
                     15, 600);
}

// A box with a fill and a thin border.
class Panel : public QWidget {
public:
    Panel(QRgb fill, QRgb border, qreal radius) : m_fill(fill), m_border(border), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A border value of 0 means no outline; the phone's description box uses this.
        p.setPen(m_border ? QPen(QColor::fromRgba(m_border), 1) : Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_fill));
        // Half a pixel of inset on each side keeps the 1 px outline wholly inside the widget
        // instead of being cut at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QRgb m_fill;
    QRgb m_border;
    qreal m_radius;
};

class ThinLine : public QWidget {
public:
    ThinLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor::fromRgba(palette::barBorder)); }
};

// The half-dark layer with a white spinner over an uploading thumbnail.
class UploadShade : public QWidget {
public:
    explicit UploadShade(QWidget *parent) : QWidget(parent)
    {
        // The thumbnail tile has no layout, so the shade sets its own place. It covers the picture
        // because it is created after it, and later siblings stack on top.
        setGeometry(0, 0, ThumbFlow::kTile, ThumbFlow::kTile);
        auto *layout = new QHBoxLayout(this);
        auto *spinner = new CircularProgress(24, 2.5);
        spinner->setColor(QColor::fromRgba(palette::white));
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, AppColors::black50());
    }
};

// The small round dark button with a white cross.
class RemoveDot : public TapRow {
public:
    // Radius 10 on a 20 px square makes a full circle. The parent is set afterwards because the
    // base is constructed without one.
    RemoveDot(QWidget *parent) : TapRow(AppColors::black60(), 10)
    {
        setParent(parent);
        setFixedSize(20, 20);
        setLabel(QStringLiteral("删除图片"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base paints the dark disc first; the cross then goes on top, 12 px wide with 4 px
        // left on each side.
        TapRow::paintEvent(event);
        QPainter p(this);
        KitIcons::paint(p, QRectF(4, 4, 12, 12), QStringLiteral("close"), QColor::fromRgba(palette::white));
    }
};

// The two contacts side by side, 36 px apart and centred; one above the other where the
// width is too small for both.
class ContactRow : public QWidget {
public:
    static constexpr int kGap = 36;

    ContactRow(QLabel *first, QLabel *second) : m_first(first), m_second(second)
    {
        for (QLabel *l : {first, second}) {
            l->setParent(this);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Asks the same question as resizeEvent, so the height reserved here matches the arrangement
    // made there; the 4 is the space between two stacked lines.
    int heightForWidth(int width) const override
    {
        const int line = m_first->sizeHint().height();
        return fitsOnOneLine(width) ? line : 2 * line + 4;
    }
    QSize sizeHint() const override
    {
        const int w = m_first->sizeHint().width() + kGap + m_second->sizeHint().width();
        return {w, heightForWidth(w)};
    }
    // A minimum width of 0 lets a layout squeeze the row below its one-line width, which is when
    // the stacked form takes over.
    QSize minimumSizeHint() const override { return {0, m_first->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize a = m_first->sizeHint();
        const QSize b = m_second->sizeHint();
        if (fitsOnOneLine(width())) {
            // Centres the pair as one block: in 400 px with labels of 150 and 130, left is (400 -
            // 150 - 36 - 130) / 2 = 42 and the second label starts at 228, leaving 42 px on the
            // right too.
            const int left = (width() - a.width() - kGap - b.width()) / 2;
            m_first->setGeometry(left, 0, a.width(), a.height());
            m_second->setGeometry(left + a.width() + kGap, 0, b.width(), b.height());
        } else {
            // Stacked labels span the whole width, so the text has to be centred by alignment.
            // Side by side each label is as wide as its hint, and alignment makes no difference.
            m_first->setGeometry(0, 0, width(), a.height());
            m_second->setGeometry(0, a.height() + 4, width(), b.height());
            m_first->setAlignment(Qt::AlignHCenter);
            m_second->setAlignment(Qt::AlignHCenter);
        }
    }

private:
    bool fitsOnOneLine(int width) const
    {
        return m_first->sizeHint().width() + kGap + m_second->sizeHint().width() <= width;
    }

    QLabel *m_first;
    QLabel *m_second;
};

}  // namespace

// Without a cubit it makes one. A passed cubit is taken over just the same: it becomes a child of
// the view and is closed and deleted with it.
FeedbackView::FeedbackView(Layout layout, FeedbackCubit *cubit, QWidget *parent)
    : QWidget(parent), m_layout(layout), m_cubit(cubit ? cubit : makeFeedbackCubit())
{
    m_cubit->setParent(this);
    QWidget *form = buildForm();
    const bool phone = layout == Layout::phone;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (phone) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new CustomNavigationBar({.title = QStringLiteral("问题反馈"), .backButtonType = BackButtonType::circle}));
        column->addWidget(scrollColumn(form), 1);
        outer->addWidget(new CustomBgView(page, QStringLiteral("assets/images/page_bg.png"),
                                          QColor::fromRgba(palette::webPageBackground)));
    } else {
        auto *page = new QWidget;
        fillBackground(page, palette::white);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(24, 30, 48, 24);
        column->setSpacing(16);
        column->addWidget(frameLabel(QStringLiteral("问题反馈"), 18, 600, palette::titleText));
        auto *panel = new Panel(palette::barBackground, palette::barBorder, 12);
        auto *panelLayout = new QVBoxLayout(panel);
        // The scroll bar stays clear of the rounded corners; the form keeps its place.
        panelLayout->setContentsMargins(4, 8, 4, 8);
        panelLayout->addWidget(scrollColumn(form));
        column->addWidget(panel, 1);
        outer->addWidget(page);
    }
    // The signal reports later changes only, so the state the cubit already holds is shown by the
    // direct call that follows.
    connect(m_cubit, &StateHolder::changed, this, &FeedbackView::render);
    render();
}

// Child objects are deleted by the base destructor, after this body. Closing first means that an
// upload or a submission still waiting finds the cubit closed and leaves without emitting.
FeedbackView::~FeedbackView()
{
    if (m_cubit)
        m_cubit->close();
}

QWidget *FeedbackView::buildForm()
{
    const bool phone = m_layout == Layout::phone;
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    if (phone)
        column->setContentsMargins(16, 16, 16, 24);
    else
        column->setContentsMargins(13, 13, 13, 17);  // inside the panel's own margins
    column->setSpacing(0);

    // Description.
    column->addWidget(requiredLabel(phone ? QStringLiteral("问题反馈") : QStringLiteral("问题描述")));
    column->addSpacing(10);
    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("descriptionField"));
    m_field->setAccessibleName(QStringLiteral("问题描述"));
    m_field->setPlaceholderText(QStringLiteral("请详细描述您遇到的问题或者建议..."));
    m_field->setFont(AppFonts::font(14));
    m_field->setFrameShape(QFrame::NoFrame);
    // Tab leaves the field instead of typing a tab character; the focus order set in
    // rebuildThumbnails depends on it.
    m_field->setTabChangesFocus(true);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_counter = frameLabel(QString(), 12, 400, palette::symbolGrey);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignRight);
    auto *box = new Panel(palette::white, phone ? 0 : palette::barBorder, phone ? 12 : 8);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 8);
    boxLayout->setSpacing(4);
    boxLayout->addWidget(m_field, 1);
    if (phone) {
        // Measured from the field's own font, so the font must be set before this. With a line
        // spacing of 20 and a document margin of 4 the field is 5 * 20 + 8 + 2 = 110 px high.
        const int lines = QFontMetrics(m_field->font()).lineSpacing() * kPhoneFieldLines;
        m_field->setFixedHeight(lines + 2 * int(m_field->document()->documentMargin()) + 2);
        boxLayout->addWidget(m_counter);
        column->addWidget(box);
    } else {
        box->setFixedHeight(120);
        column->addWidget(box);
        column->addSpacing(6);
        column->addWidget(m_counter);
    }
    limitUnits(m_field, FeedbackCubit::kMaxFieldLength);
    connect(m_field, &QPlainTextEdit::textChanged, this, &FeedbackView::onTextEdited);
    column->addSpacing(24);

    // Screenshots.
    column->addWidget(optionalLabel());
    column->addSpacing(12);
    m_thumbs = new ThumbFlow(phone ? 8 : 12);
    column->addWidget(m_thumbs);
    column->addSpacing(32);

    // Submit.
    m_submit = new AccountButton(QStringLiteral("提交"), AccountButton::primaryLook(16, ui::PrimaryLook::flat(ui::palette::feedbackSubmit)));
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setFixedHeight(46);
    // The coroutine is started and not awaited: its progress returns through the state, its
    // outcome through toasts.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->submitFeedback();
    });
    if (phone) {
        column->addWidget(m_submit);
    } else {
        // 343 wide and centred, narrower only in a pane too narrow for it: the button takes
        // the row's width up to its maximum, the two ends share what is left.
        m_submit->setMaximumWidth(343);
        auto *submitRow = new QHBoxLayout;
        submitRow->addStretch(1);
        submitRow->addWidget(m_submit, 1000);
        submitRow->addStretch(1);
        column->addLayout(submitRow);
    }
    column->addSpacing(32);

    // Contact.
    const AppSettings &settings = AppSettings::current();
    if (phone) {
        QLabel *title = frameLabel(QStringLiteral("联系我们"), 14, 600, palette::onSurface);
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
    } else {
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(12);
        titleRow->addWidget(new ThinLine, 1, Qt::AlignVCenter);
        titleRow->addWidget(frameLabel(QStringLiteral("联系我们"), 14, 600, palette::onSurface));
        titleRow->addWidget(new ThinLine, 1, Qt::AlignVCenter);
        column->addLayout(titleRow);
    }
    column->addSpacing(12);
    QLabel *email = frameLabel(QStringLiteral("邮箱：") + settings.supportEmail, 13, 400, palette::textGrey);
    QLabel *tel = frameLabel(QStringLiteral("电话：") + (phone ? settings.supportPhone : settings.desktopSupportPhone), 13, 400,
                             palette::textGrey);
    email->setObjectName(QStringLiteral("contactEmail"));
    tel->setObjectName(QStringLiteral("contactPhone"));
    column->addWidget(new ContactRow(email, tel));
    column->addStretch(1);
    return form;
}

QString FeedbackView::counterText() const { return m_counter->text(); }

// The cubit's change comes back to render, which finds the same text in the field and leaves it
// and the cursor alone.
void FeedbackView::onTextEdited()
{
    if (m_cubit)
        m_cubit->updateDescription(m_field->toPlainText());
}

void FeedbackView::render()
{
    if (!m_cubit)
        return;
    const FeedbackState &s = m_cubit->state();
    // Writes the field only when the state holds other text, as after a successful submission
    // clears it. Setting equal text on every key press would throw away the cursor position and
    // the undo history.
    if (m_field->toPlainText() != s.description) {
        // Without the blocker, setting the text would emit textChanged and send it straight back
        // to the cubit from within its own update.
        const QSignalBlocker block(m_field);
        m_field->setPlainText(s.description);
        // setPlainText leaves the cursor at the start.
        m_field->moveCursor(QTextCursor::End);
    }
    m_counter->setText(QString::number(s.description.size()) + QStringLiteral("/500"));
    // The flag forces the first build: an empty list equals the initially shown one, yet the add
    // tile still has to be made. Later comparisons include the upload flag and address, so a
    // finished upload also swaps its shade for a remove button.
    if (!m_thumbsBuilt || s.images != m_shownImages)
        rebuildThumbnails(s.images);
    // Busy, it refuses presses itself and keeps the keyboard for a retry.
    m_submit->setBusy(s.isLoading);
}

// Makes new tiles for the whole list, hands them to the flow and then sets the focus order. The
// remove list gets one entry per image, null while it uploads, so its indexes match those of the
// images.
void FeedbackView::rebuildThumbnails(const QList<ImageItem> &images)
{
    m_thumbsBuilt = true;
    m_shownImages = images;
    m_removes.clear();
    QList<QWidget *> tiles;
    for (int i = 0; i < images.size(); ++i) {
        const ImageItem &item = images.at(i);
        auto *tile = new QWidget;
        auto *picture = new LocalPicture(ThumbFlow::kTile, ThumbFlow::kTile, 8, tile);
        picture->setPath(item.localPath);
        if (item.isUploading) {
            // The tile owns the shade through the parent, so no pointer is kept. A picture that is
            // still uploading gets no remove button.
            new UploadShade(tile);
            m_removes.append(nullptr);
        } else {
            auto *remove = new RemoveDot(tile);
            remove->setObjectName(QStringLiteral("removeImage"));
            // Sits 4 px from the top and right edges: 100 - 4 - 20 = 76.
            remove->move(ThumbFlow::kTile - 4 - remove->width(), 4);
            // The captured index is the position at this build. It stays right because a change to
            // the list replaces the tiles, and their handlers with them.
            connect(remove, &TapRow::clicked, this, [this, i] {
                if (m_cubit)
                    m_cubit->removeImage(i);
            });
            m_removes.append(remove);
        }
        tiles.append(tile);
    }
    // The old add tile is among those the flow is about to delete, so the pointer is cleared
    // first; it stays null when five images are present.
    m_add = nullptr;
    if (images.size() < FeedbackCubit::kMaxImages) {
        m_add = new TapRow(QColor::fromRgba(palette::white), 8);
        m_add->setObjectName(QStringLiteral("addImageTile"));
        m_add->setLabel(QStringLiteral("上传图片"));
        auto *layout = new QVBoxLayout(m_add);
        layout->setSpacing(6);
        layout->addStretch(1);
        layout->addWidget(new IconView(QStringLiteral("assets/images/mine/icon_my_pic.png"), 32), 0, Qt::AlignHCenter);
        QLabel *caption = frameLabel(QStringLiteral("上传图片"), 12, 400, palette::symbolGrey);
        caption->setAlignment(Qt::AlignHCenter);
        layout->addWidget(caption);
        layout->addStretch(1);
        connect(m_add, &TapRow::clicked, this, &FeedbackView::pickImage);
        tiles.append(m_add);
    }
    // Has to come before the focus order, because setTabOrder works only on widgets in the same
    // window and the new tiles join it here.
    m_thumbs->setTiles(tiles);
    // Tab follows the screen: the tiles are made after "提交", which comes after them.
    QWidget *previous = m_field;
    for (QWidget *stop : m_removes) {
        if (stop) {
            setTabOrder(previous, stop);
            previous = stop;
        }
    }
    if (m_add)
        setTabOrder(previous, m_add);
    // Closes the chain from the field through the remove buttons and the add tile to the submit
    // button. With five images there is no add tile, and the last remove button leads straight to
    // submit; if all are uploading, the field does.
    setTabOrder(m_add ? static_cast<QWidget *>(m_add) : previous, m_submit);
}

void FeedbackView::pickImage()
{
    // The view is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would vanish with the temporary lambda at the first suspension. The
    // QPointer turns null if the view is destroyed while the picker is open.
    [](QPointer<FeedbackView> self) -> QCoro::Task<> {
        std::exception_ptr failure;
        std::optional<QString> path;
        try {
            path = co_await ImageUtil::pickImageFromGallery(85, 1920, 1920);
        } catch (...) {
            // Only stored here, so that success and failure both pass the check for a living view
            // before anything uses it.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            self->reportPickFailure(failure);
            co_return;
        }
        // An empty path without a failure ends quietly, with no message. The view is not used
        // after this wait, so it may go away during the upload.
        if (path && self->m_cubit)
            co_await self->m_cubit->addImage(*path);
    }(this);
}

void FeedbackView::reportPickFailure(std::exception_ptr error)
{
    // On the desktop a failure is logged and nothing is shown. On the phone only a permission
    // failure goes on to the question below.
    if (m_layout == Layout::desktop || !isPermissionFailure(error)) {
        if (m_layout == Layout::desktop)
            logPick(error);
        return;
    }
    [](QPointer<FeedbackView> self) -> QCoro::Task<> {
        const bool toSettings = co_await askPhotoSettings();
        // The view can disappear while the card is open; then, as after a refusal, no toast
        // follows.
        if (!toSettings || !self)
            co_return;
        ToastUtil::show(QStringLiteral("请在系统设置中开启相册访问权限"));
    }(this);
}

// The phone form of the view; the layout passed here decides the frame, margins and contact
// number, and how pick failures are reported.
FeedbackScreen::FeedbackScreen(FeedbackCubit *cubit, QWidget *parent) : FeedbackView(Layout::phone, cubit, parent)
{
    setObjectName(QStringLiteral("FeedbackScreen"));
}

// The desktop form, with the same fields and the same cubit logic as the phone screen.
FeedbackPage::FeedbackPage(FeedbackCubit *cubit, QWidget *parent) : FeedbackView(Layout::desktop, cubit, parent)
{
    setObjectName(QStringLiteral("FeedbackPage"));
}

}  // namespace app::account
