/*
 * Checks, against fixed expectations, the texts, colours, rows and form rules that the withdrawal
 * and invite screens show. In most tests a function ending in _data fills a table, and Qt Test
 * then calls its partner once per row, where QFETCH reads the columns back by name. Records come
 * from a shared sample that is varied by approval code, payment code, remark and payment time, so
 * a row states just what matters to it. The detail rows and the invite records are checked
 * directly, without a table. No window is opened: the functions under test are called on plain
 * values.
 */
#include "tests/invites/invites_support.h"
#include "tests/invites/invites_tests.h"

#include "app/data/entity/auth_user_entity.h"
#include "app/presentation/invites/invite_records.h"
#include "app/presentation/invites/withdraw_dialogs.h"
#include "app/presentation/invites/withdraw_record_card.h"
#include "app/ui/kit/app_colors.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

// Qt Test keeps column values by meta-type, so both structs must be declared before addColumn and
// QFETCH name them. The macro specialises a Qt template and therefore has to stand outside any
// other namespace.
Q_DECLARE_METATYPE(app::WithdrawRecord)
Q_DECLARE_METATYPE(app::WithdrawBanner)

using namespace app;

namespace {

// The approval code comes first, then the payment code. An absent remark (nullopt) and a present
// but empty one (QString()) are different inputs, and the banner rows rely on that difference.
WithdrawRecord record(qint64 approved, qint64 payment, std::optional<QString> remark = std::nullopt,
                      std::optional<QString> paymentTime = std::nullopt)
{
    return invitestest::sampleRecord(approved, payment, std::move(remark), std::move(paymentTime));
}

QString stampText() { return QStringLiteral("1764810000000"); }
// Formats the same instant as stampText() in the machine's local zone, so the expectation holds
// wherever the test runs: 01:00 in UTC reads 09:00 at UTC+8.
QString stampShown() { return QDateTime::fromMSecsSinceEpoch(1764810000000LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

// The payment code counts only under approval 1. Refused with payment 2 therefore shows no payment
// text, though approved with payment 2 shows "打款成功". Codes outside the known ones stay harmless:
// payment 9 gives no text, approval 7 gives "未知" in blue.
void WithdrawTextsTest::statusAndPayment_data()
{
    QTest::addColumn<WithdrawRecord>("r");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("payment");  // empty: none shown
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<bool>("cancellable");
    QTest::newRow("under review") << record(0, 0) << "审核中" << "" << ui::palette::reviewBlue << true;
    QTest::newRow("approved, unpaid") << record(1, 0) << "审批通过" << "未打款" << ui::palette::reviewBlue << false;
    QTest::newRow("approved, paying") << record(1, 1) << "审批通过" << "打款中" << ui::palette::reviewBlue << false;
    // Payment 2 is the one payment code here that also changes the status text, from "审批通过" to
    // "已完成".
    QTest::newRow("approved, paid") << record(1, 2) << "已完成" << "打款成功" << ui::palette::reviewBlue << false;
    QTest::newRow("approved, payment failed") << record(1, 3) << "审批通过" << "打款失败" << ui::palette::reviewBlue << false;
    QTest::newRow("approved, payment 9") << record(1, 9) << "审批通过" << "" << ui::palette::reviewBlue << false;
    QTest::newRow("refused") << record(2, 2) << "已拒绝" << "" << ui::palette::reviewRed << false;
    QTest::newRow("cancelled") << record(3, 0) << "已撤销" << "" << ui::palette::reviewGrey << false;
    QTest::newRow("unknown") << record(7, 0) << "未知" << "" << ui::palette::reviewBlue << false;
}

void WithdrawTextsTest::statusAndPayment()
{
    QFETCH(WithdrawRecord, r);
    QFETCH(QString, status);
    QFETCH(QString, payment);
    QFETCH(QRgb, colour);
    QFETCH(bool, cancellable);
    QCOMPARE(r.statusText(), status);
    // A missing payment text is turned into an empty one, which is how the table writes "none
    // shown".
    QCOMPARE(shownPaymentText(r).value_or(QString()), payment);
    QCOMPARE(withdrawStatusColour(r), colour);
    QCOMPARE(r.canCancel(), cancellable);
}

// Remarks are trimmed here and a blank one counts as none: " 发票不符 " becomes "拒绝原因：发票不符", while "
// " gives no line for a refusal. What remains depends on the state: a cancelled record appends the
// remark to its fixed sentence, and a failed payment shows the remark in place of its default.
void WithdrawTextsTest::remarkLines_data()
{
    QTest::addColumn<WithdrawRecord>("r");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("review, remark unused") << record(0, 0, QStringLiteral("备注")) << QStringList{};
    QTest::newRow("refused with remark") << record(2, 0, QStringLiteral(" 发票不符 ")) << QStringList{"拒绝原因：发票不符"};
    QTest::newRow("refused, blank remark") << record(2, 0, QStringLiteral("   ")) << QStringList{};
    QTest::newRow("cancelled, no remark") << record(3, 0) << QStringList{"提现金额已退回到您的可提现余额"};
    QTest::newRow("cancelled, blank remark") << record(3, 0, QStringLiteral(" ")) << QStringList{"提现金额已退回到您的可提现余额"};
    QTest::newRow("cancelled with remark") << record(3, 0, QStringLiteral("主动撤销"))
                                           << QStringList{"提现金额已退回到您的可提现余额: 主动撤销"};
    // The explicit QString makes the joined pieces one string, even in a build where + on QStrings
    // yields a lazy builder type.
    QTest::newRow("paid with time") << record(1, 2, std::nullopt, stampText())
                                    << QStringList{QString(QStringLiteral("已于 ") + stampShown() + QStringLiteral(" 完成打款"))};
    QTest::newRow("paid with time and remark")
        << record(1, 2, QStringLiteral("已核验"), stampText())
        << QStringList{QString(QStringLiteral("已于 ") + stampShown() + QStringLiteral(" 完成打款")), QStringLiteral("用途/备注：已核验")};
    // Without a payment time the "完成打款" sentence has nothing to state, so the whole line is left
    // out.
    QTest::newRow("paid without time") << record(1, 2) << QStringList{};
    QTest::newRow("paying") << record(1, 1) << QStringList{"正在打款中，请耐心等待"};
    QTest::newRow("payment failed, remark") << record(1, 3, QStringLiteral("账户冻结")) << QStringList{"账户冻结"};
    QTest::newRow("payment failed, blank") << record(1, 3, QStringLiteral("  ")) << QStringList{"打款失败，请联系客服"};
    QTest::newRow("unpaid with remark") << record(1, 0, QStringLiteral("季度奖励")) << QStringList{"用途/备注：季度奖励"};
}

void WithdrawTextsTest::remarkLines()
{
    QFETCH(WithdrawRecord, r);
    QFETCH(QStringList, lines);
    QCOMPARE(withdrawRemarkLines(r), lines);
}

// The banner treats remarks differently from the remark lines: it does not trim them, so " 发票不符"
// keeps its leading blank. The approval code is decided first, and the payment code matters only
// for approval 1. The values are given by position: icon, heading, text, then the two colours, so
// these rows depend on the order of the struct's members.
void WithdrawTextsTest::banner_data()
{
    QTest::addColumn<WithdrawRecord>("r");
    QTest::addColumn<WithdrawBanner>("banner");
    const QString dir = QStringLiteral("assets/images/mine/");
    using namespace ui::palette;
    // Neither the payment code 2 nor the remark "x" reaches the banner: cancellation outranks
    // both.
    QTest::newRow("cancelled") << record(3, 2, QStringLiteral("x"))
                               << WithdrawBanner{dir + "icon_scan_cancel.png", "已撤销", QStringLiteral("提现金额已退回到您的可提现余额"),
                                                 bannerGrey, reviewGrey};
    QTest::newRow("refused, remark as held") << record(2, 0, QStringLiteral(" 发票不符"))
                                             << WithdrawBanner{dir + "icon_scan_no.png", "审核未通过", QStringLiteral(" 发票不符"),
                                                               bannerRed, reviewRed};
    // A refusal falls back to its default text when the remark is empty.
    QTest::newRow("refused, empty remark") << record(2, 0, QString())
                                           << WithdrawBanner{dir + "icon_scan_no.png", "审核未通过", QStringLiteral("提现申请被拒绝"),
                                                             bannerRed, reviewRed};
    QTest::newRow("paid") << record(1, 2) << WithdrawBanner{dir + "icon_scan_safe.png", "审批通过", QStringLiteral("提现金额已入账"),
                                                            bannerBlue, reviewBlue};
    QTest::newRow("payment failed, no remark")
        << record(1, 3) << WithdrawBanner{dir + "icon_scan_no.png", "打款失败", QStringLiteral("打款失败，请联系客服"), bannerRed, reviewRed};
    // Unlike a refusal, a failed payment uses its default only when the remark is absent, as in
    // the row above; an empty remark is shown as it is.
    QTest::newRow("payment failed, empty remark stays empty")
        << record(1, 3, QString()) << WithdrawBanner{dir + "icon_scan_no.png", "打款失败", QString(), bannerRed, reviewRed};
    QTest::newRow("paying") << record(1, 1, std::nullopt, stampText())
                            << WithdrawBanner{dir + "icon_scan_time.png", "审批通过", QStringLiteral("正在打款中，请耐心等待"),
                                              bannerAmber, reviewAmber};
    QTest::newRow("awaiting payment") << record(1, 0) << WithdrawBanner{dir + "icon_scan_time.png", "审批通过", QStringLiteral("等待打款"),
                                                                        bannerAmber, reviewAmber};
    QTest::newRow("under review") << record(0, 0) << WithdrawBanner{dir + "icon_scan_time.png", "审核中",
                                                                    QStringLiteral("预计1-3个工作日内完成审核"), bannerAmber, reviewAmber};
    // An unknown approval code gets the under-review banner even with payment 2, whereas
    // statusText() calls such a record "未知".
    QTest::newRow("unknown state") << record(5, 2) << WithdrawBanner{dir + "icon_scan_time.png", "审核中",
                                                                     QStringLiteral("预计1-3个工作日内完成审核"), bannerAmber, reviewAmber};
}

void WithdrawTextsTest::banner()
{
    QFETCH(WithdrawRecord, r);
    QFETCH(WithdrawBanner, banner);
    QCOMPARE(withdrawBannerConfig(r), banner);
}

// Spaces are dropped before the last four digits are taken: "6225 8801 2345 6789 012" ends in
// "9012", not in " 012". The stars do not reflect the length, so 16 and 19 digits look alike. A
// number of just four digits is hidden entirely, since its last four would be the whole number.
void WithdrawTextsTest::cardMask_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("shown");
    QTest::newRow("16 digits") << "6225880123456789" << "**** **** 6789";
    QTest::newRow("grouped") << "6225 8801 2345 6789 012" << "**** **** 9012";
    QTest::newRow("four digits: nothing shown") << "6225" << "****";
    QTest::newRow("empty") << "" << "";
}

void WithdrawTextsTest::cardMask()
{
    QFETCH(QString, card);
    QFETCH(QString, shown);
    WithdrawRecord r;
    r.cardNumber = card;
    QCOMPARE(r.maskedCardNumber(), shown);
}

void WithdrawTextsTest::detailRows()
{
    // Takes just the labels, so that one comparison checks which rows exist and in what order.
    auto labels = [](const WithdrawRecord &r) {
        QStringList out;
        for (const auto &row : WithdrawDetailDialog::detailRows(r))
            out.append(row.first);
        return out;
    };
    const QStringList always{"提现金额", "申请时间", "收款银行", "账户名", "开户行联行号", "卡号"};
    WithdrawRecord paid = record(1, 2, std::nullopt, stampText());
    paid.approvalTime = stampText();
    // Built outside QCOMPARE because the comma between the braces would split the macro's
    // arguments.
    const QStringList paidLabels = always + QStringList{"审批时间", "打款时间"};
    QCOMPARE(labels(paid), paidLabels);
    // A payment time shows only once paid.
    WithdrawRecord paying = record(1, 1, std::nullopt, stampText());
    QCOMPARE(labels(paying), always);
    // The label check above has already proved eight rows, and a failed QCOMPARE leaves the
    // function, so index 7 is in range. The amount and the card's last digits come from the shared
    // sample record.
    const auto rows = WithdrawDetailDialog::detailRows(paid);
    QCOMPARE(rows.at(0).second, QStringLiteral("¥150.50"));
    QCOMPARE(rows.at(5).second, QStringLiteral("**** **** 6789"));
    QCOMPARE(rows.at(7).second, stampShown());
}

void WithdrawTextsTest::inviteRecords()
{
    // The invited user's time: local, cut to whole milliseconds; none or out of range is empty.
    InviteDetail detail;
    QCOMPARE(detail.formattedTime(), QString());
    // Built from local date and time parts, so the expected text is the same in every time zone.
    const QDateTime local(QDate(2024, 3, 5), QTime(8, 7, 9));
    detail.createdTime = double(local.toMSecsSinceEpoch()) + 0.7;
    QCOMPARE(detail.formattedTime(), QStringLiteral("2024年03月05日 08:07:09"));
    // Far beyond what a 64-bit integer holds, so the value has to be checked before it is
    // converted to milliseconds.
    detail.createdTime = 1e300;
    QCOMPARE(detail.formattedTime(), QString());

    // A summary without an available amount gives none.
    const CommissionSummary summary = CommissionSummary::fromResponse(
        CommissionSummaryResponse::fromJson(QJsonDocument::fromJson(R"({"totalCommission":5,"pendingAmount":1})").object()));
    // The missing amount is not worked out from the others: total 5 less pending 1 would be 4, yet
    // the result stays empty. The pending amount is what arrives as the frozen commission.
    QCOMPARE(summary.availableCommission, std::nullopt);
    QCOMPARE(summary.frozenCommission, std::optional<double>(1));
}

// Fields and errors share their positions 0 to 5. Each row after the first starts from a valid
// form and changes at most one field or the available sum, so an unexpected error points at one
// rule.
void WithdrawTextsTest::applyForm_data()
{
    QTest::addColumn<QStringList>("fields");  // amount, name, bank, card, bank number, ID
    QTest::addColumn<double>("available");
    QTest::addColumn<QStringList>("errors");  // per field, "" for none
    const QStringList ok{"100", "张三", "招商银行", "6225", "308100005019", "1101"};
    auto with = [&ok](int i, const char *value) {
        QStringList f = ok;
        f[i] = QString::fromUtf8(value);
        return f;
    };
    const QStringList none{"", "", "", "", "", ""};
    auto one = [&none](int i, const char *text) {
        QStringList e = none;
        e[i] = QString::fromUtf8(text);
        return e;
    };
    QTest::newRow("empty form: six errors") << none << 150.0
                                            << QStringList{"请输入提现金额", "请输入账户名", "请输入收款银行", "请输入银行卡号",
                                                           "请输入联行号", "请输入身份证号"};
    QTest::newRow("valid") << ok << 150.0 << none;
    // Both limits are inclusive: 150 of 150 passes here, and 100 passes in the row above.
    QTest::newRow("exactly the available") << with(0, "150") << 150.0 << none;
    QTest::newRow("99.99") << with(0, "99.99") << 150.0 << one(0, "最低提现金额为 ¥100.00");
    QTest::newRow("150.01") << with(0, "150.01") << 150.0 << one(0, "提现金额不能超过可提现金额");
    QTest::newRow("50 available, 100 asked") << ok << 50.0 << one(0, "提现金额不能超过可提现金额");
    // 60 breaks both limits, being under 100 and over the available 50. The minimum is checked
    // first, so its message is the one reported.
    QTest::newRow("50 available, 60 asked") << with(0, "60") << 50.0 << one(0, "最低提现金额为 ¥100.00");
    QTest::newRow("amount of blanks") << with(0, "  ") << 150.0 << one(0, "请输入提现金额");
    // The bank number is judged by its length alone, so twelve letters pass.
    QTest::newRow("bank number of 12 letters") << with(4, "abcdefghijkl") << 150.0 << none;
    QTest::newRow("bank number of 11 digits") << with(4, "30810000501") << 150.0 << one(4, "联行号应为12位");
    // Fourteen characters as typed, twelve once the blanks around them are trimmed; the length is
    // counted after trimming.
    QTest::newRow("bank number with blanks around") << with(4, " 308100005019 ") << 150.0 << none;
    QTest::newRow("name of blanks") << with(1, "   ") << 150.0 << one(1, "请输入账户名");
}

void WithdrawTextsTest::applyForm()
{
    QFETCH(QStringList, fields);
    QFETCH(double, available);
    QFETCH(QStringList, errors);
    const WithdrawApplyErrors found =
        validateWithdrawApplyForm({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]}, available);
    QStringList texts;
    // Keeps a place for a field without an error, so that texts line up with the expected list by
    // position.
    for (const std::optional<QString> &e : found)
        texts.append(e.value_or(QString()));
    QCOMPARE(texts, errors);
}

// The filter keeps the longest start of the text that is digits, then at most one point and two
// decimals, and drops everything from the first misfit on. "12.3.4" thus gives "12.3" rather than
// "12.34", and "12a3" gives "12" rather than "123". A point needs a digit before it, and "100."
// survives because decimals may still follow while the user types.
void WithdrawTextsTest::amountFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("digits") << "1234" << "1234";
    QTest::newRow("two decimals") << "12.34" << "12.34";
    QTest::newRow("third decimal dropped") << "12.345" << "12.34";
    QTest::newRow("second point dropped") << "12.3.4" << "12.3";
    QTest::newRow("letter ends it") << "12a3" << "12";
    QTest::newRow("leading point") << ".5" << "";
    QTest::newRow("trailing point kept") << "100." << "100.";
}

void WithdrawTextsTest::amountFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(filterAmountInput(typed), kept);
}
