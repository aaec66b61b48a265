#pragma once
// Runs blocking work (file reads and writes, image encoding) on the thread pool
// and hands the result back to a coroutine on the caller's thread:
//     QFuture<QByteArray> reading = runInBackground([path] { return readAll(path); });
//     QByteArray bytes = co_await reading;
// Name the future first: g++ 12 destroys a lambda built inside a co_await
// operand twice. What the work throws is thrown at the co_await.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

#include <qcoro/qcorofuture.h>

namespace app {

template <typename Fn>
QFuture<std::invoke_result_t<Fn>> runInBackground(Fn fn)
{
    using R = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fn = std::move(fn)]() mutable {
        try {
            promise->addResult(fn());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace app
