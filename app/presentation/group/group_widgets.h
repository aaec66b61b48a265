#pragma once
// Small views the group screens share: round tiles, the switch, text cut to a number
// of lines, a wrap of fixed-size tiles and what the member rows show of long lists.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace app::ui {
class CircularProgress;
}

namespace app {

// What a row of member pictures shows of n members: some pictures, then a counter.
struct TileRun {
    int pictures = 0;
    std::optional<QString> counter{};  // "+k"
    bool operator==(const TileRun &) const = default;
};
// The settings page's grid: 8 or fewer all, more 7 and "+" n - 7.
TileRun memberGridRun(int members);
// The picker's bottom bar: 4 at most, then "+" n - 4.
TileRun chosenBarRun(int chosen);

// A painted button that also answers Enter, as the platform's buttons do.
class KeyButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A round button: a grey circle with a symbol, or a coloured one with a short text.
class RoundTile : public KeyButton {
    Q_OBJECT
public:
    RoundTile(int size, QColor fill, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol, QColor tint, int symbolSize);
    void setLabel(const QString &label, QColor color);
    QString label() const { return m_label; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QColor m_fill;
    QString m_symbol;
    QColor m_tint;
    int m_symbolSize = 20;
    QString m_label;
    QColor m_labelColor;
};

// An on/off switch. A click only asks (toggleRequested); the owner sets the value once
// the change is accepted.
class ToggleSwitch : public KeyButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override { return {44, 24}; }

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on = false;
};

// Text on at most `maxLines` lines, the last cut with an ellipsis.
class LinesLabel : public QWidget {
    Q_OBJECT
public:
    LinesLabel(int maxLines, int pixelSize, QRgb colour, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColour(QRgb colour);
    // The size hint asks for the whole text on one line (a label that gives way to others).
    void setNaturalWidth(bool natural) { m_natural = natural; updateGeometry(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList linesFor(qreal width) const;
    QString m_text;
    int m_maxLines;
    QColor m_colour;
    bool m_natural = false;
};

// Children of one size laid out left to right, wrapping, with one spacing both ways.
class TileWrap : public QWidget {
    Q_OBJECT
public:
    TileWrap(int tile, int spacing, QWidget *parent = nullptr);
    void addTile(QWidget *tile);
    void clearTiles();
    QList<QWidget *> tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {m_tile, m_tile}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columns(int width) const;
    void place();
    int m_tile;
    int m_spacing;
    QList<QWidget *> m_tiles;
};

// The text button of the confirmations and the editor's "保存": a fill, a label or a
// spinner while busy.
class BusyButton : public KeyButton {
    Q_OBJECT
public:
    BusyButton(const QString &text, QWidget *parent = nullptr);
    void setColours(QColor fill, QColor text);
    // While enabled, the kit's primary fill instead of the plain one.
    void setPrimary(bool primary);
    // Busy: the spinner instead of the label, or with `keepText` in place of the symbol,
    // before the label.
    void setBusy(bool busy, bool keepText = false);
    bool isBusy() const { return m_busy; }
    void setSpinnerColour(QColor colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();

    QColor m_fill;
    QColor m_textColour;
    bool m_primary = false;
    bool m_busy = false;
    bool m_busyKeepsText = false;
    ui::CircularProgress *m_spinner;
};

// No horizontal scroll bar; the vertical one is the application's thin bar.
void useThinScrollBars(QAbstractScrollArea *area);

// The white rounded card the group screens put their blocks on.
class GroupCard : public QWidget {
    Q_OBJECT
public:
    // `topOnly`: the bottom corners stay square (a bar along the bottom edge).
    explicit GroupCard(QWidget *parent = nullptr, qreal radius = 12, bool topOnly = false);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    bool m_topOnly;
};

}  // namespace app
