#pragma once
// Pull-down refresh and pull-up load-more around a scrollable view. On the desktop the
// pull is an overscroll: the wheel (or a drag with the left button) past the top or the
// bottom reveals the indicator; released far enough it starts the callback. F5 and
// refresh() start a refresh directly.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractScrollArea;
class QLabel;
class QTimer;
class QVariantAnimation;

namespace app::ui {

class CircularProgress;
class IconView;

class RefreshController : public QObject {
    Q_OBJECT
public:
    enum class Header { idle, armed, refreshing, completed, failed };
    enum class Footer { idle, armed, loading, noMoreData, failed };

    explicit RefreshController(QObject *parent = nullptr) : QObject(parent) {}

    Header header() const { return m_header; }
    Footer footer() const { return m_footer; }

    void refreshCompleted() { setHeader(Header::completed); }
    void refreshFailed() { setHeader(Header::failed); }
    void loadComplete() { setFooter(Footer::idle); }
    void loadNoData() { setFooter(Footer::noMoreData); }
    void loadFailed() { setFooter(Footer::failed); }
    void resetNoData() { setFooter(Footer::idle); }

    void setHeader(Header state);
    void setFooter(Footer state);

    static QString text(Header state);
    static QString text(Footer state);

Q_SIGNALS:
    void headerChanged();
    void footerChanged();

private:
    Header m_header = Header::idle;
    Footer m_footer = Footer::idle;
};

// One indicator row (symbol or spinner, 15 px, then the text).
class RefreshIndicator : public QWidget {
    Q_OBJECT
public:
    explicit RefreshIndicator(QWidget *parent = nullptr);
    void show(const QString &text, const QString &symbol, bool spinning);
    QString text() const;

private:
    IconView *m_icon;
    CircularProgress *m_spinner;
    QLabel *m_text;
};

class PullToRefreshWidget : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<QCoro::Task<>()>;

    struct Options {
        Callback onRefresh{};
        Callback onLoading{};
        bool enablePullUp = false;
        RefreshController *controller = nullptr;  // not owned; none: one of our own
        int headerHeight = 80;
        int footerHeight = 80;
    };

    PullToRefreshWidget(QAbstractScrollArea *child, Options options, QWidget *parent = nullptr);

    RefreshController *controller() const { return m_controller; }
    QAbstractScrollArea *child() const { return m_child; }
    void setEnablePullUp(bool enabled);
    void setCallbacks(Callback onRefresh, Callback onLoading);

    // Starts a refresh as a full pull would.
    void refresh();

    // How far the header (> 0) or the footer (< 0) is revealed.
    qreal overscroll() const { return m_overscroll; }
    // Shows the pull that far, as a wheel or a drag would (no release).
    void setOverscroll(qreal value);
    RefreshIndicator *headerIndicator() const { return m_headerView; }
    RefreshIndicator *footerIndicator() const { return m_footerView; }

    // The time the completed states stay, for tests.
    void setSettleTimes(int headerMs, int footerMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void release();
    void animateTo(qreal target);
    void startRefresh();
    void startLoading();
    void updateIndicators();
    void layoutChildren();
    bool atTop() const;
    bool atBottom() const;

    QAbstractScrollArea *m_child;
    Options m_options;
    RefreshController *m_controller;
    RefreshIndicator *m_headerView;
    RefreshIndicator *m_footerView;
    QTimer *m_wheelRelease;
    QVariantAnimation *m_animation;
    qreal m_overscroll = 0;
    bool m_dragging = false;
    qreal m_dragStartY = 0;
    qreal m_dragStartOverscroll = 0;
    int m_headerSettleMs = 600;
    int m_footerSettleMs = 300;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~PullToRefreshWidget() override;
};

}  // namespace app::ui
