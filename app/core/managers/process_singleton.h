#pragma once
// One QObject of type T for the whole process, made on first use on the
// application's thread and never destroyed (it outlives every user).
#include <QCoreApplication>

namespace app {

template <typename T>
T *processSingleton()
{
    static T *instance = [] {
        auto *object = new T;
        if (auto *application = QCoreApplication::instance())
            object->moveToThread(application->thread());
        return object;
    }();
    return instance;
}

}  // namespace app
