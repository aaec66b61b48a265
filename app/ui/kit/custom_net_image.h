#pragma once
// A picture from the network with the app's placeholder and error views, in two kinds:
// portraits (round, a person symbol) and other pictures (a photo symbol while loading,
// a red symbol and "图片加载失败" when it failed). CustomAvatarImage is the round
// portrait of one size.

#include "app/ui/kit/image_loader.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace app::ui {

enum class CustomNetImageType { normal, avatar };

struct CornerRadii {
    qreal topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static CornerRadii all(qreal r) { return {r, r, r, r}; }
    bool operator==(const CornerRadii &) const = default;
};

class CustomNetImage : public QWidget {
    Q_OBJECT
public:
    enum class Phase { empty, loading, loaded, failed };

    struct Options {
        std::optional<QString> url{};
        std::optional<qreal> width{};
        std::optional<qreal> height{};
        ImageFit fit = ImageFit::cover;
        std::optional<CornerRadii> borderRadius{};
        CustomNetImageType type = CustomNetImageType::normal;
        QWidget *placeholder = nullptr;  // taken over
        QWidget *errorView = nullptr;    // taken over
        std::optional<QColor> backgroundColor{};
    };

    explicit CustomNetImage(Options options, QWidget *parent = nullptr);

    void setUrl(std::optional<QString> url);
    Phase phase() const { return m_phase; }
    const Options &options() const { return m_options; }
    // (width + height) / 4 when both are given, else 32.
    qreal symbolSize() const;
    QImage image() const { return m_image; }

    QSize sizeHint() const override;

    // Draws the default view of `type` for a box (placeholder or error), as the views do.
    static void paintDefault(QPainter &painter, const QRectF &box, CustomNetImageType type, bool error,
                             std::optional<CornerRadii> radius, std::optional<QColor> background, qreal symbolSize);

Q_SIGNALS:
    void phaseChanged(app::ui::CustomNetImage::Phase phase);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void request();
    void setPhase(Phase phase);
    void placeChildren();
    QSize devicePixels() const;

    Options m_options;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_errorView;
    Phase m_phase = Phase::empty;
    QImage m_image;
    QSize m_requested;
    int m_generation = 0;
    QElapsedTimer m_fade;
    bool m_fading = false;
};

class CustomAvatarImage : public CustomNetImage {
    Q_OBJECT
public:
    CustomAvatarImage(std::optional<QString> url, qreal size, QWidget *parent = nullptr);
};

}  // namespace app::ui
