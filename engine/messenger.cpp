#include "engine/messenger.h"

#include <QMetaObject>

namespace engine {

MethodResponse MethodResponse::success(QVariant value)
{
    MethodResponse r;
    r.kind = Kind::Success;
    r.value = std::move(value);
    return r;
}

MethodResponse MethodResponse::error(QString code, QString message, QVariant details)
{
    MethodResponse r;
    r.kind = Kind::Error;
    r.errorCode = std::move(code);
    r.errorMessage = std::move(message);
    r.errorDetails = std::move(details);
    return r;
}

MethodResponse MethodResponse::notImplemented()
{
    return {};
}

MethodResult::MethodResult(QObject *context, ReplyCallback reply)
    : context_(context), reply_(std::move(reply))
{
}

MethodResult &MethodResult::operator=(MethodResult &&other) noexcept
{
    if (this != &other) {
        if (reply_)
            notImplemented();
        context_ = std::move(other.context_);
        reply_ = std::move(other.reply_);
    }
    return *this;
}

MethodResult::~MethodResult()
{
    if (reply_)
        notImplemented();
}

void MethodResult::success(QVariant value) { reply(MethodResponse::success(std::move(value))); }

void MethodResult::error(QString code, QString message, QVariant details)
{
    reply(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() { reply(MethodResponse::notImplemented()); }

void MethodResult::reply(MethodResponse response)
{
    if (!reply_)
        return;  // answered already
    auto callback = std::exchange(reply_, nullptr);
    if (!context_)
        return;  // the messenger is gone: nobody is listening
    QMetaObject::invokeMethod(
        context_.data(), [callback = std::move(callback), response = std::move(response)] { callback(response); },
        Qt::QueuedConnection);
}

Messenger::Messenger(QObject *parent) : QObject(parent) {}

void Messenger::setHandler(Side side, const QString &channel, MethodCallHandler handler)
{
    auto &table = handlers_[static_cast<int>(side)];
    if (handler)
        table.insert(channel, std::move(handler));
    else
        table.remove(channel);
}

void Messenger::send(Side from, const QString &channel, MethodCall call, ReplyCallback reply)
{
    const Side to = from == Side::App ? Side::Platform : Side::App;
    // Queued even on the messenger's own thread: a handler never runs inside its caller.
    QMetaObject::invokeMethod(
        this,
        [this, to, channel, call = std::move(call), reply = std::move(reply)]() mutable {
            deliver(to, channel, call, std::move(reply));
        },
        Qt::QueuedConnection);
}

void Messenger::deliver(Side to, const QString &channel, const MethodCall &call, ReplyCallback reply)
{
    if (!reply)
        reply = [](const MethodResponse &) {};
    MethodResult result(this, std::move(reply));
    const auto &table = handlers_[static_cast<int>(to)];
    const auto it = table.constFind(channel);
    if (it == table.constEnd()) {
        result.error(QString::fromLatin1(kMissingHandlerCode),
                     QStringLiteral("No handler for method %1 on channel %2").arg(call.method, channel));
        return;
    }
    const MethodCallHandler handler = it.value();  // a handler may replace itself
    handler(call, std::move(result));
}

MethodChannel::MethodChannel(Messenger *messenger, Messenger::Side side, QString name)
    : messenger_(messenger), side_(side), name_(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (messenger_)
        messenger_->setHandler(side_, name_, std::move(handler));
}

void MethodChannel::invokeMethod(const QString &method, QVariant arguments, ReplyCallback reply) const
{
    if (messenger_)
        messenger_->send(side_, name_, MethodCall{method, std::move(arguments)}, std::move(reply));
}

}  // namespace engine
