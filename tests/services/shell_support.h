/*
 * Lets an ordinary test function follow a coroutine, and replaces the platform backends with ones
 * the test steers. start() launches a task and returns a shared Outcome at once; runInto() fills
 * it when the task ends, and the test runs the event loop until done is true. The fakes work
 * through public fields: a test writes the answers or failures it wants before the call, and
 * several of them record the calls so that it can check what was asked.
 */
#pragma once
// What the shell-service tests share: awaiting a task from a test, and the fake
// backends that stand in for the platform.
#include "app/core/network/app_exception.h"
#include "app/core/services/device/clipboard_backend.h"
#include "app/core/services/device/connectivity_backend.h"
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/core/services/permission/permission_backend.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace shelltest {

// The end of a started task: its value, or the text of what it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<QString> error;
    // Set last, so once it is true the value or the error is final. Nothing may be read from the
    // other fields before that.
    bool done = false;
};

// A task without a result needs its own form, because std::optional<void> does not exist.
template <>
struct Outcome<void> {
    std::optional<QString> error;
    bool done = false;
};

// Both parameters are taken by value, so they live in the coroutine's frame and stay valid after
// start() has returned.
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (const app::AppException &e) {
        // Handled apart from other exceptions so that the outcome carries message() and not
        // what().
        outcome->error = e.message();
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

// Must be used with a running event loop if the task suspends, since the rest of it runs from
// there.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    // The returned task is dropped on purpose: a QCoro task starts at once, and its coroutine goes
    // on after the handle is gone. The shared outcome keeps the result alive for both sides.
    runInto(std::move(task), outcome);
    return outcome;
}

class FakePermissionBackend : public app::PermissionBackend {
public:
    QHash<app::Permission, app::PermissionStatus> statuses;  // absent: denied
    // What a request answers (and leaves as the status); absent: granted.
    QHash<app::Permission, app::PermissionStatus> requestAnswers;
    // While held, requests are asked and not answered: the test lets them go.
    bool holdRequests = false;
    // Thrown by request() and requestAll() after the call is recorded and the hold is over. The
    // stored statuses then stay as they were.
    std::optional<std::string> requestFailure;
    QList<app::Permission> statusReads;
    QList<app::Permission> requests;
    QList<QList<app::Permission>> requestAllCalls;

    app::PermissionStatus statusOf(app::Permission p) const
    {
        return statuses.value(p, app::PermissionStatus::denied);
    }

    QCoro::Task<app::PermissionStatus> status(app::Permission p) override
    {
        statusReads.append(p);
        co_return statusOf(p);
    }

    QCoro::Task<app::PermissionStatus> request(app::Permission p) override
    {
        requests.append(p);
        // Polls the flag and yields to the event loop in between, so the test can go on and clear
        // it from the same thread.
        while (holdRequests)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (requestFailure)
            throw std::runtime_error(*requestFailure);
        const app::PermissionStatus answer = requestAnswers.value(p, app::PermissionStatus::granted);
        // Stored as on a real platform, where a later status check sees what the user chose.
        statuses[p] = answer;
        co_return answer;
    }

    QCoro::Task<QList<std::pair<app::Permission, app::PermissionStatus>>> requestAll(
        QList<app::Permission> permissions) override
    {
        // The list is recorded as one entry and not in requests, so a test can tell a joint
        // request from single ones.
        requestAllCalls.append(permissions);
        while (holdRequests)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (requestFailure)
            throw std::runtime_error(*requestFailure);
        QList<std::pair<app::Permission, app::PermissionStatus>> answers;
        for (app::Permission p : permissions) {
            const app::PermissionStatus answer = requestAnswers.value(p, app::PermissionStatus::granted);
            statuses[p] = answer;
            answers.append({p, answer});
        }
        co_return answers;
    }
};

// Hands back whatever the test has put in its fields and opens no dialog.
class FakeImagePicker : public app::ImagePickerBackend {
public:
    QStringList chosen;
    std::optional<QByteArray> contents;
    std::optional<QString> photo;
    QList<std::tuple<int, int, int>> multiCalls;  // quality, width, height
    int photoCalls = 0;

    QCoro::Task<QStringList> pickMultiImage(int quality, int width, int height) override
    {
        multiCalls.append({quality, width, height});
        co_return QStringList(chosen);
    }
    QCoro::Task<std::optional<QByteArray>> pickImageContents() override { co_return std::optional<QByteArray>(contents); }
    QCoro::Task<std::optional<QString>> takePhoto(int, std::optional<int>, std::optional<int>) override
    {
        // The size and quality arguments are ignored; only the number of calls is kept.
        ++photoCalls;
        co_return std::optional<QString>(photo);
    }
};

class FakeFilePicker : public app::FilePickerBackend {
public:
    std::optional<app::FilePickerResult> result;
    // Chooses the exception type, so a test can reach both the handling of picker errors and that
    // of any other exception.
    enum class Failure { none, platform, other } failure = Failure::none;
    QList<std::tuple<app::FileType, bool, QStringList>> calls;

    QCoro::Task<std::optional<app::FilePickerResult>> pickFiles(app::FileType type, bool multiple,
                                                                QStringList extensions) override
    {
        // Recorded before a failure is thrown, so the arguments can be checked in the failing
        // cases too.
        calls.append({type, multiple, extensions});
        if (failure == Failure::platform)
            throw app::PickerPlatformError("dialog failed");
        if (failure == Failure::other)
            throw std::invalid_argument("bad extensions");
        co_return std::optional<app::FilePickerResult>(result);
    }
};

class FakeConnectivity : public app::ConnectivityBackend {
public:
    QList<app::ConnectionType> types;
    bool failing = false;

    QCoro::Task<QList<app::ConnectionType>> checkConnectivity() override
    {
        if (failing)
            throw std::runtime_error("no connectivity service");
        co_return QList<app::ConnectionType>(types);
    }
    void change(QList<app::ConnectionType> now)
    {
        // The list is replaced before the signal goes out, so a listener that calls
        // checkConnectivity() in response gets the new state.
        types = now;
        Q_EMIT changed(now);
    }
    // Reports an error to listeners only. The stored types and later checks are not affected.
    void fail(const QString &error) { Q_EMIT failed(error); }
};

// Keeps the text in memory, so tests leave the system clipboard alone. While failing is set,
// reading and writing both throw and the content stays unchanged.
class FakeClipboard : public app::ClipboardBackend {
public:
    QString content;
    bool failing = false;
    void setText(const QString &text) override
    {
        if (failing)
            throw std::runtime_error("clipboard is busy");
        content = text;
    }
    QString text() override
    {
        if (failing)
            throw std::runtime_error("clipboard is busy");
        return content;
    }
};

}  // namespace shelltest
