#pragma once
// A link of the chain every `HttpClient` request passes through: request interceptors in
// order before the request goes out, then the response interceptors in the same order
// with each answer in 200..299 (other statuses are errors and skip them). The chain is
// the process's one DeviceInterceptor, then the client's own authentication interceptor
// (see HttpClient::setAuthInterceptorFactory).
//
// Either hook may throw to fail the request (a TransportError is mapped like any
// transport failure, e.g. TransportError::Kind::Cancel -> CancelException). To answer
// with a re-sent request, an onResponse sends `response.request` again through
// `HttpTransport::send` (no interceptors) and returns that answer.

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
