#pragma once
// The dot at the end of an answer that is still arriving: grey, 4 px, fading in over a
// second and starting again, only while it is on screen.

#include <QWidget>

class QVariantAnimation;

namespace app {

class FramePacer;

class AnimatedDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 4;
    static constexpr int kPeriodMs = 1000;

    explicit AnimatedDots(QWidget *parent = nullptr);
    qreal opacity() const;
    bool isRunning() const;

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_controller;
    FramePacer *m_pacer;
    int m_paintedAlpha = -1;
};

}  // namespace app
