#pragma once
// Gallery entries: each makes one view in one state; the gallery renders it at scale 1
// and 2 and files it under its area.
//
//   static const bool added = gallery::add("kit", "state_loading", {320, 240}, [] { ... });

#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QWidget;

namespace app {
enum class PageDialogForm;
}

namespace gallery {

struct Entry {
    QString area;
    QString name;
    QSize size;
    std::function<QWidget *()> make;
    int settleMs = 0;  // event-loop time before the picture is taken (images, animations)
};

bool add(QString area, QString name, QSize size, std::function<QWidget *()> make, int settleMs = 0);

// A long Chinese and a long English text for checking elision and wrapping.
QString longChinese();
QString longEnglish();

// The phone layout's window size.
inline constexpr QSize kPhoneWindow{390, 844};

// `page` shown over a plain phone-sized window as the phone shows its dialogs: in `form`,
// asked for `asked`.
QWidget *overPhoneWindow(QWidget *page, QSize asked, app::PageDialogForm form);

// The loopback picture server the image entries load from ("/img/<name>.png").
QString imageUrl(const QString &name);

// A loopback service of its own on which each (method, path pattern) listed never answers,
// so a view stays in the state an entry sets; gives its "/api/v2" base.
QString stallingService(std::initializer_list<std::pair<const char *, const char *>> routes);

}  // namespace gallery
