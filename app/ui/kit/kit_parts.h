#pragma once
// One part per role, so every screen shows the same thing for the same job: the filled
// call to action, a failure in place of content, the mark of a chosen item and the thin
// scroll bar. (Back is the navigation bar's `BackButton`; toasts go through `ToastUtil`.)

#include "app/ui/kit/app_colors.h"

#include <QProxyStyle>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;

namespace app::ui {

// The primary button's fill where a screen names its own: one colour (`fillEnd` equal to
// `fill`) or a gradient from left to right, and the corner radius (negative: fully rounded
// ends). The default is the kit's cyan-to-blue pill.
struct PrimaryLook {
    QRgb fill = palette::gradientStart;
    QRgb fillEnd = palette::gradientEnd;
    qreal radius = -1;

    static PrimaryLook flat(QRgb colour, qreal radius = -1) { return {colour, colour, radius}; }
    qreal radiusIn(const QRectF &r) const { return radius < 0 ? r.height() / 2 : radius; }
    bool operator==(const PrimaryLook &) const = default;
};

// The filled call to action: by default a pill with the app's cyan-to-blue gradient and white
// text. Disabled it turns grey; hover lightens and a press darkens it; the ring shows after
// keyboard use.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString &text = {}, QWidget *parent = nullptr);

    void setLook(const PrimaryLook &look);
    const PrimaryLook &look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PrimaryLook m_look;
};

// The primary button's fill in `r`: the look's colours, or grey while it cannot be pressed.
void paintPrimaryFill(QPainter &p, const QRectF &r, bool live, const PrimaryLook &look = {});

// The whole primary face of `button` in `r`, for buttons that keep a state of their own
// (busy, a text elsewhere): the fill, the hover and press shades, the keyboard ring and
// the white text. A busy button keeps its fill and shows no text (its spinner goes there).
void paintPrimaryButton(QPainter &p, const QWidget &button, const QRectF &r, const QString &text, bool down,
                        bool busy = false, const PrimaryLook &look = {});

// A button busy with what it started, or with nothing to do for now, keeps the keyboard but
// refuses presses (the mouse, Space, Return, Enter) while `refuses`: disabled, it would give
// the keyboard away, and a second press would start the work twice.
void setRefusesPresses(QWidget *button, bool refuses);
bool refusesPresses(const QWidget *button);

// `button` can be pressed only while `available`. Unavailable it is disabled, unless it holds
// its window's keyboard (its press just started what it waits for): then it stays enabled,
// refusing presses, until the keyboard goes elsewhere.
void setAvailable(QWidget *button, bool available);

// A control shown only while no work runs (a save hidden while it saves). Hidden while it
// holds its window's keyboard, `rest` (a page or form, no control) holds it meanwhile, so
// no key acts on what cannot be seen; shown again while `rest` still holds it, the keyboard
// goes back where it was (a failed save is retried with a second Return).
void setShownKeepingKeyboard(QWidget *control, bool shown, QWidget *rest);

// The raised button: a rounded face over a soft shadow, by default white with the accent's
// text; a screen that names other colours gives its fill, text and border.
struct RaisedLook {
    QRgb fill = palette::white;
    QRgb text = palette::primary;
    QRgb border = palette::transparent;
};

class RaisedButton : public QPushButton {
    Q_OBJECT
public:
    explicit RaisedButton(const QString &text, QWidget *parent = nullptr, RaisedLook look = {});
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RaisedLook m_look;
};

// A failure in place of content: the outlined error symbol, the message and a raised
// "重试" that emits `retry`. A screen that cannot retry hides the button.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    explicit ErrorView(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;
    // A heading above the message where a screen names one; empty hides it.
    void setTitle(const QString &title);
    QString title() const;
    void setRetryVisible(bool visible);
    bool retryVisible() const;
    void setRetryEnabled(bool enabled);
    QPushButton *retryButton() const { return m_retry; }
    QLabel *textLabel() const { return m_text; }

Q_SIGNALS:
    void retry();

private:
    QLabel *m_title;
    QWidget *m_titleGap;
    QLabel *m_text;
    QPushButton *m_retry;
};

// The mark's colours where a screen names its own: the outline, a fill under the item's
// content (transparent: none) and whether the tick shows.
struct SelectionLook {
    QRgb accent = palette::primary;
    QRgb fill = palette::transparent;
    bool tick = true;
};

// The mark of a chosen card or tile: by default a 2 px outline in the accent and, at the top
// right corner, an accent disc with a white tick. Unchosen items paint nothing.
void paintSelectionMark(QPainter &p, const QRectF &box, qreal radius, const SelectionLook &look = {});

// "发送失败" after the error symbol, in a message's bubble: a light red on the user's dark
// bubble, the error red on a light one.
void paintSendFailure(QPainter &p, const QRect &box, bool onUserBubble);

// "发送失败" on a white pill at the left of `box`, for a bubble whose half-clear dark fill
// no red reads on; the pill is as wide as the line and `kSendFailureBadgePad` more each side.
inline constexpr int kSendFailureBadgePad = 6;
void paintSendFailureBadge(QPainter &p, const QRect &box);

// Every scroll bar of the application: a 6 px rounded handle on nothing, without arrow
// buttons. Installed once with the theme; style sheets that name no scroll bar keep it.
class ThinScrollStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThinScrollStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &pos,
                                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

}  // namespace app::ui
