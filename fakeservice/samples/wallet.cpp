/*
 * Answers the paid order, invoice, points and commission withdrawal requests of the fake service
 * from generated and seeded data. registerWalletSamples installs the handlers, which share one
 * WalletState owned by the service and lock its mutex before touching its members. Orders and
 * points history are computed from their number on request, while withdrawals, invoice marks,
 * spent points and uploaded files are kept in memory. No commission balance is stored: it is
 * summed anew from the withdrawal list, so creating or cancelling an application shows in the next
 * summary without a further step. Helpers such as commissionOf and remainingOf take no lock
 * themselves, so the caller must hold it.
 */
#include "samples/wallet.h"

#include "samples/account.h"
#include "samples/samples.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace fakeservice::samples::wallet {

namespace {

constexpr double kTotalCommission = 8000.0;
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr qint64 kFirstApplicationMs = 1764547200000LL;  // 2025-12-01 00:00 UTC

QString stamp(qint64 ms) { return QString::number(ms); }

// One application in a review and payment state; times as epoch milliseconds in text.
QJsonObject withdrawal(qint64 id, double amount, int approved, int payment, QJsonValue remark)
{
    // Ids double as day offsets, which keeps creation times in id order: id 1 is created on
    // 2025-12-02 at 09:00 UTC, id 22 on 2025-12-23.
    const qint64 created = kFirstApplicationMs + id * kDayMs + 9 * 60 * 60 * 1000;
    QJsonObject record{{QStringLiteral("id"), id},
                       {QStringLiteral("userId"), 1001},
                       {QStringLiteral("accountName"), id % 2 ? QStringLiteral("张三") : QStringLiteral("李四")},
                       {QStringLiteral("bankName"), id % 2 ? QStringLiteral("招商银行北京分行营业部") : QStringLiteral("中国工商银行上海市分行")},
                       {QStringLiteral("bankCardNumber"), QStringLiteral("62258801234567%1").arg(1000 + id)},
                       {QStringLiteral("bankNumber"), QStringLiteral("308100005019")},
                       {QStringLiteral("idCardNumber"), QStringLiteral("110101199003074518")},
                       {QStringLiteral("invoiceUrls"), QJsonArray{}},
                       {QStringLiteral("withdrawalAmount"), amount},
                       {QStringLiteral("isApproved"), approved},
                       {QStringLiteral("paymentStatus"), payment},
                       {QStringLiteral("approvalRemark"), remark},
                       {QStringLiteral("createdAt"), stamp(created)}};
    // A decision time belongs to approved (1) and rejected (2) applications. Pending (0) and
    // cancelled (3) ones lack the key altogether rather than carrying a null.
    if (approved == 1 || approved == 2)
        record.insert(QStringLiteral("approvalTime"), stamp(created + kDayMs));
    // Payment state 2 means paid out, the same reading commissionOf uses. It falls two days after
    // creation, so one day after the approval.
    if (approved == 1 && payment == 2)
        record.insert(QStringLiteral("paymentTime"), stamp(created + 2 * kDayMs));
    return record;
}

// Every review and payment state, with and without remarks, over three pages.
QList<QJsonObject> seededWithdrawals()
{
    struct Seed {
        double amount;
        int approved;
        int payment;
        QJsonValue remark;
    };
    // A default-constructed QJsonValue is null, so these applications carry approvalRemark as an
    // explicit null. The seed with three spaces is a different case: a remark that is present but
    // blank.
    const QJsonValue none;
    const QList<Seed> seeds{
        {300, 1, 2, none},
        {150.5, 1, 2, QStringLiteral("发票已核验")},
        {200, 2, 0, QStringLiteral("发票抬头与账户名不一致，请重新开具发票后再申请")},
        {120, 3, 0, none},
        {100, 1, 3, QStringLiteral("收款账户已冻结")},
        {180, 1, 3, none},
        {250, 2, 0, QStringLiteral("   ")},
        {110, 3, 0, QStringLiteral("用户主动撤销")},
        {400, 1, 2, none},
        {130, 1, 2, none},
        {220, 2, 0, QStringLiteral("身份信息未通过核验")},
        {160, 1, 2, none},
        {500, 1, 2, none},
        {105, 3, 0, none},
        {320, 1, 2, none},
        {140, 1, 2, none},
        {260, 1, 2, none},
        {115, 1, 2, none},
        {300, 1, 1, none},
        {200, 1, 0, QStringLiteral("季度推广奖励")},
        {150.5, 0, 0, none},
        {128.5, 0, 0, none},
    };
    QList<QJsonObject> records;
    for (qint64 i = 0; i < seeds.size(); ++i) {
        const Seed &seed = seeds.at(i);
        // Seeds are listed oldest first and prepended, so the result runs from id 22 down to id 1.
        // The page handler serves the list in this order, and new applications are prepended as
        // well.
        records.prepend(withdrawal(i + 1, seed.amount, seed.approved, seed.payment, seed.remark));
    }
    // Invoices on the newest applications: one, three with a blank one between, none.
    records[0].insert(QStringLiteral("invoiceUrls"), QJsonArray{QStringLiteral("/files/invoices/invoice-2026-12.pdf")});
    // The last address keeps its slashes percent-encoded, so it is still one path segment. Decoded
    // it reads ../../escape.pdf, which is the key of that file in seededInvoiceFiles.
    records[1].insert(QStringLiteral("invoiceUrls"), QJsonArray{QStringLiteral("/files/invoices/invoice-2026-12.pdf"), QStringLiteral("  "),
                                                                QStringLiteral("/files/invoices/invoice-2026-11.pdf"),
                                                                QStringLiteral("/files/invoices/..%2F..%2Fescape.pdf")});
    return records;
}

// A small PDF whose text names the document, so a saved copy can be told apart.
QByteArray samplePdf(const QByteArray &title)
{
    // The title sits on a PDF comment line, so it must not contain a line break; the rest of it
    // would end up outside the comment.
    return QByteArray("%PDF-1.4\n% ") + title + QByteArray("\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
}

// Invoices of the seeded applications; one under a name that tries to leave the folder.
QHash<QString, QByteArray> seededInvoiceFiles()
{
    return {{QStringLiteral("invoice-2026-12.pdf"), samplePdf("invoice 2026-12")},
            {QStringLiteral("invoice-2026-11.pdf"), samplePdf("invoice 2026-11")},
            {QStringLiteral("../../escape.pdf"), samplePdf("invoice hostile name")}};
}

// Seeded invoice addresses name this service's files.
QJsonObject withInvoiceHost(QJsonObject record, const QString &base)
{
    // The record is a copy, so the stored one keeps its relative address and gets the host anew
    // for every answer. A record without invoiceUrls leaves here with an empty array.
    QJsonArray urls = record.value(QStringLiteral("invoiceUrls")).toArray();
    for (QJsonValueRef url : urls) {
        // Only addresses starting with a slash get the host. Blank entries pass through unchanged,
        // and so do the absolute addresses the upload handler hands out.
        if (url.toString().startsWith(QLatin1Char('/')))
            url = QString(base + url.toString());
    }
    record.insert(QStringLiteral("invoiceUrls"), urls);
    return record;
}

// Everything the wallet handlers remember between requests, one instance per service. The mutex
// guards the other members; QMutex is not recursive, so code that holds it must not call
// commissionSummary, which locks it again.
class WalletState : public QObject {
public:
    // The name set here is what state() searches for. The class declares no meta-object of its
    // own, so the type does not narrow that search, and no other direct child of the service may
    // use the same name.
    explicit WalletState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("walletSamples")); }
    QMutex mutex;
    QSet<QString> invoiced;            // paymentOrderNo with an invoice applied
    QList<QJsonObject> withdrawals = seededWithdrawals();  // newest first
    // Must stay declared after withdrawals, since members are initialised in declaration order.
    // With 22 seeds the first new application gets id 23.
    qint64 nextWithdrawalId = withdrawals.size() + 1;
    QHash<qint64, qint64> remainingPoints;  // by account, once it has spent some
    // The sample account comes with points and their history; any other starts without.
    qint64 remainingOf(qint64 userId) const
    {
        // An account appears in the map after its first spending; until then the default counts. A
        // stored 0 wins over the default, so an account that has spent all its points does not
        // fall back to 300.
        return remainingPoints.value(userId, userId == account::kUserId ? 300 : 0);
    }
    QHash<QString, QByteArray> invoiceFiles = seededInvoiceFiles();  // name as in the address, decoded
};

// Finds the shared state or creates it on first use. The service becomes its parent and deletes
// it, so callers keep a plain pointer and must not free it.
WalletState *state(FakeService &fake)
{
    auto *s = fake.findChild<WalletState *>(QStringLiteral("walletSamples"), Qt::FindDirectChildrenOnly);
    return s ? s : new WalletState(&fake);
}

QString orderNo(int n)
{
    // Pads to four digits: 4 becomes PO20260004. The invoice application handler rebuilds numbers
    // with this function to check what it was sent, so a change of format must also be made to the
    // prefix it tests.
    return QStringLiteral("PO2026%1").arg(n, 4, 10, QLatin1Char('0'));
}

// Invoices of the sample orders: 4 issued with a PDF of the service, 5 refused (it may
// be applied for again), 7 issued without an address yet, 8 issued on another host, 10
// issued as an empty document.
struct InvoiceOf {
    // 0 is not invoiced, 1 applied for, 2 issued and 3 failed. The value is also an index into the
    // descriptions in paidOrder, so a new status needs a text there.
    int status = 0;
    QJsonValue address;
};

InvoiceOf invoiceOf(FakeService &fake, int n)
{
    const QString service = fake.baseUrl().toString();
    QString other = service;
    // Swapping the loopback address for its name gives a different host that still leads to this
    // machine. It has an effect only while the base address contains 127.0.0.1.
    other.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    switch (n) {
    case 4: return {2, QString(service + api("/invoice/file/") + orderNo(n) + QStringLiteral(".pdf"))};
    case 5: return {3, QJsonValue::Null};
    case 7: return {2, QJsonValue::Null};
    case 8: return {2, QString(other + QStringLiteral("/files/invoices/") + orderNo(n) + QStringLiteral(".pdf"))};
    case 10: return {2, QString(service + api("/invoice/file/empty.pdf"))};
    default: return {};
    }
}

QJsonObject paidOrder(FakeService &fake, int n, bool invoiced)
{
    InvoiceOf invoice = invoiceOf(fake, n);
    // An application made in this run moves an order to status 1, unless its invoice is already
    // issued. Order 5 thus goes from failed to applied for, while order 4 stays issued and keeps
    // its address.
    if (invoiced && invoice.status != 2)
        invoice = {1, QJsonValue::Null};
    static const char *const descriptions[] = {"未开票", "已申请", "已开票", "开票失败"};
    return {{QStringLiteral("id"), n},
            {QStringLiteral("userId"), 1001},
            {QStringLiteral("paymentOrderNo"), orderNo(n)},
            {QStringLiteral("orderType"), n % 3 == 0 ? 1 : 2},
            {QStringLiteral("amount"), n % 3 == 0 ? 9900 : 2990},  // fen
            {QStringLiteral("currency"), QStringLiteral("cny")},
            {QStringLiteral("paymentChannel"), QStringLiteral("wx_pub_qr")},
            {QStringLiteral("paymentStatus"), 1},
            {QStringLiteral("paymentTime"), QStringLiteral("2026-12-%1 10:00:00").arg(n, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("subject"), n % 3 == 0 ? QStringLiteral("创建数字分身") : QStringLiteral("会员续费")},
            {QStringLiteral("body"), QJsonValue::Null},
            {QStringLiteral("createTime"), QStringLiteral("2026-12-01 10:00:00")},
            {QStringLiteral("updateTime"), QStringLiteral("2026-12-01 10:00:00")},
            {QStringLiteral("invoiceStatus"), invoice.status},
            {QStringLiteral("invoiceStatusDesc"), QString::fromUtf8(descriptions[invoice.status])},
            {QStringLiteral("invoiceDownloadUrl"), invoice.address}};
}

// A one-page PDF naming the order.
QByteArray invoicePdf(const QString &order)
{
    // The price is fixed text. Orders 4 and 8, the two with an address built from their order
    // number, both cost 2990 fen and so agree with it; an order divisible by three costs 9900 and
    // would not.
    const QByteArray text = "BT /F1 18 Tf 72 720 Td (Invoice " + order.toLatin1() + " 29.90 CNY) Tj ET";
    // The objects refer to each other by position: 1 is the catalog, 2 the page tree, 3 the page,
    // 4 its content and 5 the font. Reordering the list breaks these references. Length must be
    // the exact byte count of the content, without the line breaks around it.
    return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
                  "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

Response pdfAnswer(const Request &request)
{
    const QString name = lastSegment(request);
    // Order 10 points here: the answer succeeds but its body has no bytes.
    if (name == QLatin1String("empty.pdf"))
        return Response::text(QByteArray(), 200, "application/pdf");
    // The part before the first dot is printed as the order number, so PO20260004.pdf yields a
    // page naming PO20260004. The name is not checked against the sample orders.
    return Response::text(invoicePdf(name.section(QLatin1Char('.'), 0, 0)), 200, "application/pdf");
}

// Points of both kinds; every fifth without an avatar, every seventh with its time as
// epoch milliseconds, every eleventh without a time or remark.
QJsonObject transaction(int n)
{
    // Even numbers are spendings of 10 points with type 2, odd ones are gains of 50 with type 1.
    // The amount carries its own sign. The day below wraps after 28 to stay a valid date: entry 28
    // falls on the 28th, entry 29 on the 1st again.
    const bool spent = n % 2 == 0;
    QJsonObject record{{QStringLiteral("id"), n},
                       {QStringLiteral("userId"), 1001},
                       {QStringLiteral("createTime"), QStringLiteral("2026-12-%1 09:00:00").arg((n - 1) % 28 + 1, 2, 10, QLatin1Char('0'))},
                       {QStringLiteral("pointsType"), spent ? 2 : 1},
                       {QStringLiteral("avatarCode"), QStringLiteral("AV1001")},
                       {QStringLiteral("avatarName"), QStringLiteral("小镜的分身")},
                       {QStringLiteral("pointsAmount"), spent ? -10 : 50},
                       {QStringLiteral("pointsStatus"), 1},
                       {QStringLiteral("remark"), spent ? QStringLiteral("打赏分身") : QStringLiteral("邀请奖励")}};
    // Just the name becomes null; avatarCode stays. The special cases can meet in one entry: 35
    // has no avatar name and also gives its time in milliseconds.
    if (n % 5 == 0)
        record.insert(QStringLiteral("avatarName"), QJsonValue::Null);
    if (n % 7 == 0)
        record.insert(QStringLiteral("createTime"), QString::number(kFirstApplicationMs + n * kDayMs));
    // Runs after the rule for every seventh entry, so an entry matching both would end up without
    // a time. The key is removed, whereas the remark stays as a null.
    if (n % 11 == 0) {
        record.remove(QStringLiteral("createTime"));
        record.insert(QStringLiteral("remark"), QJsonValue::Null);
    }
    return record;
}

// Paid out, and held by applications under review or awaiting payment.
struct Commission {
    double withdrawn = 0;
    double pending = 0;
};

// Sorts each application into paid, held or neither. Rejected and cancelled ones count nowhere,
// and neither do approved ones whose payment failed (3), so their money is available again. The
// seeds give 2475.5 withdrawn and 779 pending.
Commission commissionOf(const QList<QJsonObject> &withdrawals)
{
    Commission c;
    for (const QJsonObject &record : withdrawals) {
        const double amount = record.value(QStringLiteral("withdrawalAmount")).toDouble();
        const int approved = record.value(QStringLiteral("isApproved")).toInt();
        const int payment = record.value(QStringLiteral("paymentStatus")).toInt();
        if (approved == 1 && payment == 2)
            c.withdrawn += amount;
        else if (approved == 0 || (approved == 1 && payment != 3))
            c.pending += amount;
    }
    return c;
}

// What may still be applied for: with the seeds 8000 - 2475.5 - 779 = 4745.5. Held amounts are
// taken off as well, so the same money cannot be requested twice while a review is open.
double availableOf(const QList<QJsonObject> &withdrawals)
{
    const Commission c = commissionOf(withdrawals);
    return kTotalCommission - c.withdrawn - c.pending;
}

}  // namespace

// Writes the objects one after another and notes the byte position of each, then lists these
// positions in the cross-reference table. The first object must be the catalog, because the
// trailer names object 1 as the root.
QByteArray pdfOf(const QList<QByteArray> &objects, const QByteArray &trailer)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Must be taken before the object is appended, as the table points at the start of "n 0
        // obj". The first offset is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the number of objects because entry 0, the head of the free list,
    // belongs to the table.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Table entries have a fixed length of 20 bytes, line end included, which lets a reader jump
    // straight to one. The zero padding and the space before the line break are part of that
    // length.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailer + ">>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Takes the mutex itself, so it must not be called with the mutex held. All figures come from a
// single pass over the list and therefore agree with each other.
QJsonObject commissionSummary(FakeService &fake)
{
    WalletState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    const Commission c = commissionOf(s->withdrawals);
    return QJsonObject{{QStringLiteral("userId"), 1001},
                       {QStringLiteral("totalCommission"), kTotalCommission},
                       {QStringLiteral("availableAmount"), kTotalCommission - c.withdrawn - c.pending},
                       {QStringLiteral("pendingAmount"), c.pending},
                       {QStringLiteral("withdrawnAmount"), c.withdrawn},
                       {QStringLiteral("pendingCommission"), 0}};
}

void registerWalletSamples(FakeService &fake)
{
    // The handlers below keep this pointer. It stays valid as long as the service, whose child the
    // state is.
    WalletState *s = state(fake);

    authed(fake, "GET", "/recharge/transactions/page-paid", [s, &fake](const Request &request) {
        // A missing or unreadable number turns into 0 and is raised to 1, so a request without
        // pageSize gets one record per page.
        const int page = qMax(1, request.query.queryItemValue(QStringLiteral("pageNum")).toInt());
        const int size = qMax(1, request.query.queryItemValue(QStringLiteral("pageSize")).toInt());
        const int total = 12;
        QMutexLocker lock(&s->mutex);
        QJsonArray records;
        // Order numbers start at 1. With 5 per page, page 3 covers 11 to 12 and the page count is
        // (12 + 4) / 5 = 3. A page past the end has no records but still reports the total.
        for (int n = (page - 1) * size + 1; n <= qMin(total, page * size); ++n)
            records.append(paidOrder(fake, n, s->invoiced.contains(orderNo(n))));
        return Response::envelope(QJsonObject{{QStringLiteral("records"), records},
                                              {QStringLiteral("total"), total},
                                              {QStringLiteral("size"), size},
                                              {QStringLiteral("current"), page},
                                              {QStringLiteral("pages"), (total + size - 1) / size}});
    });
    authed(fake, "POST", "/invoice/batch-create", [s](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const QJsonArray details = body.value(QStringLiteral("invoiceDetails")).toArray();
        // An application without any orders still reports one failure, so failCount is not 0 when
        // allSuccess is false.
        if (body.value(QStringLiteral("name")).toString().trimmed().isEmpty() || details.isEmpty())
            return Response::envelope(QJsonObject{{QStringLiteral("allSuccess"), false},
                                                  {QStringLiteral("failCount"), qMax(1, int(details.size()))},
                                                  {QStringLiteral("errorMessage"), QStringLiteral("发票抬头或订单不能为空")}});
        // Held over both loops. The first one only checks, so an unknown order anywhere in the
        // list refuses the application before an order has been marked.
        QMutexLocker lock(&s->mutex);
        // An order the service does not know refuses the whole application, with no data.
        for (const QJsonValue &detail : details) {
            const QString no = detail.toObject().value(QStringLiteral("orderNo")).toString();
            const int n = no.startsWith(QLatin1String("PO2026")) ? no.mid(6).toInt() : 0;
            // Building the number again catches spellings the conversion lets through: PO20264 is
            // read as 4, but order 4 is PO20260004, so it is refused.
            if (n < 1 || n > 12 || orderNo(n) != no)
                return Response::envelope(QJsonObject{}, 4004, QStringLiteral("订单不存在"));
        }
        QJsonArray records;
        int failed = 0;
        for (const QJsonValue &detail : details) {
            const QString no = detail.toObject().value(QStringLiteral("orderNo")).toString();
            // Looked up before the insert, so an order listed twice in one application succeeds
            // the first time and fails the second. The other orders are marked all the same.
            const bool again = s->invoiced.contains(no);
            failed += again ? 1 : 0;
            s->invoiced.insert(no);
            records.append(QJsonObject{{QStringLiteral("orderNo"), no},
                                       {QStringLiteral("success"), !again},
                                       {QStringLiteral("errorMessage"), again ? QJsonValue(QStringLiteral("该订单已申请发票")) : QJsonValue()}});
        }
        return Response::envelope(QJsonObject{{QStringLiteral("allSuccess"), failed == 0},
                                              {QStringLiteral("failCount"), failed},
                                              {QStringLiteral("invoiceRecords"), records}});
    });

    // Issued invoices: the service's own documents need the login; the other host's do not.
    authed(fake, "GET", "/invoice/file/*", pdfAnswer);
    fake.route("GET", QStringLiteral("/files/invoices/*"), pdfAnswer);

    authedAs(fake, "GET", "/points/balance", [s](const Request &, qint64 userId) {
        const bool sample = userId == account::kUserId;
        QMutexLocker lock(&s->mutex);
        return Response::envelope(QJsonObject{{QStringLiteral("id"), sample ? 1 : userId},
                                              {QStringLiteral("userId"), userId},
                                              {QStringLiteral("usedPoints"), sample ? 120 : 0},
                                              {QStringLiteral("remainingPoints"), s->remainingOf(userId)},
                                              {QStringLiteral("frozenPoints"), 0}});
    });
    // The history is computed from the entry number and touches no shared state, hence no lock.
    // This route reads the page from pageNo, where the order list uses pageNum.
    authedAs(fake, "GET", "/points/transactions", [](const Request &request, qint64 userId) {
        const int page = qMax(1, request.query.queryItemValue(QStringLiteral("pageNo")).toInt());
        const int size = qMax(1, request.query.queryItemValue(QStringLiteral("pageSize")).toInt());
        const int total = userId == account::kUserId ? 45 : 0;  // three pages of 20
        QJsonArray records;
        // Pages of 20 hold 20, 20 and 5 entries for the sample account. For another account the
        // total is 0, so the loop does not run and the page count is 19 / 20 = 0.
        for (int n = (page - 1) * size + 1; n <= qMin(total, page * size); ++n)
            records.append(transaction(n));
        return Response::envelope(QJsonObject{{QStringLiteral("records"), records},
                                              {QStringLiteral("total"), total},
                                              {QStringLiteral("size"), size},
                                              {QStringLiteral("current"), page},
                                              {QStringLiteral("pages"), (total + size - 1) / size}});
    });
    authedAs(fake, "POST", "/points/reward-avatar", [s](const Request &request, qint64 userId) {
        const qint64 amount = request.json().toObject().value(QStringLiteral("pointsAmount")).toInteger();
        // Check and deduction share one lock, otherwise two rewards at the same time could both
        // spend the same points. From 300 points a reward of 120 leaves 180, which is also the
        // answer.
        QMutexLocker lock(&s->mutex);
        const qint64 remaining = s->remainingOf(userId);
        // An amount that is missing or not a whole number is read as 0 and refused here. Spending
        // exactly what is left is allowed.
        if (amount <= 0 || amount > remaining)
            return Response::envelope(QJsonValue::Null, 4001, QStringLiteral("积分不足"));
        s->remainingPoints.insert(userId, remaining - amount);
        return Response::envelope(remaining - amount);
    });

    authed(fake, "POST", "/user/withdrawal/application/page", [s, &fake](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const int page = qMax(1, body.value(QStringLiteral("pageNum")).toInt());
        const int size = qMax(1, body.value(QStringLiteral("pageSize")).toInt());
        QMutexLocker lock(&s->mutex);
        const int total = int(s->withdrawals.size());
        QJsonArray records;
        // Counts list positions from 0, unlike the order numbers above. With 10 per page, page 3
        // of the seeds covers positions 20 and 21, which are ids 2 and 1.
        for (int i = (page - 1) * size; i < qMin(total, page * size); ++i)
            records.append(withInvoiceHost(s->withdrawals.at(i), fake.baseUrl().toString()));
        return Response::envelope(QJsonObject{{QStringLiteral("records"), records},
                                              {QStringLiteral("total"), total},
                                              {QStringLiteral("size"), size},
                                              {QStringLiteral("current"), page},
                                              {QStringLiteral("pages"), (total + size - 1) / size}});
    });
    authed(fake, "POST", "/user/withdrawal/application/verify-idcard", [](const Request &request) {
        const QString id = request.json().toObject().value(QStringLiteral("idCardNumber")).toString();
        // Length is the sole test. A failed check still answers with success true; the result is
        // in verified, and the masked number is then empty.
        const bool valid = id.size() == 18;
        return Response::envelope(QJsonObject{
            {QStringLiteral("success"), true},
            {QStringLiteral("verified"), valid},
            {QStringLiteral("message"), valid ? QStringLiteral("认证通过") : QStringLiteral("身份证号与姓名不一致")},
            {QStringLiteral("maskedIdCardNumber"), valid ? QString(id.left(3) + QStringLiteral("***********") + id.right(4)) : QString()}});
    });
    authed(fake, "POST", "/user/withdrawal/application/upload", [&fake, s](const Request &request) {
        QJsonArray files;
        for (const Part &part : request.parts) {
            if (part.name != "file")
                continue;
            const QString name = QString::fromUtf8(part.fileName);
            {
                // Locked just for the insert, once per file. A file with a name already in use
                // replaces the earlier one, seeded invoices included.
                QMutexLocker lock(&s->mutex);
                s->invoiceFiles.insert(name, part.data);
            }
            files.append(QJsonObject{{QStringLiteral("cosUrl"), QString(fake.baseUrl().toString() + QStringLiteral("/files/invoices/") + name)},
                                     {QStringLiteral("fileName"), name},
                                     {QStringLiteral("fileType"), name.section(QLatin1Char('.'), -1)},
                                     {QStringLiteral("fileSize"), part.data.size()}});
        }
        return Response::envelope(files);
    });
    authed(fake, "POST", "/user/withdrawal/application/create", [s](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const double amount = body.value(QStringLiteral("withdrawalAmount")).toDouble();
        if (amount <= 0)
            return Response::envelope(QJsonValue::Null, 4002, QStringLiteral("提现金额必须大于0"));
        QMutexLocker lock(&s->mutex);
        // The small allowance absorbs rounding in the sums, so a request for the full available
        // amount passes. With the seeds 4745.5 is accepted and 4745.51 refused.
        if (amount > availableOf(s->withdrawals) + 1e-9)
            return Response::envelope(QJsonValue::Null, 4005, QStringLiteral("可提现余额不足"));
        // Starts from what the client sent and then sets the service's own fields, so an id or
        // review state in the request is overwritten. With both states at 0 the amount counts as
        // pending from now on.
        QJsonObject record = body;
        record.insert(QStringLiteral("id"), s->nextWithdrawalId++);
        record.insert(QStringLiteral("userId"), 1001);
        record.insert(QStringLiteral("isApproved"), 0);
        record.insert(QStringLiteral("isApprovedName"), QStringLiteral("待审核"));
        record.insert(QStringLiteral("paymentStatus"), 0);
        record.insert(QStringLiteral("paymentStatusName"), QStringLiteral("未打款"));
        record.insert(QStringLiteral("createdAt"), stamp(QDateTime::currentMSecsSinceEpoch()));
        s->withdrawals.prepend(record);
        return Response::envelope(QStringLiteral("提现申请已提交"));
    });
    // Invoices (seeded and uploaded) and the withdrawal form's help documents, HEAD and GET.
    fake.route("GET", QStringLiteral("/files/invoices/*"), [s](const Request &request) {
        // Cut at the last slash while still encoded, then decoded. The other way round,
        // ..%2F..%2Fescape.pdf would be cut down to escape.pdf and miss its key.
        const QString name = QUrl::fromPercentEncoding(request.rawPath.mid(request.rawPath.lastIndexOf('/') + 1));
        QMutexLocker lock(&s->mutex);
        if (!s->invoiceFiles.contains(name))
            return Response::text("not found", 404);
        return Response::text(s->invoiceFiles.value(name), 200, "application/pdf");
    });
    for (const char *doc : {"commission-tax-withholding.docx", "vat-invoice-guide.docx", "commission-agreement.pdf"}) {
        const QByteArray name(doc);
        const QByteArray type = name.endsWith(".pdf") ? QByteArray("application/pdf")
                                                      : QByteArray("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
        // These documents depend on no state, so each answer is built once here and not per
        // request.
        fake.route("GET", QStringLiteral("/files/docs/") + QString::fromLatin1(name), Response::text(samplePdf(name), 200, type));
    }

    authed(fake, "POST", "/user/withdrawal/application/cancel/*", [s](const Request &request) {
        // Text that is not a number becomes 0. Ids start at 1, so such a request finds nothing and
        // ends in 4004.
        const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong();
        QMutexLocker lock(&s->mutex);
        // Iterates by reference, so the inserts below change the stored record and not a copy.
        for (QJsonObject &record : s->withdrawals) {
            if (record.value(QStringLiteral("id")).toInteger() != id)
                continue;
            // A decision is final, and so is a cancellation: cancelling the same application twice
            // gives 4003 the second time. Id 20 is refused too, being approved although not yet
            // paid.
            if (record.value(QStringLiteral("isApproved")).toInt() != 0)
                return Response::envelope(QJsonValue::Null, 4003, QStringLiteral("申请已处理，无法取消"));
            // State 3 is counted neither as withdrawn nor as pending, which frees the amount.
            // Cancelling id 21 returns 150.5 and raises the available sum of the seeds from 4745.5
            // to 4896.
            record.insert(QStringLiteral("isApproved"), 3);
            record.insert(QStringLiteral("isApprovedName"), QStringLiteral("已取消"));
            return Response::envelope(true);
        }
        return Response::envelope(QJsonValue::Null, 4004, QStringLiteral("申请不存在"));
    });
}

}  // namespace fakeservice::samples::wallet

FAKESERVICE_SAMPLES(wallet)
{
    // May run before or after the first commissionSummary call, since whichever comes first
    // creates the state and the other finds it.
    fakeservice::samples::wallet::registerWalletSamples(fake);
}
