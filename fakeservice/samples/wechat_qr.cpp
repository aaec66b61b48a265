// The open platform's QR-connect page, played by the fake: it shows a stand-in for
// the QR code and then sends the browser on to the "redirect_uri" it was given with a
// code and the "state" it was given, as a confirmed scan does. The service's callback
// answers a small page, and check-status knows the code as an account without a phone.

#include "samples/samples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

constexpr const char *kFakeCode = "fake-wechat-code";

// A JSON string literal that is also safe inside an HTML script element.
QByteArray scriptString(const QString &text)
{
    QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("v"), text}}).toJson(QJsonDocument::Compact);
    json = json.mid(5, json.size() - 6);  // {"v": ... }
    json.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026");
    return json;
}

}  // namespace

FAKESERVICE_SAMPLES(wechat_qr)
{
    using fakeservice::Request;
    using fakeservice::Response;

    fake.route("GET", QStringLiteral("/connect/qrconnect"), [](const Request &request) {
        const QString redirect = request.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        const QString delay = request.query.queryItemValue(QStringLiteral("fake_delay_ms"));
        QByteArray page =
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>QR</title></head>"
            "<body style=\"display:flex;align-items:center;justify-content:center;height:90vh\">"
            "<div style=\"width:160px;height:160px;background:repeating-linear-gradient(45deg,#000 0 8px,#fff 8px 16px)\"></div>"
            "<script>setTimeout(function () {"
            "  location.href = " + scriptString(redirect) + " + '?code=" + kFakeCode + "&state=' + encodeURIComponent("
            + scriptString(state) + ");"
            "}, " + QByteArray::number(delay.isEmpty() ? 300 : delay.toInt()) + ");</script></body></html>";
        return Response::text(page, 200, "text/html; charset=utf-8");
    });

    fake.route("GET", QStringLiteral("/auth/wechat/callback"), Response::text(
        "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>OK</body></html>", 200,
        "text/html; charset=utf-8"));

    fake.route("POST", QStringLiteral("/api/v2/auth/user/wx/check-status"), [](const Request &request) {
        if (request.json().toObject().value(QStringLiteral("code")).toString() != QLatin1String(kFakeCode))
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("授权码无效"));
        return Response::envelope(QJsonObject{{QStringLiteral("unionid"), QStringLiteral("fake-unionid")},
                                              {QStringLiteral("hasPhone"), false}});
    });
}
