#pragma once
#include "app/core/services/toast/toast_service.h"

#include <QImage>
#include <QWidget>

#include <chrono>

namespace app {

class ToastBanner;

// The layer that toasts are drawn in. The root view wraps its routed content
// in one (`new ToastOverlayHost(content, parent)`); the newest living host is
// the one ToastUtil shows in.
class ToastOverlayHost : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds slide{300};
        std::chrono::milliseconds hold{2000};
    };

    explicit ToastOverlayHost(QWidget *content = nullptr, QWidget *parent = nullptr);
    ~ToastOverlayHost() override;

    // The host toasts go to, or null before the root view exists.
    static ToastOverlayHost *current();
    // Makes this host the one toasts go to (the constructor already does).
    void makeCurrent();

    QWidget *content() const { return m_content; }
    // Puts `content` under the toasts (a host made before its content).
    void setContent(QWidget *content);

    void setTimings(Timings timings) { m_timings = timings; }
    Timings timings() const { return m_timings; }

    // One banner on top of the others, with its own timing.
    void showBanner(ToastKind kind, const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A translucent toast's blurred copy of the page under its strip.
    void takeBackdrop(ToastBanner *banner) const;

    QWidget *m_content = nullptr;
    Timings m_timings;
};

// One toast: a full-width strip of the kind's colour with one line of white text.
class ToastBanner : public QWidget {
    Q_OBJECT
public:
    ToastBanner(ToastKind kind, QString message, QWidget *parent);

    // What lies under the strip at the host's top, blurred: a translucent strip shows it
    // instead of the page's sharp text, so its own text reads on any page.
    void setBackdrop(QImage backdrop);

    ToastKind kind() const { return m_kind; }
    QString message() const { return m_message; }
    // The coloured strip; the widget adds a short shadow below it.
    int stripHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToastKind m_kind;
    QString m_message;
    QImage m_backdrop;
};

}  // namespace app
