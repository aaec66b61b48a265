#pragma once
// Small views the account screens share: a flat button with a busy state, a tappable
// card row, the scrolling column and the dimming layer with a spinner.
#include <QColor>
#include <QImage>
#include "app/ui/kit/kit_parts.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace app::ui {
class CircularProgress;
}

namespace app::account {

class AccountButton : public QPushButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill{};
        QColor text{};
        QColor border = Qt::transparent;
        qreal radius = -1;  // negative: fully rounded ends
        int fontSize = 16;
        int weight = 500;
        bool primary = false;  // the kit's primary button face; `fill`, `text`, `border` and `radius` unused
        QString icon{};        // a kit symbol before the text, in the text's colour
        ui::PrimaryLook face{};  // the primary face's colours and corners
    };
    // The primary call to action: the kit's pill, white text; `face` where the screen names its own.
    static Look primaryLook(int fontSize = 16, ui::PrimaryLook face = {})
    {
        return {.text = Qt::white, .fontSize = fontSize, .primary = true, .face = face};
    }

    AccountButton(const QString &text, Look look, QWidget *parent = nullptr);

    // Busy: a small white spinner instead of the text, clicks ignored unless `tappableWhileBusy`.
    void setBusy(bool busy, bool tappableWhileBusy = false);
    bool isBusy() const { return m_busy; }
    const Look &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Look m_look;
    bool m_busy = false;
    ui::CircularProgress *m_spinner;
};

// A rounded card that acts on a click, Enter or Space; children are laid out inside.
class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(QColor fill, qreal radius = 12, bool shadow = false, QWidget *parent = nullptr);
    void setTappable(bool tappable);
    // The tooltip and accessible name of an icon-only row.
    void setLabel(const QString &label);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
    bool m_shadow;
    bool m_tappable = true;
    bool m_hover = false;
};

// A transparent vertical scroll area around `content`.
QScrollArea *scrollColumn(QWidget *content);

// A layer over its parent (translucent black, or clear) with a centred spinner; it follows
// the parent's size.
class BusyLayer : public QWidget {
    Q_OBJECT
public:
    BusyLayer(QWidget *parent, QColor dim);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_dim;
};

// A one-line label that elides at its width.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString &text, int pixelSize, int weight, QRgb colour, Qt::Alignment align = Qt::AlignLeft,
                QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
    Qt::Alignment m_align;
};

// A picture from a local file, cropped to fill a circle or a rounded box; read and
// scaled off the UI thread. Nothing is drawn until it is read.
class LocalPicture : public QWidget {
    Q_OBJECT
public:
    LocalPicture(int width, int height, qreal radius, QWidget *parent = nullptr);  // radius < 0: a circle
    void setPath(const QString &path);
    QString path() const { return m_path; }
    bool isLoaded() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    QImage m_image;
    qreal m_radius;
    quint64 m_run = 0;
};

struct Confirmation {
    QString title;
    QString message;
    QString cancelText = QStringLiteral("取消");
    QString confirmText = QStringLiteral("确定");
    bool danger = false;  // a red, bold confirming button
    std::optional<QRgb> confirmFill{};  // the confirming button's fill, when neither primary nor red
    bool irreversible = false;  // what it confirms cannot be undone: the keyboard defaults to cancelling
};
// The one confirmation card over the window (both layouts), as tall as its text; true for
// the confirming button, false for the other, Esc or a click outside. It opens with the
// keyboard on its default button, the confirming one unless the action is irreversible;
// Enter on the card presses the default, on a button it presses that button.
QCoro::Task<bool> askConfirmation(Confirmation confirmation);

// The account confirmations: sign-out, the settings list's cancellation, the phone
// cancellation screen's and the desktop account page's.
Confirmation logoutConfirmation();
Confirmation cancelAccountConfirmation();
Confirmation cancelScreenConfirmation();
Confirmation desktopCancelConfirmation();

// The settings list's 32 px grey tile with a symbol.
QWidget *iconTile(const QString &symbol, int size = 32, int iconSize = 18);

}  // namespace app::account
