#pragma once
// How the phone home and its pages open other pages: a push on the app's router, or, where
// the opener waits for an answer, the route's page as a page dialog. Tests replace both.
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct HomeNavigation {
    std::function<void(const QString &location)> push;
    std::function<QCoro::Task<std::optional<QVariant>>(QString location)> pushForResult;

    static HomeNavigation &current();
    static HomeNavigation standard();
};

// True when a page answered exactly true.
bool answeredTrue(const std::optional<QVariant> &answer);

}  // namespace app
