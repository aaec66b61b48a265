#pragma once
// Small views of the discovery screens: an icon button, the two search boxes (the world
// page's gradient-bordered one and the search screen's grey pill) and the world page's
// left-aligned tab bar.
#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLineEdit;
class QScrollArea;

namespace app::explore {

// A picture in a box; its tooltip and accessible name are its label. Enter and Space press it.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString &icon, const QString &label, int box, int iconSize, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_box, m_box}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_icon;
    int m_box;
    int m_iconSize;
};

// A text field with a clear icon (shown while `showsClear` says so) and, optionally, a
// magnifier, drawn in one of two looks.
class SearchBox : public QWidget {
    Q_OBJECT
public:
    enum class Look {
        world,  // 220 x 38, a 1.5 px gradient border, the magnifier at the right
        pill,   // 36 high, light grey, a search symbol at the left
    };
    SearchBox(Look look, const QString &hint, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QAbstractButton *clearButton() const { return m_clear; }
    QAbstractButton *searchButton() const { return m_search; }
    // Whether the clear icon shows; by default while the field holds text.
    void setClearShown(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QLineEdit *m_field;
    IconButton *m_clear;
    IconButton *m_search = nullptr;
};

// The world page's tabs: left-aligned, scrolling sideways when they do not fit; the
// selected label larger and bolder over a 3 px underline.
class WorldTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 44;

    explicit WorldTabBar(QWidget *parent = nullptr);

    void setTabs(const QStringList &labels);
    int count() const { return int(m_tabs.size()); }
    int currentIndex() const { return m_current; }
    // Selects a tab; `selected` is emitted when the selection changed.
    void setCurrentIndex(int index);
    QAbstractButton *tab(int index) const { return m_tabs.value(index); }

Q_SIGNALS:
    void selected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QList<QAbstractButton *> m_tabs;
    int m_current = -1;
};

}  // namespace app::explore
