#pragma once
#include "engine/engine_export.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>

namespace engine {

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct ENGINE_EXPORT MethodResponse {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    static MethodResponse success(QVariant value = {});
    static MethodResponse error(QString code, QString message = {}, QVariant details = {});
    static MethodResponse notImplemented();

    bool isSuccess() const { return kind == Kind::Success; }
};

// Error code of a call that reached a channel with no handler on the other side.
inline constexpr const char *kMissingHandlerCode = "missing-handler";

using ReplyCallback = std::function<void(const MethodResponse &)>;

// The reply handle a handler gets. Answer exactly once; an unanswered call is
// answered "not implemented" when the handle goes away, so no caller waits forever.
class ENGINE_EXPORT MethodResult {
public:
    MethodResult() = default;
    MethodResult(QObject *context, ReplyCallback reply);
    MethodResult(MethodResult &&) noexcept = default;
    MethodResult &operator=(MethodResult &&) noexcept;
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;
    ~MethodResult();

    void success(QVariant value = {});
    void error(QString code, QString message = {}, QVariant details = {});
    void notImplemented();
    void reply(MethodResponse response);

private:
    QPointer<QObject> context_;
    ReplyCallback reply_;
};

using MethodCallHandler = std::function<void(const MethodCall &, MethodResult)>;

// In-process transport between the application and the native side. Each named
// channel has one handler on each side; a call made on one side reaches the
// handler of the other. Handlers and replies always run on the messenger's
// thread, queued; calls may be made from any thread.
class ENGINE_EXPORT Messenger : public QObject {
    Q_OBJECT
public:
    enum class Side { App, Platform };

    explicit Messenger(QObject *parent = nullptr);

    void setHandler(Side side, const QString &channel, MethodCallHandler handler);
    void send(Side from, const QString &channel, MethodCall call, ReplyCallback reply = {});

private:
    void deliver(Side to, const QString &channel, const MethodCall &call, ReplyCallback reply);

    QHash<QString, MethodCallHandler> handlers_[2];
};

// A named method channel as seen from one side.
class ENGINE_EXPORT MethodChannel {
public:
    MethodChannel(Messenger *messenger, Messenger::Side side, QString name);

    const QString &name() const { return name_; }

    // An empty handler removes the current one.
    void setMethodCallHandler(MethodCallHandler handler) const;
    void invokeMethod(const QString &method, QVariant arguments = {}, ReplyCallback reply = {}) const;

    // co_await channel.call("method", args) inside a coroutine.
    struct CallAwaiter {
        const MethodChannel *channel;
        MethodCall call;
        std::shared_ptr<MethodResponse> response = std::make_shared<MethodResponse>();

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            auto out = response;
            channel->invokeMethod(call.method, call.arguments, [out, handle](const MethodResponse &r) {
                *out = r;
                handle.resume();
            });
        }
        MethodResponse await_resume() const { return std::move(*response); }
    };
    CallAwaiter call(const QString &method, QVariant arguments = {}) const
    {
        return CallAwaiter{this, MethodCall{method, std::move(arguments)}};
    }

private:
    QPointer<Messenger> messenger_;
    Messenger::Side side_;
    QString name_;
};

}  // namespace engine
