/*
 * Shows one avatar as a card: a picture under a shade with its texts, and two real buttons on top.
 * The picture and texts form the face, which worker threads paint into an image and a cache shared
 * by the cards keeps under a key made of content, size and pixel ratio. A card asks for its face
 * in refreshFace(), shows a placeholder meanwhile and takes the result in faceLanded(). Cache and
 * waiting list belong to the GUI thread; workers get copies and post their images back. New data
 * or a new size drops the old face before another is asked for.
 */
#include "app/presentation/explore/explore_avatar_card.h"

#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QPixmap>
#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace app {

namespace {

constexpr qreal kCardPadding = 12;
// Also the width of the follow circle. The face keeps this strip free at its bottom and
// placeButtons() puts the buttons there, so both must use the same values.
constexpr qreal kActionHeight = 34;
constexpr qreal kChipHeight = 20;
constexpr qreal kChipGap = 6;
constexpr qreal kIntroLineGap = 2;

QFont cardNameFont() { return ui::AppFonts::font(16, 600); }
QFont cardChipFont() { return ui::AppFonts::font(11, 500); }
QFont cardIntroFont() { return ui::AppFonts::font(12); }
QFont cardChatFont() { return ui::AppFonts::font(14, 600); }

// At most `maxLines` lines of `text` in `width`, the last one cut with an ellipsis.
QStringList cardTextLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QString flat = text;
    // Line breaks become spaces, so the text fills the few lines it has. One character replaces
    // one, which keeps the length unchanged.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is broken here; its text length is only meaningful after the width is set.
        line.setLineWidth(width);
        const int start = line.textStart();
        // On the last allowed line with text left over, the whole rest is elided, not just this
        // line's part. With 50 characters, 2 lines and 20 on each, the second line becomes
        // characters 20 to 49 cut to the width.
        if (lines.size() == maxLines - 1 && start + line.textLength() < flat.size()) {
            lines << metrics.elidedText(flat.mid(start), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(start, line.textLength());
    }
    layout.endLayout();
    return lines;
}

// The chips laid out left to right, wrapping, at most two rows; relative to (0, 0).
QList<QRectF> cardChipRects(const QStringList &tags, qreal width)
{
    QList<QRectF> rects;
    const QFontMetricsF metrics(cardChipFont());
    qreal x = 0;
    qreal y = 0;
    for (const QString &tag : tags) {
        // 8 px of padding on each side of the tag; a tag wider than the row is cut to the row.
        const qreal w = std::min(width, metrics.horizontalAdvance(tag) + 16);
        // The first chip of a row never wraps, however wide. In 216 px, chips of 100 and 120 need
        // 100 + 6 + 120 = 226, so the second starts at (0, 24). The loop counts no rows: the bound
        // of two comes from cardTags() giving at most two tags.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + 4;
        }
        rects << QRectF(x, y, w, kChipHeight);
        x += w + kChipGap;
    }
    return rects;
}

// A kit picture drawn as KitIcons::paint draws it, from the image any thread may use.
void drawIcon(QPainter &p, const QRectF &rect, const QString &asset, qreal dpr)
{
    const QImage image = ui::KitIcons::image(asset, rect.size(), dpr);
    if (image.isNull())
        return;
    // The source rectangle is in image pixels and the target in logical ones, so an image made for
    // a high pixel ratio is scaled into place.
    p.drawImage(rect, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
}

// The face of a card `size` logical pixels at `dpr`: `picture` (null: the default one)
// under the shade with rounded corners, then the texts of `data` (none without data).
QImage paintCardFace(const ExploreAvatarCardData *data, const QImage &picture, QSize size, qreal dpr)
{
    // Runs on the workers as well as on the GUI thread, so it draws with QImage and its arguments
    // and never with QPixmap or a widget. An empty size gives a null image.
    if (size.isEmpty())
        return {};
    // Rounded up to whole device pixels: 200 x 325 at 1.5 gives 300 x 488. With the ratio set
    // before the painter starts, the drawing below can use logical pixels.
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, and the corners outside the clip are never painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    QPainterPath clip;
    clip.addRoundedRect(box, ExploreAvatarCard::radius, ExploreAvatarCard::radius);
    p.setClipPath(clip);

    if (!picture.isNull()) {
        // Covers the card whatever size it was decoded at.
        p.drawImage(coverRect(QSizeF(picture.size()), box), picture);
    } else {
        // The default picture keeps its proportions and covers the card.
        drawIcon(p, coverRect(QSizeF(240, 390), box), ExploreAvatarCard::defaultImage(), dpr);
    }
    // Runs upwards: position 0 is the card's bottom edge, where the texts are, and 1 the top.
    QLinearGradient shade(box.bottomLeft(), box.topLeft());
    shade.setColorAt(0, QColor::fromRgba(ui::palette::cardShadeBottom));
    shade.setColorAt(0.5, QColor::fromRgba(ui::palette::cardShadeMiddle));
    shade.setColorAt(1, QColor::fromRgba(ui::palette::transparent));
    p.fillRect(box, shade);
    if (!data)
        return image;

    const qreal inner = box.width() - 2 * kCardPadding;
    // The texts are stacked from the bottom up, and this is the lower edge of the space still
    // free. On a card 325 high it starts at 325 - 12 - 34 - 10 = 269, above the buttons.
    qreal bottom = box.height() - kCardPadding - kActionHeight - 10;

    const QFont introFont = cardIntroFont();
    const QFontMetricsF introMetrics(introFont);
    const QStringList intro = cardTextLines(data->briefIntroduction.value_or(QString()), introFont, inner, 2);
    p.setFont(introFont);
    p.setPen(QColor::fromRgba(ui::palette::cardIntro));
    const qreal introLine = introMetrics.height() + kIntroLineGap;
    // Last line first, as each step moves the free edge up by one line.
    for (qsizetype i = intro.size() - 1; i >= 0; --i) {
        bottom -= introLine;
        p.drawText(QRectF(kCardPadding, bottom, inner, introLine), Qt::AlignLeft | Qt::AlignVCenter, intro[i]);
    }
    if (!intro.isEmpty())
        bottom -= 6;

    if (!data->tags.isEmpty()) {
        const QList<QRectF> chips = cardChipRects(data->tags, inner);
        // The chips are laid out from y = 0, so the last one's lower edge is the block's height:
        // 20 for one row, 44 for two.
        const qreal rows = chips.last().bottom();
        const qreal top = bottom - rows;
        p.setFont(cardChipFont());
        const QFontMetricsF chipMetrics(p.font());
        for (qsizetype i = 0; i < chips.size(); ++i) {
            const QRectF chip = chips[i].translated(kCardPadding, top);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::cardChip));
            p.drawRoundedRect(chip, kChipHeight / 2, kChipHeight / 2);
            p.setPen(Qt::white);
            // Takes off the same 16 px that cardChipRects() added, so a tag is elided only when
            // its chip was cut to the row.
            p.drawText(chip.adjusted(8, 0, -8, 0), Qt::AlignCenter,
                       chipMetrics.elidedText(data->tags[i], Qt::ElideRight, chip.width() - 16));
        }
        bottom = top - 8;
    }

    const QFont nameFont = cardNameFont();
    const QFontMetricsF nameMetrics(nameFont);
    const qreal nameHeight = nameMetrics.height();
    // The 20 px kept back are the 4 px gap and the 16 px gender icon, so a long name cannot push
    // the icon out of the card.
    const QString name = nameMetrics.elidedText(data->name.value_or(QString()), Qt::ElideRight, inner - 20);
    const qreal nameWidth = nameMetrics.horizontalAdvance(name);
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(kCardPadding, bottom - nameHeight, nameWidth + 1, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    const qreal iconLeft = kCardPadding + nameWidth + (name.isEmpty() ? 0 : 4);
    drawIcon(p, QRectF(iconLeft, bottom - nameHeight / 2 - 8, 16, 16), ExploreAvatarCard::genderIcon(data->gender), dpr);
    return image;
}

}  // namespace

// The follow circle or the chat pill: painted, focusable, named for screen readers.
class ExploreAvatarCardButton : public QAbstractButton {
public:
    enum class Kind { follow, chat };

    // The follow kind gets its tooltip and accessible name from setFollowed(), which the card
    // calls right after making the button.
    ExploreAvatarCardButton(Kind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        if (kind == Kind::chat) {
            setText(QStringLiteral("对话"));
            setAccessibleName(text());
        }
    }

    void setFollowed(bool followed)
    {
        if (m_kind != Kind::follow)
            return;
        m_followed = followed;
        // Names what a click will do, not the current state. The click itself changes nothing
        // here; the new state comes back through setData().
        const QString name = followed ? QStringLiteral("取消关注") : QStringLiteral("关注");
        setToolTip(name);
        setAccessibleName(name);
        update();
    }
    bool followed() const { return m_followed; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        const qreal r = box.height() / 2;
        if (m_kind == Kind::follow) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::cardFollowCircle));
            p.drawEllipse(box);
            const QString icon = m_followed ? QStringLiteral("assets/images/explore/icon_attention.png")
                                            : QStringLiteral("assets/images/explore/icon_attention_norm.png");
            ui::KitIcons::paint(p, QRectF(box.center() - QPointF(9, 9), QSizeF(18, 18)), icon);
        } else {
            QLinearGradient g(box.topLeft(), box.topRight());
            g.setColorAt(0, QColor::fromRgba(ui::palette::gradientStart));
            g.setColorAt(1, QColor::fromRgba(ui::palette::gradientEnd));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(box, r, r);
            p.setFont(cardChatFont());
            const QFontMetricsF metrics(p.font());
            const qreal textWidth = metrics.horizontalAdvance(text());
            // Icon, gap and text are centred as one group: with a text 28 wide in a pill of 120
            // the group is 48 and starts at 60 - 24 = 36.
            const qreal total = 16 + 4 + textWidth;
            const qreal left = box.center().x() - total / 2;
            ui::KitIcons::paint(p, QRectF(left, box.center().y() - 8, 16, 16), QStringLiteral("assets/images/explore/icon_dialog.png"));
            p.setPen(Qt::white);
            p.drawText(QRectF(left + 20, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        }
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, box, r);
    }

private:
    Kind m_kind;
    bool m_followed = false;
};

QStringList cardTags(const std::optional<QString> &tags)
{
    QStringList out;
    // Skips empty pieces and stops after two: "a,,b,c" gives "a" and "b". A missing value splits
    // into one empty piece and gives an empty list.
    for (const QString &piece : tags.value_or(QString()).split(QLatin1Char(','))) {
        if (piece.isEmpty())
            continue;
        out << piece;
        if (out.size() == 2)
            break;
    }
    return out;
}

QRectF coverRect(QSizeF source, const QRectF &box)
{
    // Avoids a division by zero for a picture without a size.
    if (source.isEmpty())
        return box;
    // The larger scale wins, so the box is filled and the rest sticks out for the caller to clip.
    // 200 x 100 into 64 x 64 scales by 0.64 to 128 x 64, with 32 px over on the left and right.
    const qreal scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF shown = source * scale;
    return QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

ExploreAvatarCard::ExploreAvatarCard(QWidget *parent)
    : QWidget(parent),
      m_follow(new ExploreAvatarCardButton(ExploreAvatarCardButton::Kind::follow, this)),
      m_chat(new ExploreAvatarCardButton(ExploreAvatarCardButton::Kind::chat, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Gives the button its name and tooltip before any data arrives.
    m_follow->setFollowed(false);
    connect(m_follow, &QAbstractButton::clicked, this, [this] {
        if (onFollow)
            onFollow();
    });
    connect(m_chat, &QAbstractButton::clicked, this, [this] {
        if (onChat)
            onChat();
    });
    setMinimumSize(120, 180);
}

QAbstractButton *ExploreAvatarCard::followButton() const { return m_follow; }
QAbstractButton *ExploreAvatarCard::chatButton() const { return m_chat; }

QString ExploreAvatarCard::genderIcon(const std::optional<QString> &gender)
{
    // The codes are compared as text; a missing value equals neither and gets the third icon.
    if (gender == QStringLiteral("0"))
        return QStringLiteral("assets/images/explore/icon_porce_male.png");
    if (gender == QStringLiteral("1"))
        return QStringLiteral("assets/images/explore/icon_porce_female.png");
    return QStringLiteral("assets/images/explore/icon_porce_other.png");
}

QString ExploreAvatarCard::defaultImage() { return QStringLiteral("assets/images/explore/img_default.png"); }

QString ExploreAvatarCard::profileLocation(const std::optional<QString> &avatarCode)
{
    // An empty result means there is no page to open, and activate() then does nothing.
    if (!avatarCode || avatarCode->isEmpty())
        return {};
    return routeLocation(QStringLiteral("/profile"), {{QStringLiteral("avatarCode"), *avatarCode}});
}

void ExploreAvatarCard::setData(ExploreAvatarCardData data)
{
    // Both comparisons have to run before the new data replaces the old.
    const bool newPicture = data.imageUrl != m_data.imageUrl;
    // The follow state and the chat button are left out on purpose: the buttons are separate
    // widgets, so a change there needs no new face.
    const bool newFace = newPicture || data.name != m_data.name || data.gender != m_data.gender
        || data.tags != m_data.tags || data.briefIntroduction != m_data.briefIntroduction;
    m_data = std::move(data);
    // Another avatar's face is never shown, not even until this one's comes.
    if (newFace)
        dropFace();
    m_follow->setFollowed(m_data.followed);
    m_chat->setVisible(m_data.showChatButton);
    const QString name = m_data.name.value_or(QString());
    setAccessibleName(name.isEmpty() ? QStringLiteral("分身") : name);
    setAccessibleDescription(m_data.briefIntroduction.value_or(QString()));
    if (newPicture) {
        // Clearing the requested size lets requestImage() load again at an unchanged size, and the
        // new generation makes it ignore answers that belong to the old picture.
        m_image = QImage();
        m_requested = QSize();
        ++m_generation;
        requestImage();
    }
    placeButtons();
    refreshFace();
    update();
}

void ExploreAvatarCard::requestImage()
{
    const QString url = m_data.imageUrl.value_or(QString());
    // Without a size there is nothing to ask for yet; resizeEvent() calls again.
    if (url.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // This size was already asked for with the current picture, so repeated calls start no second
    // load.
    if (pixels == m_requested)
        return;
    m_requested = pixels;
    // A cached picture is taken at once, so the card skips the step over the default picture.
    if (const std::optional<QImage> cached = ui::ImageLoader::instance().cached(url, pixels, ui::ImageFit::cover)) {
        m_image = *cached;
        refreshFace();
        update();
        return;
    }
    // The answer may come after the card is gone or has been given another picture; the guarded
    // pointer catches the first case, the generation the second.
    const int generation = m_generation;
    const QPointer<ExploreAvatarCard> self(this);
    ui::ImageLoader::instance().load(url, pixels, ui::ImageFit::cover, this, [self, generation](const QImage &image) {
        if (!self || generation != self->m_generation)
            return;
        // A failed picture leaves the default one.
        if (!image.isNull()) {
            self->m_image = image;
            self->refreshFace();
        }
    });
}

void ExploreAvatarCard::placeButtons()
{
    // The same strip that paintCardFace() leaves empty. On a card 240 wide the chat pill starts at
    // 54 and is 174 wide; without the pill the circle moves to the right edge, at 194.
    const qreal top = height() - kCardPadding - kActionHeight;
    if (m_data.showChatButton) {
        m_follow->setGeometry(QRectF(kCardPadding, top, kActionHeight, kActionHeight).toRect());
        const qreal left = kCardPadding + kActionHeight + 8;
        m_chat->setGeometry(QRectF(left, top, width() - kCardPadding - left, kActionHeight).toRect());
    } else {
        m_follow->setGeometry(QRectF(width() - kCardPadding - kActionHeight, top, kActionHeight, kActionHeight).toRect());
    }
}

void ExploreAvatarCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The old face has the old size, so it goes before the buttons are placed and the picture and
    // face are asked for again.
    if (event->oldSize() != event->size())
        dropFace();
    placeButtons();
    requestImage();
    refreshFace();
}

// The faces of the cards, painted on a worker and kept by what they show and their size,
// shared by every card: a scroll step only copies finished pictures. Each face is painted
// once however many cards ask; one that lands for a card showing something else by then
// is kept and repaints nothing, and one no card waits for any more is not painted.
class CardFaces : public QObject {
public:
    static CardFaces &instance()
    {
        // Has to be used first on the GUI thread, since landed() is queued to the thread that made
        // this object. The post routine stops the workers when the application object goes.
        static CardFaces *faces = [] {
            auto *f = new CardFaces;  // lives as long as the application
            qAddPostRoutine([] { CardFaces::instance().shutDown(); });
            return f;
        }();
        return *faces;
    }

    QPixmap face(const QString &key) const
    {
        // A miss gives a null pixmap. The hit is returned by value, as the cache may delete its
        // own entry at the next insert.
        const QPixmap *face = m_faces.object(key);
        return face ? *face : QPixmap();
    }

    // The card's look until its face comes: the default picture under the shade, no texts.
    QPixmap placeholder(QSize size, qreal dpr)
    {
        // The word in front keeps this key apart from those of faceKey(), which start with the
        // width. Painted on the GUI thread, but shared by cards of the same size.
        const QString key = QStringLiteral("placeholder|%1x%2@%3").arg(size.width()).arg(size.height()).arg(dpr);
        QPixmap face = this->face(key);
        if (face.isNull()) {
            face = QPixmap::fromImage(paintCardFace(nullptr, QImage(), size, dpr));
            keep(key, face);
        }
        return face;
    }

    // `card` now wants the face `key` instead of `previous`.
    void request(ExploreAvatarCard *card, const QString &previous, const QString &key, ExploreAvatarCardData data,
                 QImage picture, QSize size, qreal dpr)
    {
        // Leaves the old job first, so a card waits for one face at a time.
        forget(card, previous);
        auto it = m_waiting.find(key);
        if (it != m_waiting.end()) {
            it->cards.append(card);
            // Revives a job the other cards had given up. If the worker already skipped it,
            // landed() starts it again.
            it->dropped->store(false);
            return;
        }
        Job &job = m_waiting[key];
        job.cards.append(card);
        job.data = std::move(data);
        job.picture = std::move(picture);
        job.size = size;
        job.dpr = dpr;
        start(key, job);
    }

    // `card` no longer wants `key`; a face nobody waits for is not painted.
    void forget(ExploreAvatarCard *card, const QString &key)
    {
        auto it = m_waiting.find(key);
        if (it == m_waiting.end())
            return;
        // The entry stays even when no card is left, until the worker's result lands; removing it
        // here would let a second job start for the same key.
        it->cards.removeAll(card);
        it->cards.removeAll(nullptr);
        if (it->cards.isEmpty())
            it->dropped->store(true);
    }

    int inFlight() const { return int(m_waiting.size()); }

private:
    struct Job {
        QList<QPointer<ExploreAvatarCard>> cards;
        // Shared with the worker, which can outlive this entry, and atomic because the GUI thread
        // may change it while the worker reads it.
        std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);
        ExploreAvatarCardData data;
        QImage picture;
        QSize size;
        qreal dpr = 1;
    };

    CardFaces() { m_pool.setMaxThreadCount(2); }

    void start(const QString &key, const Job &job)
    {
        // Captures copies of the job's fields, so the worker never touches the waiting list or the
        // cache.
        m_pool.start([this, key, dropped = job.dropped, data = job.data, picture = job.picture, size = job.size,
                      dpr = job.dpr] {
            QImage face;
            // Checked once, before painting. A face given up during painting is still finished and
            // kept.
            if (!dropped->load())
                face = paintCardFace(&data, picture, size, dpr);
            // Posted for a skipped face too, because landed() is what removes the waiting entry.
            QMetaObject::invokeMethod(
                this, [this, key, face = std::move(face)]() mutable { landed(key, std::move(face)); }, Qt::QueuedConnection);
        });
    }

    void landed(const QString &key, QImage image)
    {
        auto it = m_waiting.find(key);
        if (it == m_waiting.end())
            return;
        it->cards.removeAll(nullptr);
        // A null image here means the job was skipped. That holds only as long as no empty size is
        // requested, which would give null each time and restart without end; refreshFace() keeps
        // such sizes out.
        if (image.isNull() && !it->cards.isEmpty()) {
            // Dropped, then wanted again before the worker came to it.
            it->dropped->store(false);
            start(key, *it);
            return;
        }
        // The entry is removed before the cards are told, so a later request for this key starts
        // afresh.
        const QList<QPointer<ExploreAvatarCard>> cards = m_waiting.take(key).cards;
        if (image.isNull())
            return;
        // Converted here because a QPixmap belongs to the GUI thread.
        const QPixmap face = QPixmap::fromImage(std::move(image));
        keep(key, face);
        for (const QPointer<ExploreAvatarCard> &card : cards) {
            if (card)
                card->faceLanded(key, face);
        }
    }

    void keep(const QString &key, const QPixmap &face)
    {
        // The cost is in KiB at 4 bytes a pixel: 300 x 488 counts 571, so the limit of 49152 holds
        // about 86 such faces. The lower bound of 1 stops tiny faces from counting as free.
        m_faces.insert(key, new QPixmap(face), std::max<qsizetype>(1, qsizetype(face.width()) * face.height() * 4 / 1024));
    }

    void shutDown()
    {
        // Drops the jobs not yet started, then waits for those being painted.
        m_pool.clear();
        m_pool.waitForDone();
    }

    // Bounded: faces far from the view are painted again when they come back.
    QCache<QString, QPixmap> m_faces{48 * 1024};  // KiB
    QHash<QString, Job> m_waiting;
    QThreadPool m_pool;
};

ExploreAvatarCard::~ExploreAvatarCard()
{
    if (!m_faceKey.isEmpty())
        CardFaces::instance().forget(this, m_faceKey);
}

// Counts keys, not cards, and includes faces given up whose result has not come back yet.
int ExploreAvatarCard::facesInFlight() { return CardFaces::instance().inFlight(); }

QString ExploreAvatarCard::faceKey(qreal dpr) const
{
    const ExploreAvatarCardData &d = m_data;
    // A control character that hardly occurs in names or introductions, so neighbouring fields do
    // not run into each other.
    const QChar sep(0x1F);
    // The picture's address enters the key only once the picture is there. The same card therefore
    // has one key with the default picture and another afterwards, and that change makes
    // refreshFace() ask for a new face.
    return QString::number(width()) + QLatin1Char('x') + QString::number(height()) + QLatin1Char('@')
        + QString::number(dpr) + sep + (m_image.isNull() ? QStringLiteral("-") : d.imageUrl.value_or(QString())) + sep
        + d.name.value_or(QString()) + sep + d.gender.value_or(QStringLiteral("-")) + sep + d.tags.join(sep) + sep
        + d.briefIntroduction.value_or(QString());
}

void ExploreAvatarCard::refreshFace()
{
    // A card out of view (a spare one, or not laid out yet) waits until it is shown.
    if (width() <= 0 || height() <= 0 || !isVisible())
        return;
    const qreal dpr = devicePixelRatioF();
    QString key = faceKey(dpr);
    // Makes repeated calls cheap, which matters because paintEvent() calls this each time.
    if (key == m_faceKey)
        return;
    // The new key has to be stored before the request or faceLanded(), as faceLanded() accepts a
    // face only under the stored key.
    const QString previous = std::exchange(m_faceKey, std::move(key));
    CardFaces &faces = CardFaces::instance();
    const QPixmap face = faces.face(m_faceKey);
    if (face.isNull()) {
        // The face shown so far stays until the new one lands. So when just the picture arrives,
        // the card keeps its texts and does not fall back to the placeholder.
        faces.request(this, previous, m_faceKey, m_data, m_image, size(), dpr);
        return;
    }
    // Found in the cache, but the card may still be waiting for its previous face and has to leave
    // that job.
    faces.forget(this, previous);
    faceLanded(m_faceKey, face);
}

void ExploreAvatarCard::dropFace()
{
    if (!m_faceKey.isEmpty())
        CardFaces::instance().forget(this, m_faceKey);
    m_faceKey.clear();
    // With no face left, paintEvent() shows the placeholder until the next one lands.
    m_face = QPixmap();
    m_faceShown.clear();
}

void ExploreAvatarCard::faceLanded(const QString &key, const QPixmap &face)
{
    // The card may have moved on to other data or another size since it asked.
    if (key != m_faceKey)
        return;
    m_face = face;
    m_faceShown = key;
    update();
}

void ExploreAvatarCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // refreshFace() skips hidden cards, so whatever was set meanwhile is caught up here.
    refreshFace();
}

void ExploreAvatarCard::paintEvent(QPaintEvent *)
{
    // Also notices a changed pixel ratio, for instance on another screen, since the ratio is part
    // of the key.
    refreshFace();
    QPainter p(this);
    if (!m_face.isNull())
        p.drawPixmap(0, 0, m_face);
    else
        p.drawPixmap(0, 0, CardFaces::instance().placeholder(size(), devicePixelRatioF()));
    // Drawn over the face and not into it, so a focus change needs no new face.
    if (ui::showsFocusRing(this)) {
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintFocusRing(p, QRectF(rect()), radius);
    }
}

QImage ExploreAvatarCard::renderFace(const ExploreAvatarCardData &data, const QImage &picture, QSize size, qreal dpr)
{
    // Paints at once in the calling thread, past the cache and the workers.
    return paintCardFace(&data, picture, size, dpr);
}

void ExploreAvatarCard::activate()
{
    // Three cases: a handler replaces the profile page, a handler that is set but empty makes a
    // tap do nothing, and no handler at all opens the profile.
    if (onTap) {
        if (*onTap)
            (*onTap)();
        return;
    }
    const QString location = profileLocation(m_data.avatarCode);
    if (location.isEmpty())
        return;
    if (AppRouter *router = AppRouter::root())
        router->push(location);
}

void ExploreAvatarCard::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // A plain QWidget ignores the press, which would pass it on to the parent; accepting it keeps
    // the click with the card.
    event->accept();
}

void ExploreAvatarCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared on any release. The tap counts only if the left button goes up inside the card, so
    // dragging off cancels it.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void ExploreAvatarCard::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExploreAvatarCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Only the focus ring changes, so a repaint is enough.
    update();
}

void ExploreAvatarCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace app
