/*
 * Checks how billing records and invoice forms become the texts, colours and actions a user sees
 * and the JSON body that is sent. It works on values built in the tests, without a service. The
 * table tests for times, channels and invoice actions take their rows from the matching `_data`
 * function; the others loop over values or change one object step by step, so the order of their
 * statements matters. The test class is declared in an included header, so a new test function
 * needs a declaration there too.
 */
#include "tests/orders/orders_tests.h"

#include "app/presentation/orders/billing_record.h"
#include "app/presentation/orders/invoice_form.h"
#include "app/ui/kit/app_colors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// Lets a whole record be a column of the invoiceAction table. The macro has to stand at global
// scope, outside the namespace below.
Q_DECLARE_METATYPE(app::BillingRecord)

using namespace app;

namespace {

// Sets the three fields that the action cases vary and leaves the others at their defaults. The
// channel is read as Latin-1, so keep it to plain letters.
BillingRecord order(qint64 type, qint64 invoice, const char *channel)
{
    BillingRecord r;
    r.orderType = type;
    r.invoiceStatus = invoice;
    r.paymentChannel = QString::fromLatin1(channel);
    return r;
}

// Builds the expected text in the machine's own time zone, so the rows for epoch times pass
// wherever the tests run.
QString localMinute(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

}  // namespace

void BillingRecordTest::times_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("text");
    const qint64 moment = 1796000000;  // ten digits
    QTest::newRow("seconds") << QString::number(moment) << localMinute(moment);
    // Gives 1796000000999, which must be recognised as milliseconds; the extra 999 must not move
    // the minute.
    QTest::newRow("milliseconds of the same moment") << QString::number(moment * 1000 + 999) << localMinute(moment);
    // Eleven digits, yet still seconds, so counting digits would not do. Taken as milliseconds it
    // would fall in April 1970.
    QTest::newRow("largest seconds") << QStringLiteral("10000000000") << localMinute(10000000000LL);
    QTest::newRow("extended with seconds") << QStringLiteral("2026-12-01T10:05:59") << QStringLiteral("2026-12-01 10:05");
    QTest::newRow("blank, no seconds") << QStringLiteral("2026-12-01 10:05") << QStringLiteral("2026-12-01 10:05");
    QTest::newRow("basic with fraction") << QStringLiteral("20261201T100559.5") << QStringLiteral("2026-12-01 10:05");
    QTest::newRow("date alone") << QStringLiteral("2026-12-01") << QStringLiteral("2026-12-01 00:00");
    // The clock time is shown as written: 23:30 at +08:00 is 15:30 UTC, but it is converted
    // neither to UTC nor to local time.
    QTest::newRow("zone kept as written") << QStringLiteral("2026-12-01T23:30:00+08:00") << QStringLiteral("2026-12-01 23:30");
    QTest::newRow("utc kept") << QStringLiteral("2026-12-01T23:30:00Z") << QStringLiteral("2026-12-01 23:30");
    // A text that cannot be read as a time is shown as received; only an empty one gets the
    // placeholder.
    QTest::newRow("impossible date") << QStringLiteral("2026-13-41") << QStringLiteral("2026-13-41");
    QTest::newRow("garbage") << QStringLiteral("昨天") << QStringLiteral("昨天");
    QTest::newRow("empty") << QString() << QStringLiteral("未知时间");
}

void BillingRecordTest::times()
{
    QFETCH(QString, time);
    QFETCH(QString, text);
    BillingRecord r;
    r.paymentTime = time;
    QCOMPARE(r.formattedTime(), text);
}

void BillingRecordTest::channels_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("text");
    QTest::newRow("alipay upper") << QStringLiteral("ALIPAY_QR") << QStringLiteral("支付宝");
    // Letter case does not matter for a known channel, while an unknown one keeps the case it came
    // with.
    QTest::newRow("wechat mixed") << QStringLiteral("Wx_Pub_Qr") << QStringLiteral("微信支付");
    QTest::newRow("wechat") << QStringLiteral("wechat") << QStringLiteral("微信支付");
    QTest::newRow("bank") << QStringLiteral("BANK") << QStringLiteral("银行卡");
    QTest::newRow("redemption") << QStringLiteral("Redemption") << QStringLiteral("邀请码兑换");
    QTest::newRow("unknown as received") << QStringLiteral("PayPal") << QStringLiteral("PayPal");
    // The whole name must match: starting with a known name is not enough.
    QTest::newRow("prefix is no match") << QStringLiteral("alipay_app") << QStringLiteral("alipay_app");
}

void BillingRecordTest::channels()
{
    QFETCH(QString, channel);
    QFETCH(QString, text);
    BillingRecord r;
    r.paymentChannel = channel;
    QCOMPARE(r.formattedChannel(), text);
}

void BillingRecordTest::amounts()
{
    QCOMPARE(fenText(150), QStringLiteral("¥1.50"));
    // Fen below ten need a leading zero: 5 is 0.05 and not 0.5.
    QCOMPARE(fenText(5), QStringLiteral("¥0.05"));
    BillingRecord a, b;
    a.amount = 150;
    b.amount = 250;
    // 150 + 250 = 400 fen, turned into yuan after adding.
    QCOMPARE(invoiceAmountText({a, b}), QStringLiteral("4.00 元"));
    // Summed in fen: no drift of reals over many small orders.
    QCOMPARE(invoiceAmountText(QList<BillingRecord>(10, [] { BillingRecord r; r.amount = 10; return r; }())), QStringLiteral("1.00 元"));
}

void BillingRecordTest::invoiceAction_data()
{
    QTest::addColumn<BillingRecord>("record");
    // Kept as int so that the enum needs no metatype of its own.
    QTest::addColumn<int>("action");
    using A = BillingRecord::Action;
    QTest::newRow("renewal not invoiced") << order(2, 0, "wechat") << int(A::applyInvoice);
    // A failed invoice (status 3) can be applied for again, just like one never requested (status
    // 0).
    QTest::newRow("renewal failed before") << order(2, 3, "wechat") << int(A::applyInvoice);
    QTest::newRow("redemption") << order(2, 3, "redemption") << int(A::none);
    // Compared with letter case here, unlike the display text of the channel, so this spelling
    // does not count as a redemption.
    QTest::newRow("redemption compared exactly") << order(2, 0, "Redemption") << int(A::applyInvoice);
    QTest::newRow("avatar creation") << order(1, 0, "wechat") << int(A::none);
    // Once an invoice is being issued or exists, the status alone decides: type 1 and a redemption
    // would otherwise both give no action.
    QTest::newRow("issuing") << order(1, 1, "redemption") << int(A::issuing);
    QTest::newRow("issued") << order(1, 2, "redemption") << int(A::viewInvoice);
    QTest::newRow("unknown status") << order(2, 7, "wechat") << int(A::none);
}

void BillingRecordTest::invoiceAction()
{
    QFETCH(BillingRecord, record);
    QFETCH(int, action);
    QCOMPARE(int(record.action()), action);
}

void BillingRecordTest::invoiceStatus()
{
    // An unknown status such as 9 gives no text and the neutral grey. In the last row the
    // service's own description replaces the text, while the colour still follows the status.
    const struct {
        qint64 status;
        const char *desc;
        QString text;
        QRgb colour;
    } rows[] = {{0, "", QStringLiteral("未开发票"), ui::palette::reviewGrey},
                {1, "", QStringLiteral("开票中"), ui::palette::reviewBlue},
                {2, "", QStringLiteral("已开票"), ui::palette::successGreen},
                {3, "", QStringLiteral("开票失败"), ui::palette::reviewRed},
                {9, "", QString(), ui::palette::reviewGrey},
                {2, "已开具", QStringLiteral("已开具"), ui::palette::successGreen}};
    for (const auto &row : rows) {
        BillingRecord r = order(2, row.status, "wechat");
        r.invoiceStatusDesc = QString::fromUtf8(row.desc);
        QCOMPARE(r.invoiceStatusText(), row.text);
        QCOMPARE(r.invoiceStatusColour(), row.colour);
    }
    BillingRecord r;
    // Statuses 0 to 4 have a text; 5 is the first without one.
    for (qint64 s : {0, 1, 2, 3, 4, 5}) {
        r.paymentStatus = s;
        QCOMPARE(r.paymentStatusText().isEmpty(), s == 5);
    }
    QCOMPARE(r.displayTitle(), QStringLiteral("未知订单"));
    r.body = QStringLiteral("正文");
    QCOMPARE(r.displayTitle(), QStringLiteral("正文"));
    // Setting an empty subject must not hide the body, so the title still falls back to it.
    r.subject = QString();
    QCOMPARE(r.displayTitle(), QStringLiteral("正文"));
}

void BillingRecordTest::invoiceBody()
{
    BillingRecord o1, o2;
    o1.paymentOrderNo = QStringLiteral("PO1");
    o2.paymentOrderNo = QStringLiteral("PO2");
    // Lists the members sent for a form, without the order list that is tested further down.
    // QJsonObject returns its keys sorted, so the expected strings are alphabetical.
    auto keys = [](const InvoiceForm &form) {
        const QJsonObject body = invoiceParams(form, {}).toJson();
        QStringList k = body.keys();
        k.removeAll(QStringLiteral("invoiceDetails"));
        return k.join(QLatin1Char(','));
    };
    InvoiceForm form;
    form.name = QStringLiteral("  张三 ");
    QCOMPARE(keys(form), QStringLiteral("headerType,name"));
    form.taxId = QStringLiteral(" 11010119900307451X ");
    // Blanks alone count as not filled in, so the member is left out of the body and not sent
    // empty.
    form.email = QStringLiteral("  ");
    QCOMPARE(keys(form), QStringLiteral("headerType,name,taxId"));

    InvoiceForm company;
    company.headerType = InvoiceForm::corporate();
    company.name = QStringLiteral("镜像科技");
    company.taxId = QStringLiteral("9131");
    company.phone = QStringLiteral("021");
    QCOMPARE(keys(company), QStringLiteral("headerType,name,phone,taxId"));
    company.bankName = QStringLiteral("招商银行");
    company.bankAccount = QStringLiteral("6225");
    QCOMPARE(keys(company), QStringLiteral("bankAccount,bankName,headerType,name,phone,taxId"));
    // Switched to a private person: the hidden bank fields stay typed but are not sent.
    company.headerType = InvoiceForm::personal();
    QCOMPARE(keys(company), QStringLiteral("headerType,name,phone,taxId"));

    // The name was typed with blanks around it and is sent without them. The order list has one
    // object for each record, in the order given.
    const QJsonObject body = invoiceParams(form, {o1, o2}).toJson();
    QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("张三"));
    QCOMPARE(body.value(QStringLiteral("headerType")).toString(), QStringLiteral("PERSONAL"));
    QCOMPARE(body.value(QStringLiteral("invoiceDetails")).toArray(),
             (QJsonArray{QJsonObject{{QStringLiteral("orderNo"), QStringLiteral("PO1")}},
                         QJsonObject{{QStringLiteral("orderNo"), QStringLiteral("PO2")}}}));
}

void BillingRecordTest::invoiceCheck()
{
    InvoiceForm form;
    form.name = QStringLiteral("   ");
    form.headerType = InvoiceForm::corporate();
    // Both the name and the tax number are missing here; the name is reported first, and the tax
    // number only once the name is filled in.
    QCOMPARE(invoiceFormError(form), std::optional<QString>(QStringLiteral("请填写发票抬头")));
    form.name = QStringLiteral("镜像科技");
    QCOMPARE(invoiceFormError(form), std::optional<QString>(QStringLiteral("请填写纳税人识别号")));
    form.headerType = InvoiceForm::personal();
    // The tax number is still empty, but a private person does not need one, so the same form now
    // passes.
    QCOMPARE(invoiceFormError(form), std::nullopt);
}
