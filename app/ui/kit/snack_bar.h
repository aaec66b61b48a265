#pragma once
// The snack bar: a message in a floating panel near the bottom of a page, with the colour
// and time its screen gives it and an optional action. A page shows one at a time; a new
// message replaces the one shown. (The toast, `ToastUtil`, is the other part: the banner
// that slides in at the top of the window.)

#include "app/ui/kit/app_colors.h"

#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QPushButton;
class QTimer;

namespace app::ui {

struct SnackBarOptions {
    QString text;
    QRgb fill = palette::snackBarFill;
    // How long it stays; zero keeps it until it is hidden or replaced.
    std::chrono::milliseconds duration{4000};
    // A text button at the panel's end; pressing it runs `action` and hides the bar.
    QString actionLabel{};
    std::function<void()> action{};
    int side = 16;    // from the page's left and right edges
    int bottom = 16;  // from the page's bottom edge
    int textSize = 14;
    qreal radius = 8;
};

// Colours the screens name.
inline SnackBarOptions redSnack(QString text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    return {.text = std::move(text), .fill = palette::snackBarRed, .duration = duration};
}
inline SnackBarOptions greenSnack(QString text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    return {.text = std::move(text), .fill = palette::snackBarGreen, .duration = duration};
}
inline SnackBarOptions plainSnack(QString text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    return {.text = std::move(text), .duration = duration};
}

// Pages that show their own snack bars: the router's pages and the pages of dialogs.
void markSnackBarPage(QWidget *page);
// The page a view's snack bar goes to: its nearest marked ancestor (itself included), else
// its window.
QWidget *snackBarPageOf(QWidget *inside);

inline SnackBarOptions orangeSnack(QString text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    return {.text = std::move(text), .fill = palette::snackBarOrange, .duration = duration};
}

class SnackBar : public QWidget {
    Q_OBJECT
public:
    // Shows `options` over `page`, replacing the snack bar it shows. A null page shows nothing.
    static SnackBar *showIn(QWidget *page, SnackBarOptions options);
    // The snack bar `page` shows now, else null.
    static SnackBar *of(const QWidget *page);
    static void hideOn(QWidget *page);

    const SnackBarOptions &options() const { return m_options; }
    QString text() const { return m_options.text; }
    QPushButton *actionButton() const { return m_action; }
    // Where the panel goes in a page of `size`.
    QRect placeIn(QSize size) const;

    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *page, SnackBarOptions options);
    QRect textRect(int width) const;
    void place();

    SnackBarOptions m_options;
    QPushButton *m_action = nullptr;
    QTimer *m_timer;
};

}  // namespace app::ui
