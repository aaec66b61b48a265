#pragma once
// The invitation to create a first avatar, shown when the user has none.
#include <QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace app {

class EmptyAvatarDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kPictureHeight = 300;

    explicit EmptyAvatarDialog(QWidget *parent = nullptr);

    QPushButton *startButton() const { return m_start; }
    static int cardHeight();

    // Completes when the dialog closes; a click outside closes it.
    static QCoro::Task<> show();

private:
    QPushButton *m_start;
};

}  // namespace app
