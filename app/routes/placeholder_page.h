#pragma once
// Stands in for a screen that is not built yet: its title and what it will hold.

#include <QWidget>

namespace app {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString &title, const QString &summary, QWidget *parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};

}  // namespace app
