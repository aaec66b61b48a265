/*
 * Turns a call into an HttpRequest built from one of two option sets, then runs it through the
 * interceptor chain and the transport and maps a failed exchange for the caller. The plain verbs
 * go through call() on the JSON options; getStream and postStream use the stream options, and
 * download uses the JSON options with a save path. They all end in execute(), a static coroutine
 * that holds its own chain and request and so does not touch the client once it runs.
 */
#include "app/core/network/http_client.h"

#include "app/core/config/app_settings.h"
#include "app/core/network/app_exception.h"
#include "app/core/network/device_interceptor.h"

namespace app {

namespace {

HttpClient::InterceptorFactory &authFactory()
{
    // Created on first use, so setting the factory does not depend on the order in which static
    // objects are initialised.
    static HttpClient::InterceptorFactory factory;
    return factory;
}

}  // namespace

HttpClient::HttpClient() : HttpClient(AppSettings::current().apiBaseUrl()) {}

HttpClient::HttpClient(const QString &baseUrl)
{
    m_json.baseUrl = baseUrl;
    m_stream.baseUrl = baseUrl;
    m_stream.headers = {{"Accept", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    m_stream.connectTimeout = std::chrono::seconds(30);
    m_stream.sendTimeout = std::chrono::seconds(60);
    m_stream.receiveTimeout = std::chrono::seconds(120);
    m_stream.responseType = ResponseType::Stream;
    m_jsonChain = makeChain();
    m_streamChain = makeChain();
}

void HttpClient::setAuthInterceptorFactory(InterceptorFactory factory)
{
    authFactory() = std::move(factory);
}

std::shared_ptr<const HttpClient::Chain> HttpClient::makeChain()
{
    auto chain = std::make_shared<Chain>();
    chain->push_back(DeviceInterceptor::instance());
    if (authFactory()) {
        // A factory may return null; the chain then holds the device interceptor alone.
        if (std::shared_ptr<Interceptor> auth = authFactory()())
            chain->push_back(std::move(auth));
    }
    return chain;
}

HttpRequest HttpClient::makeRequest(const ClientOptions &client, QByteArray method, const QString &path,
                                    const RequestOptions &options) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.baseUrl = client.baseUrl;
    request.path = path;
    request.headers = client.headers;
    for (const auto &header : options.headers)
        request.setHeader(header.first, header.second);
    request.contentType = options.contentType.value_or(client.contentType);
    request.responseType = options.responseType.value_or(client.responseType);
    // Zero is still a set option: a call that passes a receive time-out of 0 gets none, while one
    // that leaves it empty takes the client's value.
    request.connectTimeout = options.connectTimeout.value_or(client.connectTimeout);
    request.sendTimeout = options.sendTimeout.value_or(client.sendTimeout);
    request.receiveTimeout = options.receiveTimeout.value_or(client.receiveTimeout);
    return request;
}

QCoro::Task<HttpResponse> HttpClient::execute(std::shared_ptr<const Chain> chain, HttpRequest request)
{
    try {
        // Both loops run front to back, so the device interceptor comes first on the way out and
        // on the way back as well.
        for (const auto &interceptor : *chain)
            request = co_await interceptor->onRequest(std::move(request));
        HttpResponse response = co_await HttpTransport::send(request);
        for (const auto &interceptor : *chain)
            response = co_await interceptor->onResponse(std::move(response));
        co_return response;
    } catch (const AppException &e) {
        e.raise();
    } catch (const TransportError &e) {
        // A non-text message member makes this throw its type error instead.
        mapTransportError(e).raise();
    } catch (const std::exception &e) {
        // An upload file that cannot be opened ends here, for example: the runtime_error from
        // building the form becomes "未知错误: cannot open file ..." for the caller.
        throw BusinessException(QStringLiteral("未知错误: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<HttpResponse> HttpClient::call(QByteArray method, const QString &path, RequestArgs args) const
{
    HttpRequest request = makeRequest(m_json, std::move(method), path, args.options);
    request.data = std::move(args.data);
    request.queryParameters = std::move(args.queryParameters);
    request.cancelToken = std::move(args.cancelToken);
    request.onSendProgress = std::move(args.onSendProgress);
    // This is a plain function, not a coroutine: the request is complete before execute() starts,
    // so path and the client's options need not outlive the call.
    return execute(m_jsonChain, std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::get(const QString &path, RequestArgs args) const
{
    // A GET goes out without a body, even when the caller filled args.data.
    args.data = {};
    return call("GET", path, std::move(args));
}

QCoro::Task<HttpResponse> HttpClient::post(const QString &path, RequestArgs args) const
{
    return call("POST", path, std::move(args));
}

QCoro::Task<HttpResponse> HttpClient::put(const QString &path, RequestArgs args) const
{
    return call("PUT", path, std::move(args));
}

QCoro::Task<HttpResponse> HttpClient::del(const QString &path, RequestArgs args) const
{
    return call("DELETE", path, std::move(args));
}

QCoro::Task<HttpResponse> HttpClient::getStream(const QString &path, QVariantMap queryParameters) const
{
    HttpRequest request = makeRequest(m_stream, "GET", path, {});
    request.queryParameters = std::move(queryParameters);
    return execute(m_streamChain, std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::postStream(const QString &path, RequestData body) const
{
    HttpRequest request = makeRequest(m_stream, "POST", path, {});
    request.data = std::move(body);
    return execute(m_streamChain, std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::download(const QString &urlOrPath, const QString &savePath,
                                               DownloadArgs args) const
{
    HttpRequest request = makeRequest(m_json, "GET", urlOrPath, args.options);
    // Set after makeRequest so that a response type in the options cannot turn the download into
    // decoded text or a stream.
    request.responseType = ResponseType::Bytes;
    request.savePath = savePath;
    request.queryParameters = std::move(args.queryParameters);
    request.cancelToken = std::move(args.cancelToken);
    request.onReceiveProgress = std::move(args.onReceiveProgress);
    return execute(m_jsonChain, std::move(request));
}

}  // namespace app
