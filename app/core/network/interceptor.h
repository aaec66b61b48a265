#pragma once
// A link of the chain every `HttpClient` request passes through: request interceptors in
// order before the request goes out, then the response interceptors in the same order
// with each answer in 200..299 (other statuses are errors and skip them). The chain is
// the process's one DeviceInterceptor, then the client's own authentication interceptor
// (see HttpClient::setAuthInterceptorFactory).
//
// Either hook may throw to fail the request (a TransportError is mapped like any
// transport failure, e.g. TransportError(Kind::Cancel, "Token refresh failed") ->
// CancelException). To answer with a re-sent request, an onResponse sends
// `response.request` again through `HttpTransport::send` (no interceptors; zero its
// time-outs for a retry without time-outs of its own) and returns that answer; an error
// of the retry is thrown on to the caller. Stream answers reach onResponse when their
// headers are in, with a null `data`.

#include "app/core/network/http_types.h"

#include <qcoro/qcorotask.h>

namespace app {

class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request);
    virtual QCoro::Task<HttpResponse> onResponse(HttpResponse response);
};

}  // namespace app
