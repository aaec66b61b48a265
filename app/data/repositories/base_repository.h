#pragma once
// The base of every repository, and the four ways an operation turns an answer into a
// Result (each operation documents which one it uses):
//
//   handled    handleResponse / parseResponse: envelope {"code","msg"/"message","data"};
//              client-found failures carry -1. Carries the repository's cancel token.
//   inline     inlineStyle: the operation's own envelope rules; fallbacks carry 500.
//   unchecked  uncheckedStyle: `data` read as the record's object, code not tested unless
//              asked; errors go through ErrorHandler (an ApiException keeps its status).
//   local-code localCodeStyle: code read as any number; every failure carries -1.
//
//   Result<User> r = co_await handleResponse<User>("/user/info", json::objectReader(&User::fromJson));
//   Result<bool> ok = co_await handleResponse<bool>("/user/x", nullptr, {.method = HttpMethod::post, .data = body});
//   Result<Item> i = co_await inlineStyle<Item>(client().get("/x"), {.defaultMessage = "..."}, reader);
//
// Parsers and readers receive the `data` value (uncheckedStyle: the `data` object) and
// may throw. Readers of inlineStyle and localCodeStyle may take the whole HttpResponse
// instead (stream operations: `[](const HttpResponse &r) { return r.stream; }`); the
// envelope tests that the rules ask for still run first. A repository may be disposed or destroyed while its requests are in flight:
// the calls copy what they need before they suspend. After dispose() every request that
// carries the repository's token ends with Failure(-1, "请求已取消").

#include "app/core/disposable.h"
#include "app/core/network/app_exception.h"
#include "app/core/network/http_client.h"
#include "app/core/network/json_read.h"
#include "app/core/network/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace app {

struct RepositoryCall {
    HttpMethod method = HttpMethod::get;
    RequestData data{};                 // post, put, delete
    QVariantMap queryParameters{};
    std::optional<CancelToken> cancelToken{};             // default: the repository's own
    std::optional<std::chrono::milliseconds> timeout{};   // both send and receive
    bool acknowledgement = false;   // code 0 without data succeeds; the parser gets null
};

struct InlineRules {
    bool testShape = true;        // a body that is not an object: 500 "响应数据格式错误"
    bool testCode = true;
    bool accept200 = false;       // code 200 succeeds as well as 0
    bool messageFallback = false; // "msg", then "message"
    QString defaultMessage{};
    bool needsData = true;        // absent or null data: 500 "响应数据为空"; else the reader gets null
};

// Small pieces most repositories build their calls from.
namespace repo {
inline RepositoryCall post(QJsonObject body)
{
    return {.method = HttpMethod::post, .data = QJsonValue(std::move(body))};
}
inline QString path(const char *p) { return QString::fromLatin1(p); }
// A thrown failure as a result: the service's status for its own errors, else 500.
inline Failure handledError(std::exception_ptr thrown)
{
    const AppException error = ErrorHandler::handle(thrown);
    return Failure(error.kind() == AppException::Kind::Api ? error.statusCode() : 500, error.message());
}
}  // namespace repo

struct UncheckedRules {
    bool testCode = false;
    QString defaultMessage{};
};

struct LocalCodeRules {
    bool testEnvelope = true;
    QString defaultMessage{};
    std::optional<QString> errorMessage{};  // fixed text for thrown errors
};

class BaseRepository : public Disposable {
public:
    explicit BaseRepository(std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>());
    ~BaseRepository() override;

    // Cancels the repository's token: its requests in flight end, later ones never start.
    void dispose() override;

    HttpClient &client() const { return *m_client; }
    const std::shared_ptr<HttpClient> &httpClient() const { return m_client; }
    const CancelToken &cancelToken() const { return m_cancelToken; }

    template <typename T, typename Parser = std::nullptr_t>
    QCoro::Task<Result<T>> handleResponse(const QString &path, Parser parser = nullptr, RepositoryCall call = {}) const
    {
        RequestArgs args;
        args.cancelToken = call.cancelToken ? *call.cancelToken : m_cancelToken;
        if (call.timeout) {
            args.options.sendTimeout = *call.timeout;
            args.options.receiveTimeout = *call.timeout;
        }
        args.queryParameters = std::move(call.queryParameters);
        if (call.method != HttpMethod::get)
            args.data = std::move(call.data);
        const bool ack = call.acknowledgement;
        switch (call.method) {
        case HttpMethod::get: return handled<T>(m_client->get(path, std::move(args)), std::move(parser), ack);
        case HttpMethod::post: return handled<T>(m_client->post(path, std::move(args)), std::move(parser), ack);
        case HttpMethod::put: return handled<T>(m_client->put(path, std::move(args)), std::move(parser), ack);
        case HttpMethod::delete_: break;
        }
        return handled<T>(m_client->del(path, std::move(args)), std::move(parser), ack);
    }

    template <typename T, typename Parser = std::nullptr_t>
    static Result<T> parseResponse(const QJsonValue &body, Parser parser = nullptr)
    {
        return readEnvelope<T>(body, parser, false);
    }

    template <typename T, typename Reader = std::nullptr_t>
    static QCoro::Task<Result<T>> inlineStyle(QCoro::Task<HttpResponse> request, InlineRules rules, Reader read = nullptr)
    {
        try {
            const HttpResponse response = co_await std::move(request);
            if (rules.testShape && !response.data.isObject())
                co_return Failure(500, QStringLiteral("响应数据格式错误"));
            if (rules.testCode) {
                const QJsonObject body = json::asObject(response.data);
                const std::optional<qint64> code = json::optInt(body, u"code");
                if (!(code == 0 || (rules.accept200 && code == 200)))
                    co_return Failure(code.value_or(500), envelopeMessage(body, rules.messageFallback, rules.defaultMessage));
            }
            if constexpr (std::is_void_v<T>) {
                co_return Success<void>{};
            } else if constexpr (readsResponse<Reader>) {
                co_return Success<T>{read(response)};
            } else {
                const QJsonValue data = json::asObject(response.data).value(QLatin1String("data"));
                if (rules.needsData && (data.isNull() || data.isUndefined()))
                    co_return Failure(500, QStringLiteral("响应数据为空"));
                co_return Success<T>{read(data)};
            }
        } catch (...) {
            co_return Failure(500, errorText(std::current_exception()));
        }
    }

    template <typename T, typename Reader = std::nullptr_t>
    static QCoro::Task<Result<T>> uncheckedStyle(QCoro::Task<HttpResponse> request, UncheckedRules rules, Reader read = nullptr)
    {
        try {
            const HttpResponse response = co_await std::move(request);
            if (rules.testCode) {
                const QJsonObject body = json::asObject(response.data);
                const std::optional<qint64> code = json::optInt(body, u"code");
                if (code != 0)
                    co_return Failure(code.value_or(500), envelopeMessage(body, false, rules.defaultMessage));
            }
            if constexpr (std::is_void_v<T>) {
                co_return Success<void>{};
            } else {
                const QJsonObject data = json::asObject(json::asObject(response.data).value(QLatin1String("data")));
                co_return Success<T>{read(data)};
            }
        } catch (...) {
            const AppException error = ErrorHandler::handle(std::current_exception());
            co_return Failure(error.kind() == AppException::Kind::Api ? error.statusCode() : 500, error.message());
        }
    }

    template <typename T, typename Reader = std::nullptr_t>
    static QCoro::Task<Result<T>> localCodeStyle(QCoro::Task<HttpResponse> request, LocalCodeRules rules, Reader read = nullptr)
    {
        try {
            const HttpResponse response = co_await std::move(request);
            QJsonValue data = response.data;
            if (rules.testEnvelope) {
                const QJsonObject body = json::asObject(response.data);
                const std::optional<double> code = json::optDouble(body, u"code");
                data = body.value(QLatin1String("data"));
                if (!code || qint64(*code) != 0 || data.isNull() || data.isUndefined())
                    co_return Failure(code ? qint64(*code) : -1, envelopeMessage(body, false, rules.defaultMessage));
            }
            if constexpr (std::is_void_v<T>)
                co_return Success<void>{};
            else if constexpr (readsResponse<Reader>)
                co_return Success<T>{read(response)};
            else
                co_return Success<T>{read(data)};
        } catch (...) {
            co_return Failure(-1, rules.errorMessage ? *rules.errorMessage : errorText(std::current_exception()));
        }
    }

protected:
    // A reader that takes the whole answer (a stream operation takes `response.stream`).
    template <typename Reader>
    static constexpr bool readsResponse = std::is_invocable_v<Reader, const HttpResponse &>;

    // "msg" (then "message" when asked), else the fallback; a non-text member throws.
    static QString envelopeMessage(const QJsonObject &body, bool messageFallback, const QString &fallback);

private:
    template <typename T, typename Parser>
    static QCoro::Task<Result<T>> handled(QCoro::Task<HttpResponse> request, Parser parser, bool acknowledgement)
    {
        QJsonValue body;
        try {
            const HttpResponse response = co_await std::move(request);
            body = response.data;
        } catch (...) {
            co_return Failure(-1, errorText(std::current_exception()));
        }
        co_return readEnvelope<T>(body, parser, true, acknowledgement);
    }

    // The envelope rules; parser errors get the "数据解析失败: " prefix when asked.
    template <typename T, typename Parser>
    static Result<T> readEnvelope(const QJsonValue &body, Parser &parser, bool prefixParserErrors,
                                  bool acknowledgement = false)
    {
        try {
            if (!body.isObject() || !body.toObject().contains(QLatin1String("code")))
                return Failure(-1, QStringLiteral("响应格式错误"));
            const QJsonObject object = body.toObject();
            const qint64 code = json::optInt(object, u"code").value_or(-1);
            if (code != 0)
                return Failure(code, envelopeMessage(object, true, QStringLiteral("未知错误")));
            if constexpr (std::is_same_v<T, bool>) {
                return Success<bool>{true};
            } else {
                const QJsonValue data = object.value(QLatin1String("data"));
                if ((data.isNull() || data.isUndefined()) && !acknowledgement)
                    return Failure(-1, QStringLiteral("缺失data数据"));
                if (!prefixParserErrors)
                    return Success<T>{parser(data)};
                try {
                    return Success<T>{parser(data)};
                } catch (...) {
                    return Failure(-1, QStringLiteral("数据解析失败: ") + errorText(std::current_exception()));
                }
            }
        } catch (...) {
            return Failure(-1, errorText(std::current_exception()));
        }
    }

    std::shared_ptr<HttpClient> m_client;
    CancelToken m_cancelToken;
};

}  // namespace app
