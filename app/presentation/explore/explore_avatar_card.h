#pragma once
// The card of one public avatar in every avatar grid of discovery: the picture (or the
// default one) under a dark shade, the name with the gender mark, up to two tag chips,
// two lines of introduction, the follow circle and, when shown, "对话". The card only
// shows what it is given; its users decide what following, chatting and a tap do.
// Without a tap action a tap opens the avatar's profile route.
#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace app {

struct ExploreAvatarCardData {
    std::optional<QString> avatarCode{};
    std::optional<QString> imageUrl{};
    std::optional<QString> name{};
    std::optional<QString> gender{};
    QStringList tags{};
    std::optional<QString> briefIntroduction{};
    bool followed = false;
    bool showChatButton = true;

    bool operator==(const ExploreAvatarCardData &) const = default;
};

// Where a picture of `source` size lies to cover `box`, centred.
QRectF coverRect(QSizeF source, const QRectF &box);

// The card's tags: the text split at ",", empty pieces dropped, the first two kept.
QStringList cardTags(const std::optional<QString> &tags);

// A card of one avatar record (a public avatar or a popular one).
template <typename Avatar>
ExploreAvatarCardData exploreCardData(const Avatar &a, bool showChatButton)
{
    ExploreAvatarCardData d;
    d.avatarCode = a.avatarCode;
    d.imageUrl = a.avatarUrl;
    d.name = a.name;
    d.gender = a.gender;
    d.tags = cardTags(a.tags);
    d.briefIntroduction = a.briefIntroduction;
    d.followed = a.isFavorited.value_or(false);
    d.showChatButton = showChatButton;
    return d;
}

class ExploreAvatarCardButton;
class CardFaces;

class ExploreAvatarCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 24;

    explicit ExploreAvatarCard(QWidget *parent = nullptr);
    ~ExploreAvatarCard() override;

    void setData(ExploreAvatarCardData data);
    const ExploreAvatarCardData &data() const { return m_data; }

    std::function<void()> onFollow;
    std::function<void()> onChat;
    // None: a tap opens "/profile" for the card's code (nothing without a code).
    std::optional<std::function<void()>> onTap;

    // "0" male, "1" female, anything else (or none) the third mark.
    static QString genderIcon(const std::optional<QString> &gender);
    static QString defaultImage();
    // The location the default tap opens; empty without a code.
    static QString profileLocation(const std::optional<QString> &avatarCode);

    QAbstractButton *followButton() const;
    QAbstractButton *chatButton() const;
    // Whether the default picture is what the card shows now.
    bool showsDefaultImage() const { return m_image.isNull(); }
    // What a tap outside the buttons does.
    void activate();

    // Whether the card waits for its face from the painting worker (it shows the bare
    // default picture meanwhile).
    bool facePending() const { return !m_faceKey.isEmpty() && m_faceShown != m_faceKey; }
    // The card's face without its buttons and focus ring: `picture` (null: the default one)
    // under the shade, with the texts, `size` logical pixels at `dpr`. Safe on any thread.
    static QImage renderFace(const ExploreAvatarCardData &data, const QImage &picture, QSize size, qreal dpr);
    // Faces being painted on the worker now.
    static int facesInFlight();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class CardFaces;
    void requestImage();
    void placeButtons();
    // Asks for the face of what the card shows now, unless it has it or waits for it.
    void refreshFace();
    void faceLanded(const QString &key, const QPixmap &face);
    // Forgets the face shown and the one asked for (another avatar or size comes).
    void dropFace();
    QString faceKey(qreal dpr) const;

    ExploreAvatarCardData m_data;
    ExploreAvatarCardButton *m_follow;
    ExploreAvatarCardButton *m_chat;
    QImage m_image;
    // The face last shown and what it shows; kept while a picture's face is on its way, so
    // the texts stay.
    QPixmap m_face;
    QString m_faceShown;
    // The face the card wants.
    QString m_faceKey;
    QSize m_requested;
    int m_generation = 0;
    bool m_pressed = false;
};

}  // namespace app
