#pragma once
// A row of pill tags, repeated many times over, that scrolls left by itself like a
// ticker: one linear run to half the row, a jump back to the start, and again.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace app::ui {

class CustomScrollTagWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int entryCount = 10000;
    static constexpr int stripHeight = 32;

    CustomScrollTagWidget(QStringList tags, int startDelayMs, qreal speed = 50, qreal gap = 50,
                          QColor tagColor = Qt::white, QColor borderColor = QColor::fromRgba(0x3313161F),
                          QColor textColor = QColor::fromRgba(0xFF13161F), qreal fontSize = 14,
                          QWidget *parent = nullptr);

    // Half the scrollable extent: the row is long enough that this never runs out.
    static qreal targetOffsetFor(qreal contentWidth, qreal viewportWidth);
    // The time to cover the target at the speed, cut to whole milliseconds.
    static int runDurationFor(qreal target, qreal speed);

    QString tagAt(int entry) const;
    qreal contentWidth() const;
    qreal offset() const { return m_offset; }
    qreal targetOffset() const { return m_target; }
    int runDurationMs() const { return m_durationMs; }
    bool isRunning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void measure();
    void prepare();
    void run();
    void setOffset(qreal offset);

    QStringList m_tags;
    int m_startDelayMs;
    qreal m_speed;
    qreal m_gap;
    QColor m_tagColor, m_borderColor, m_textColor;
    qreal m_fontSize;
    QList<qreal> m_tagWidths;  // pill widths, without the gap
    qreal m_cycleWidth = 0;
    qreal m_offset = 0;
    qreal m_target = 0;
    int m_durationMs = 0;
    bool m_prepared = false;
    QVariantAnimation *m_animation = nullptr;
};

}  // namespace app::ui
