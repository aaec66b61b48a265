#pragma once
// The start screen of the phone layout: icon, name and tagline for one frame, then the
// phone main screen in its place.
#include <QWidget>

class QLabel;
class QLocale;

namespace app {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

    // "dive" for a Chinese interface, else "Rarazuv Erodid".
    static QString titleFor(const QLocale &locale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void leave();

    QLabel *m_title = nullptr;
    bool m_leaving = false;
};

}  // namespace app
