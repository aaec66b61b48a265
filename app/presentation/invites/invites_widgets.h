#pragma once
// Small controls the invites page and the withdrawal dialogs share.
#include <QPushButton>
#include <QRgb>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace app {

namespace ui {
class CircularProgress;
}

// The kit's primary button at a given text size; while busy it shows a small white
// spinner instead of its text and ignores clicks.
class GradientButton : public QPushButton {
    Q_OBJECT
public:
    GradientButton(const QString &text, int pixelSize, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ui::CircularProgress *m_spinner;
    bool m_busy = false;
};

// A text control in one colour (optionally in a pill with a 1 px outline).
class TextControl : public QPushButton {
    Q_OBJECT
public:
    TextControl(const QString &text, int pixelSize, int weight, QRgb colour, bool outlined = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb m_colour;
    bool m_outlined;
};

// A plain panel with rounded corners in one colour.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QRgb fill, qreal radius, QWidget *parent = nullptr);
    void setFill(QRgb fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb m_fill;
    qreal m_radius;
};

// The 24 px grey circle with a cross that closes a dialog.
QPushButton *dialogCloseButton(QWidget *parent = nullptr);

// A style sheet for a scroll area: the area and its content letting the parent's colour
// show; the scroll bar keeps the application's thin look.
QString seeThroughScrollStyle();

// A frameless vertical scroll area around `content`, see-through.
QScrollArea *thinScrollArea(QWidget *content);

// A plain text in a colour at a size and weight.
QLabel *invitesLabel(const QString &text, int pixelSize, int weight, QRgb colour, bool wrap = false);

// A white dialog's column with its header (the centred title and ×) already in.
QVBoxLayout *dialogColumn(QWidget *dialog, const QString &title);
// A borderless single-line field with a faint hint.
QLineEdit *formField(const QString &hint, Qt::InputMethodHints hints, Qt::Alignment alignment, int pixelSize);

}  // namespace app
