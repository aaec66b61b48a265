#pragma once
// The pieces a chat bubble is built from besides the markdown text and the tool card.

#include "app/data/entity/chat_message.h"
#include "app/ui/kit/custom_net_image.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace app {

namespace ui {
class MarkdownContentWidget;
}

// A markdown view laid out at most `contentMax` wide: the width its text needs (all of it
// when something spans the width, a table or a tinted block) and its height there.
QSize measureMarkdown(ui::MarkdownContentWidget *view, int contentMax);

// A row's heights at the last few widths it was measured at, most recent first.
class HeightsByWidth {
public:
    template <typename Measure>
    int at(int width, Measure measure)
    {
        for (const QPair<int, int> &entry : std::as_const(m_entries)) {
            if (entry.first == width)
                return entry.second;
        }
        const int height = measure(width);
        m_entries.prepend({width, height});
        if (m_entries.size() > 4)
            m_entries.removeLast();
        return height;
    }
    void clear() { m_entries.clear(); }

private:
    QList<QPair<int, int>> m_entries;
};

// Covers a message row in share mode: a tap anywhere ticks or unticks the message, and
// nothing below it reacts. The row is one Tab stop then (Space or Enter ticks it): the
// controls it covers take no keyboard while it shows, and one holding it hands it over.
class ShareTapLayer : public QWidget {
    Q_OBJECT
public:
    ShareTapLayer(std::function<void()> onTap, QWidget *parent);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void coverControls();
    void uncoverControls();

    std::function<void()> m_onTap;
    QList<QPair<QPointer<QWidget>, Qt::FocusPolicy>> m_covered;
    QPointer<QWidget> m_keyboardWasOn;
};

// A small spinning arc beside the italic "思考中".
class ThinkingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ThinkingIndicator(QWidget *parent = nullptr);
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF spinnerRect() const;

    QColor m_color;
    QVariantAnimation *m_spin;
};

// The model's thinking: a grey box under a head symbol and the label "思考中...".
class ThinkingBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPad = 10;
    static constexpr int kHeader = 20;

    explicit ThinkingBlock(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_text;
};

// A network picture that opens the full-screen viewer when tapped.
class BubbleImage : public ui::CustomNetImage {
    Q_OBJECT
public:
    BubbleImage(const QString &url, int side, QWidget *parent = nullptr);
    void setAddress(const QString &url);
    QString address() const { return m_url; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_url;
};

// An attached file that is not a picture: its symbol over its name.
class FileTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 104;
    static constexpr int kHeight = 84;

    explicit FileTile(const UploadedFileInfo &file, QWidget *parent = nullptr);
    void setFile(const UploadedFileInfo &file);
    const UploadedFileInfo &file() const { return m_file; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UploadedFileInfo m_file;
};

// The symbol of a file type (its suffix, any case).
QString fileIconFor(const QString &fileType);

}  // namespace app
