// The web host's payment page and scripted charges. "/pay" shows one button per
// message the page can post through the client's bridge; "/fake/payment/script"
// with {"paidFrom": n} makes each order paid from its n-th check on (0: never;
// the default 1: at the first). An order number "AUTO-<type>" posts that message
// type as soon as the page has loaded, for tests that cannot click.
#include "samples/samples.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>

namespace {

// State shared by the script route and the charge route; the mutex guards both the threshold and
// the counts. It is a QObject only so that the service can own it as a child.
struct ChargeScript : QObject {
    QMutex mutex;
    int paidFrom = 1;
    // Checks seen so far per order number; an order not asked about yet starts from zero.
    QHash<QString, int> checks;
};

// The order number goes into the script as a one-element JSON array, because QJsonDocument writes
// only arrays and objects; the "[0]" that follows takes the string out again. Order A1 becomes
// ["A1"][0], with any quotes in it escaped.
QByteArray payPage(const QString &orderNo)
{
    QByteArray page = QByteArrayLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>支付</title><style>"
        "body{font-family:sans-serif;padding:24px}button{display:block;margin:10px 0;padding:10px 16px;font-size:15px}"
        "</style></head><body><h1>收银台</h1><p>订单号 <span id=\"order\"></span></p>"
        "<button id=\"success\">支付成功</button><button id=\"fail\">支付失败</button>"
        "<button id=\"timeout\">支付超时</button><button id=\"cancel\">取消支付</button><button id=\"close\">关闭</button>"
        "<script>document.getElementById('order').textContent=");
    page += QJsonDocument(QJsonArray{orderNo}).toJson(QJsonDocument::Compact);
    // post() does nothing without the bridge object, so the page also opens in an ordinary
    // browser. The automatic message reads the order back from the page, so it must come after the
    // text is set: "AUTO-payment_fail" posts that type 200 ms later, without the msg the button
    // adds.
    page += QByteArrayLiteral(
        "[0];function post(m){if(window.mirelo)window.mirelo.postMessage(JSON.stringify(m));}"
        "document.getElementById('success').onclick=function(){post({type:'payment_success'});};"
        "document.getElementById('fail').onclick=function(){post({type:'payment_fail',msg:'余额不足'});};"
        "document.getElementById('timeout').onclick=function(){post({type:'payment_timeout'});};"
        "document.getElementById('cancel').onclick=function(){post({type:'payment_cancel'});};"
        "document.getElementById('close').onclick=function(){post({type:'close'});};"
        "var o=document.getElementById('order').textContent;"
        "if(o.indexOf('AUTO-')===0)setTimeout(function(){post({type:o.substring(5)});},200);"
        "</script></body></html>");
    return page;
}

}  // namespace

using fakeservice::Request;
using fakeservice::Response;
using fakeservice::samples::api;
using fakeservice::samples::authed;
using fakeservice::samples::lastSegment;

FAKESERVICE_SAMPLES(paying)
{
    auto *script = new ChargeScript;
    // The handlers keep a bare pointer to the script, so it has to live as long as the service
    // that runs them.
    script->setParent(&fake);
    script->setObjectName(QStringLiteral("payingSamples"));
    fake.route("GET", QStringLiteral("/pay"), [](const Request &request) {
        // Full decoding turns every percent escape back into its character, so the page shows the
        // order number as it was before encoding.
        return Response::text(payPage(request.query.queryItemValue(QStringLiteral("prepayOrderNo"), QUrl::FullyDecoded)), 200,
                              "text/html; charset=utf-8");
    });
    fake.route("POST", QStringLiteral("/fake/payment/script"), [script](const Request &request) {
        QMutexLocker lock(&script->mutex);
        // A missing or non-numeric paidFrom means 1. The counts are cleared under the same lock,
        // so each order is counted afresh against the new threshold.
        script->paidFrom = request.json().toObject().value(QStringLiteral("paidFrom")).toInt(1);
        script->checks.clear();
        return Response::json(QJsonObject{{QStringLiteral("paidFrom"), script->paidFrom}});
    });
    authed(fake, "GET", "/payment/charge/*", [script](const Request &request) {
        const QString orderNo = lastSegment(request);
        QMutexLocker lock(&script->mutex);
        // Every signed-in check counts, even while paidFrom is 0. With paidFrom 3 the first two
        // checks of an order answer unpaid, the third and later ones paid.
        const int check = ++script->checks[orderNo];
        const bool paid = script->paidFrom > 0 && check >= script->paidFrom;
        return Response::envelope(QJsonObject{{QStringLiteral("orderNo"), orderNo},
                                              {QStringLiteral("paid"), paid},
                                              {QStringLiteral("amount"), 100000}});
    });
}
