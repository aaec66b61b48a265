#pragma once
#include <qcoro/qcorotask.h>

namespace app {

class AppInitializationService {
public:
    // Opens the app's storage early. Started and not awaited at start-up; its
    // failures reach nobody, and the storage's users meet it as it is.
    static QCoro::Task<> initializeAll();
};

}  // namespace app
