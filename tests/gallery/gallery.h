#pragma once
// Gallery entries: each makes one view in one state; the gallery renders it at scale 1
// and 2 and files it under its area.
//
//   static const bool added = gallery::add("kit", "state_loading", {320, 240}, [] { ... });

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>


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
    std::function<bool(QWidget *)> ready{};  // the state to picture has come (none: at once)
};

bool add(QString area, QString name, QSize size, std::function<QWidget *()> make, int settleMs = 0);
// As add, for a view that reaches its state on its own (an answer, a document): the
// picture waits until `ready` holds for the view made, however loaded the machine, then
// `settleMs` more. A view that never gets there is named as broken.
bool addWhenReady(QString area, QString name, QSize size, std::function<QWidget *()> make,
                  std::function<bool(QWidget *)> ready, int settleMs = 0);

// The first widget of type T in `view`, the view itself included; null when none.
template <typename T>
T *find(QWidget *view)
{
    if (auto *self = qobject_cast<T *>(view))
        return self;
    return view ? view->findChild<T *>() : nullptr;
}

// For addWhenReady: the first `T` in the view takes the keyboard as Tab gives it, with the
// window marked as moved by keys, so its ring shows; then `keys` are pressed on it.
bool keyboardOnFirst(QWidget *view, const char *className, std::initializer_list<int> keys = {});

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
// so a view stays in the state an entry sets; gives its "/api/v2" base. A pattern ending in
// "/**" takes any number of further segments.
QString stallingService(std::initializer_list<std::pair<const char *, const char *>> routes);

}  // namespace gallery
