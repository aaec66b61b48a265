#pragma once
#include <QString>

#include <exception>

namespace app {

// The text of a caught error, for the messages that quote it.
inline QString describeException(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

}  // namespace app
