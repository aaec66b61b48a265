#pragma once
// The tipping popup: a dark veil over the whole window, as every modal of the window has,
// with the card (preset chips, a field for another amount, the confirm button) and a close
// button below it. It shows itself only while its holder says so; while shown it lies in
// the page's window, follows its size, holds the keyboard and goes with the page.
#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace app {

class RewardCubit;

class RewardPopup : public QWidget {
    Q_OBJECT
public:
    explicit RewardPopup(RewardCubit *cubit, QWidget *parent = nullptr);

    static constexpr int cardWidth = 280;
    static constexpr int cardHeight = 329;
    static constexpr int cardTop = 165;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The veil takes every press so nothing below reacts; it closes nothing.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void apply();
    // Moves the popup into `host` and follows its size.
    void coverHost(QWidget *host);
    // A click may toggle a chip by itself: the holder's choice is put back.
    void markChosenChip();
    void onCustomAmountEdited(const QString &text);
    // The field reads the typed amount of the state ("0" when none).
    void mirrorCustomAmount();

    QPointer<RewardCubit> m_cubit;  // the page's; may go first
    QPointer<QWidget> m_page;       // the widget it was made for
    QWidget *m_card = nullptr;
    QList<QAbstractButton *> m_chips;
    QLineEdit *m_customField = nullptr;
    QWidget *m_confirm = nullptr;
    QWidget *m_close = nullptr;
};

}  // namespace app
