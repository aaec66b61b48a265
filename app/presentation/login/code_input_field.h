#pragma once
// Six boxes for the six digits of an SMS code, over a TextController. Digits
// fill the next box, Backspace empties the last, a pasted six-digit code fills
// them all, Enter submits; the sixth digit drops the focus and reports completed.
#include <QPointer>
#include <QWidget>

namespace app {

class TextController;

class CodeInputField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLength = 6;
    static constexpr int kBoxWidth = 48;
    static constexpr int kBoxHeight = 56;
    static constexpr int kGap = 12;
    static constexpr int kMinBoxWidth = 36;
    static constexpr int kMinGap = 8;

    explicit CodeInputField(TextController *controller, QWidget *parent = nullptr);

    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void completed();
    void submitted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void setCode(const QString &code);
    void insertDigits(const QString &input);

    QPointer<TextController> m_controller;
};

}  // namespace app
