#pragma once
// The chat page's own small views: the drop veil, the share bar and a preset question.
#include <QString>
#include <QWidget>

#include <functional>

namespace app {

// A dark veil over the page with a card that invites the drop.
class ChatDropVeil : public QWidget {
public:
    explicit ChatDropVeil(QWidget *parent = nullptr);
    static QString hintText();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The header in share mode: cancel on the left, the count of selected messages in the middle.
class ChatShareBar : public QWidget {
public:
    ChatShareBar(int selectedCount, std::function<void()> onCancel, QWidget *parent = nullptr);
    QString countText() const;
    QRect cancelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_count;
    std::function<void()> m_onCancel;
};

// A suggested question: a left-aligned rounded pill; a click sends it. The row is as wide as
// the list, but only the drawn pill is the control: a press beside it reaches the list.
class ChatPresetPill : public QWidget {
public:
    explicit ChatPresetPill(QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    std::function<void()> onTap;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect pillRect() const;
    void fitToPill();
    QString m_text;
};

}  // namespace app
