#pragma once
// The settings dialog's invitations page: the tabs "邀请详情" (invite codes and invited
// users) and "邀请收益" (commission summary, withdrawal records, cancel, and the
// withdrawal dialogs). The page owns its InviteCubit and closes it when it goes.
#include "app/presentation/invites/invite_cubit.h"
#include "app/ui/kit/kit_parts.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace app {

namespace ui {
class CircularProgress;
class StateHandlerWidget;
}

class GradientButton;

class InvitesDetailTab : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, content };

    explicit InvitesDetailTab(InviteCubit *cubit, QWidget *parent = nullptr);

    Shown shown() const;
    QPushButton *retryButton() const;
    // The copy controls of the cards, in card order (cards without a code have none).
    QList<QPushButton *> copyButtons() const;

private:
    void render();

    QPointer<InviteCubit> m_cubit;
    QStackedWidget *m_stack;
    ui::ErrorView *m_error;
    QVBoxLayout *m_cards;
    QWidget *m_empty;
    ui::CircularProgress *m_refreshing;
    std::optional<QList<InviteCodeInfo>> m_shownCodes;
    bool m_rendered = false;
};

// The painted list of withdrawal records: one card per record, only the visible ones
// painted. Up/Down pick a card, Enter opens its detail, Delete asks to cancel it.
class WithdrawRecordList : public QWidget {
    Q_OBJECT
public:
    explicit WithdrawRecordList(QWidget *parent = nullptr);

    void setRecords(const QList<WithdrawRecord> &records, std::optional<qint64> cancellingId);
    const QList<WithdrawRecord> &records() const { return m_records; }
    // Where the card of `row` lies, in this widget.
    QRect cardRect(int row) const;
    QRect cancelRect(int row) const;
    QRect detailRect(int row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void cancelRequested(qint64 id);
    void detailRequested(const app::WithdrawRecord &record);
    void visibleRequest(int top, int bottom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Hit {
        int row = -1;
        int part = 0;  // WithdrawRecordCard::Part
    };
    void relayout(int width);
    Hit hitAt(QPoint point) const;
    void setCurrent(int row, bool reveal = true);
    void activate(int row, int part);

    QList<WithdrawRecord> m_records;
    std::optional<qint64> m_cancellingId;
    std::vector<int> m_tops;  // card tops, then the end
    int m_laidOutWidth = -1;
    Hit m_hover;
    Hit m_pressed;
    int m_current = -1;
    int m_spinnerTimer = 0;
    int m_spinnerPhase = 0;
};

class InvitesEarningsTab : public QWidget {
    Q_OBJECT
public:
    enum class Foot { loading, empty, loadingMore, nothing, noMore };

    explicit InvitesEarningsTab(InviteCubit *cubit, QWidget *parent = nullptr);

    Foot foot() const { return m_foot; }
    WithdrawRecordList *recordList() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QPushButton *withdrawButton() const;
    // What the three summary columns and the total read.
    QStringList summaryTexts() const;

    // The tab is shown anew: back to the top and page 1 asked for.
    void restart();
    // The cancel confirmation, then the cancellation; a refusal shows as a toast.
    QCoro::Task<> confirmCancel(qint64 id);

private:
    void render();
    void maybeLoadMore();
    QCoro::Task<> openApplyDialog();
    QCoro::Task<> openDetailDialog(WithdrawRecord record);

    QPointer<InviteCubit> m_cubit;
    QScrollArea *m_scroll;
    QWidget *m_summaryBody;
    ui::StateHandlerWidget *m_summaryState;
    QLabel *m_total;
    QLabel *m_levels;
    QList<QLabel *> m_columns;
    GradientButton *m_withdraw;
    WithdrawRecordList *m_list;
    QStackedWidget *m_footStack;
    Foot m_foot = Foot::empty;
};

class InvitesPage : public QWidget {
    Q_OBJECT
public:
    // Without a holder, a new one from the service locator. Either way the page owns it,
    // starts the first load and closes it when the page goes.
    explicit InvitesPage(InviteCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~InvitesPage() override;

    InviteCubit *cubit() const { return m_cubit; }
    InvitesDetailTab *detailTab() const { return m_detail; }
    InvitesEarningsTab *earningsTab() const { return m_earnings; }
    int currentTab() const;
    void selectTab(int index);
    QList<QPushButton *> tabButtons() const { return m_tabs; }

private:
    InviteCubit *m_cubit;
    QList<QPushButton *> m_tabs;
    QStackedWidget *m_pages;
    InvitesDetailTab *m_detail;
    InvitesEarningsTab *m_earnings;
};

}  // namespace app
