// How the phone's money pages read: the input filters, the record banners and badges,
// the detail sheet's banners and rows, the invoice buttons, and the points texts.
#include "tests/invites/invites_support.h"
#include "tests/invites/money_tests.h"

#include "app/presentation/money/points_detail_cubit.h"
#include "app/presentation/money/withdraw_records_view.h"
#include "app/presentation/money/withdraw_screen.h"
#include "app/ui/kit/app_colors.h"

#include <QDateTime>
#include <QTest>

using namespace app;
using namespace app::money;

// Makes std::optional<QString> known to the meta-type system, which addColumn and QFETCH need for
// the remark and paymentTime columns.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Takes the sample record in the given states and drops its card number, so a test that wants one
// sets it itself, as sheetRows does. remark and paymentTime are absent by default; an optional
// holding an empty string is a different input, and the tables below use both.
WithdrawRecord recordIn(qint64 approved, qint64 payment, std::optional<QString> remark = std::nullopt,
                        std::optional<QString> paymentTime = std::nullopt)
{
    WithdrawRecord r = invitestest::sampleRecord(approved, payment, std::move(remark), std::move(paymentTime));
    r.cardNumber.clear();
    return r;
}

// Formats in the machine's own time zone. Expected texts built with it hold wherever the tests
// run, while a clock time written out here would hold in one zone.
QString localTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// "<heading>|<text>|<note>" with "-" for a part that is absent; "none" without a banner.
QString describe(const std::optional<MoneyBanner> &b)
{
    if (!b)
        return QStringLiteral("none");
    // An absent part becomes "-", while a part that is present but empty leaves nothing between
    // the bars. An absent note thus ends in "|-" and an empty one in a bare "|", so the rows can
    // tell them apart.
    return b->heading.value_or(QStringLiteral("-")) + u'|' + b->text + u'|' + b->note.value_or(QStringLiteral("-"));
}

}  // namespace

// The pattern is applied from the first character and the text it matches is kept; everything
// after that is dropped, even if it would match by itself. "1234a5678" against \d* keeps 1234, and
// the 5678 behind the letter is lost.
void MoneyTextsTest::filters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("kept");
    // Digits, at most one point, then up to two decimals. For "100.257" it takes 100, the point
    // and 25, and stops before the 7. The leading \d+ demands a digit, so ".5" matches nothing and
    // leaves an empty text.
    const QString amount = QStringLiteral("\\d+\\.?\\d{0,2}");
    QTest::newRow("amount letters") << "12a" << amount << 0 << "12";
    QTest::newRow("amount only letters") << "abc" << amount << 0 << "";
    QTest::newRow("amount third decimal") << "100.257" << amount << 0 << "100.25";
    QTest::newRow("amount leading point") << ".5" << amount << 0 << "";
    QTest::newRow("amount second point") << "1.2.3" << amount << 0 << "1.2";
    // The bare point has to survive the filter, or a user could not type on from "100." to
    // "100.5".
    QTest::newRow("amount trailing point") << "100." << amount << 0 << "100.";
    QTest::newRow("bank number letter inside") << "1234a5678" << "\\d*" << 12 << "1234";
    // \d* has no upper bound, so all 13 digits match and maxLength then cuts them to the first 12.
    // The amount rows pass 0, which cuts nothing.
    QTest::newRow("bank number too long") << "1234567890123" << "\\d*" << 12 << "123456789012";
    QTest::newRow("id with x") << "11010119900307451x" << "[\\dXx]*" << 18 << "11010119900307451x";
    QTest::newRow("id with other letter") << "1101Y9" << "[\\dXx]*" << 18 << "1101";
    QTest::newRow("card too long") << "62258801234567890123" << "\\d*" << 19 << "6225880123456789012";
}

void MoneyTextsTest::filters()
{
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    QFETCH(int, maxLength);
    QFETCH(QString, kept);
    QCOMPARE(leadingMatch(typed, pattern, maxLength), kept);
}

// The payment state counts once a record is approved (1); the rows with another review state leave
// it at 0 and expect no badge. Qt Test checks that each cell has its column's type, hence
// qint64(0) instead of a plain 0. String literals are accepted for QString columns.
void MoneyTextsTest::cardBanners_data()
{
    QTest::addColumn<qint64>("approved");
    QTest::addColumn<qint64>("payment");
    QTest::addColumn<std::optional<QString>>("remark");
    QTest::addColumn<std::optional<QString>>("paymentTime");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QRgb>("review");
    QTest::addColumn<QString>("paymentBadge");  // "-" without one

    // A typed absent value: a bare std::nullopt would not have the column's type.
    const std::optional<QString> none;
    // The payment time is text holding milliseconds since 1970. paidText turns the same number
    // into the local date and time that the banner must show.
    const std::optional<QString> paidAt = QStringLiteral("1764810000000");
    const QString paidText = QStringLiteral("-|已于 ") + localTime(1764810000000) + QStringLiteral(" 完成打款|-");
    QTest::newRow("under review") << qint64(0) << qint64(0) << none << none << "none" << ui::palette::statusAmber << "-";
    QTest::newRow("refused with reason") << qint64(2) << qint64(0) << std::optional<QString>(QStringLiteral("发票抬头不符")) << none
                                         << "拒绝原因|发票抬头不符|-" << ui::palette::statusRed << "-";
    // Without a remark there is no banner at all. The two spaces of the next row do count as a
    // remark and are shown untrimmed.
    QTest::newRow("refused without reason") << qint64(2) << qint64(0) << none << none << "none" << ui::palette::statusRed << "-";
    QTest::newRow("refused blank reason") << qint64(2) << qint64(0) << std::optional<QString>(QStringLiteral("  ")) << none
                                          << "拒绝原因|  |-" << ui::palette::statusRed << "-";
    QTest::newRow("cancelled") << qint64(3) << qint64(0) << none << none << "-|提现金额已退回到您的可提现余额|-" << ui::palette::statusGrey
                               << "-";
    QTest::newRow("cancelled with note") << qint64(3) << qint64(0) << std::optional<QString>(QStringLiteral("用户主动撤销")) << none
                                         << "-|提现金额已退回到您的可提现余额|用户主动撤销" << ui::palette::statusGrey << "-";
    // The optional holds an empty string here. The banner has to drop it, giving "-", instead of
    // carrying an empty note.
    QTest::newRow("cancelled empty note") << qint64(3) << qint64(0) << std::optional<QString>(QString()) << none
                                          << "-|提现金额已退回到您的可提现余额|-" << ui::palette::statusGrey << "-";
    QTest::newRow("approved unpaid") << qint64(1) << qint64(0) << none << none << "none" << ui::palette::statusGreen << "未打款";
    QTest::newRow("paying") << qint64(1) << qint64(1) << none << none << "-|正在打款中，请耐心等待|-" << ui::palette::statusGreen << "打款中";
    QTest::newRow("paid with time") << qint64(1) << qint64(2) << none << paidAt << paidText << ui::palette::statusGreen << "打款成功";
    // An empty payment time counts as no time. The card then has no banner, and the badge alone
    // says that the money was paid.
    QTest::newRow("paid without time") << qint64(1) << qint64(2) << none << std::optional<QString>(QString()) << "none"
                                       << ui::palette::statusGreen << "打款成功";
    QTest::newRow("payment failed") << qint64(1) << qint64(3) << std::optional<QString>(QStringLiteral("账户冻结")) << none
                                    << "-|账户冻结|-" << ui::palette::statusGreen << "打款失败";
    // An empty remark must not produce an empty banner, so a fixed text that points to support
    // takes its place.
    QTest::newRow("payment failed blank") << qint64(1) << qint64(3) << std::optional<QString>(QString()) << none
                                          << "-|打款失败，请联系客服|-" << ui::palette::statusGreen << "打款失败";
    // 5 lies outside the payment states 0 to 3 used above: no banner and no badge, while the
    // review colour stays green because the approval itself is known.
    QTest::newRow("payment unknown") << qint64(1) << qint64(5) << none << none << "none" << ui::palette::statusGreen << "-";
    QTest::newRow("review unknown") << qint64(9) << qint64(0) << none << none << "none" << ui::palette::statusLightGrey << "-";
}

void MoneyTextsTest::cardBanners()
{
    QFETCH(qint64, approved);
    QFETCH(qint64, payment);
    QFETCH(std::optional<QString>, remark);
    QFETCH(std::optional<QString>, paymentTime);
    QFETCH(QString, banner);
    QFETCH(QRgb, review);
    QFETCH(QString, paymentBadge);
    const WithdrawRecord r = recordIn(approved, payment, remark, paymentTime);
    QCOMPARE(describe(cardBanner(r)), banner);
    QCOMPARE(reviewColour(r), review);
    // The badge column doubles as a flag: "-" means that paymentColour must be empty. The badge
    // text is compared only when there is a colour, so the rows without one say nothing about
    // paymentText.
    QCOMPARE(paymentColour(r).has_value(), paymentBadge != QLatin1String("-"));
    if (paymentColour(r))
        QCOMPARE(r.paymentText().value_or(QString()), paymentBadge);
    // Cancel is offered only under review, and the card then has both buttons.
    const PhoneWithdrawCard::Geometry g = PhoneWithdrawCard::layout(r, 343);
    // Any review state other than 0, the unknown 9 included, must leave the cancel button without
    // an area.
    QCOMPARE(g.cancel.isEmpty(), approved != 0);
    QVERIFY(!g.detail.isEmpty());
}

// The sheet speaks in cases where the card has no banner: under review, approved but unpaid,
// refused without a reason, and paid without a time. The two functions therefore need separate
// tables, and a change to one must not be copied blindly to the other.
void MoneyTextsTest::sheetBanners_data()
{
    QTest::addColumn<qint64>("approved");
    QTest::addColumn<qint64>("payment");
    QTest::addColumn<std::optional<QString>>("remark");
    QTest::addColumn<std::optional<QString>>("paymentTime");
    QTest::addColumn<QString>("banner");
    const std::optional<QString> none;
    QTest::newRow("review") << qint64(0) << qint64(0) << none << none << "-|正在审核中,我们将尽快完成审核,审核通过后两个工作日内打款|-";
    QTest::newRow("approved") << qint64(1) << qint64(0) << none << none << "-|审批通过：您的提现申请已审核通过,两个工作日内打款|-";
    // The comma is the ASCII one, while the card's text for the same state has a full-width comma.
    // The strings are compared exactly, so they cannot be shared.
    QTest::newRow("paying") << qint64(1) << qint64(1) << none << none << "-|正在打款中,请耐心等待|-";
    // The QString around the sum fixes the cell's type, since with Qt's string builder enabled the
    // + yields a builder object that would not fit the column.
    QTest::newRow("paid") << qint64(1) << qint64(2) << none << std::optional<QString>(QStringLiteral("1764810000000"))
                          << QString(QStringLiteral("-|打款成功：已于 ") + localTime(1764810000000) + QStringLiteral(" 完成打款|-"));
    QTest::newRow("paid no time") << qint64(1) << qint64(2) << none << none << "-|打款成功：款项已转入您的银行账户|-";
    // This text is the fallback; in the next row the record's own remark replaces it completely.
    QTest::newRow("payment failed") << qint64(1) << qint64(3) << none << none << "-|打款过程中出现问题,请联系客服处理|-";
    QTest::newRow("payment failed remark") << qint64(1) << qint64(3) << std::optional<QString>(QStringLiteral("卡号有误")) << none
                                           << "-|卡号有误|-";
    QTest::newRow("refused") << qint64(2) << qint64(0) << none << none << "审核未通过|未提供拒绝原因|-";
    QTest::newRow("refused remark") << qint64(2) << qint64(0) << std::optional<QString>(QStringLiteral("身份不符")) << none
                                    << "审核未通过|身份不符|-";
    QTest::newRow("cancelled") << qint64(3) << qint64(0) << std::optional<QString>(QStringLiteral("主动撤销")) << none
                               << "-|提现申请已撤销,金额已退回到您的可提现余额中|主动撤销";
    // Unknown states give no banner instead of a guess: payment 5 on an approved record here,
    // review state 4 in the next row.
    QTest::newRow("payment unknown") << qint64(1) << qint64(5) << none << none << "none";
    QTest::newRow("review unknown") << qint64(4) << qint64(0) << none << none << "none";
}

void MoneyTextsTest::sheetBanners()
{
    QFETCH(qint64, approved);
    QFETCH(qint64, payment);
    QFETCH(std::optional<QString>, remark);
    QFETCH(std::optional<QString>, paymentTime);
    QFETCH(QString, banner);
    QCOMPARE(describe(sheetBanner(recordIn(approved, payment, remark, paymentTime))), banner);
}

// A single invoice gets a label without a number, and several are numbered from 1 in the order of
// their URLs.
void MoneyTextsTest::invoiceLabels()
{
    // Joins each label and URL into one string, so that a whole result can be compared as a list
    // and a failure prints readable text.
    const auto labels = [](const QStringList &urls) {
        QStringList out;
        for (const auto &[label, url] : invoiceButtons(urls))
            out.append(label + u'=' + url);
        return out;
    };
    // The label of a single invoice keeps its trailing space, which is why a blank stands before
    // the "=".
    QCOMPARE(labels({QStringLiteral("https://a/1.pdf")}), QStringList{QStringLiteral("发票 =https://a/1.pdf")});
    QCOMPARE(labels({QStringLiteral("https://a/1.pdf"), QStringLiteral("https://a/2.pdf"), QStringLiteral("https://a/3.pdf")}),
             (QStringList{QStringLiteral("发票 1=https://a/1.pdf"), QStringLiteral("发票 2=https://a/2.pdf"),
                          QStringLiteral("发票 3=https://a/3.pdf")}));
    // Blank URLs are removed before counting. Two go in and one is left, so the label has no
    // number, and the first slot does not turn the second into "发票 2".
    QCOMPARE(labels({QStringLiteral(" "), QStringLiteral("https://a/2.pdf")}), QStringList{QStringLiteral("发票 =https://a/2.pdf")});
    QCOMPARE(labels({QStringLiteral(""), QStringLiteral("  ")}), QStringList{});
}

// Uses a paid record, so that the payment time has a row. The checks by index further down rely on
// the order of labels compared first: 0 is the amount, 4 the bank number and the last one the card
// number.
void MoneyTextsTest::sheetRows()
{
    WithdrawRecord r = recordIn(1, 2, std::nullopt, QStringLiteral("1764810000000"));
    r.cardNumber = QStringLiteral("6225 8801 2345 6789");
    r.bankName = QStringLiteral("招商银行");
    const auto rows = WithdrawDetailSheet::detailRows(r);
    QStringList labels;
    for (const auto &[label, value] : rows)
        labels.append(label);
    QCOMPARE(labels, (QStringList{QStringLiteral("提现金额"), QStringLiteral("申请时间"), QStringLiteral("打款时间"), QStringLiteral("开户行"),
                                  QStringLiteral("联行号"), QStringLiteral("账户名"), QStringLiteral("卡号")}));
    // The amount comes from the shared sample record, so changing it there changes the text
    // expected here.
    QCOMPARE(rows.at(0).second, QStringLiteral("¥150.50"));
    QCOMPARE(rows.at(4).second, QStringLiteral("-"));  // no bank number
    // The card number shows only its last four digits.
    QCOMPARE(rows.last().second, QStringLiteral("**** **** 6789"));
    QVERIFY(!rows.last().second.contains(QStringLiteral("62258801")));
    r.cardNumber.clear();
    // Without a card number the row stays and shows "-", not a mask with no digits behind it.
    QCOMPARE(WithdrawDetailSheet::detailRows(r).last().second, QStringLiteral("-"));
    // A megabyte is 1024 * 1024 = 1048576 bytes here: 10485760 / 1048576 is 10, and 1572864 /
    // 1048576 is 1.5, both written with two decimals.
    QCOMPARE(megabytesText(10485760), QStringLiteral("10.00 MB"));
    QCOMPARE(megabytesText(1572864), QStringLiteral("1.50 MB"));
}

// The sign shown follows the type, not the stored amount: type 2 gives "-", and the other types
// used, 3 included, give "+". The stored sign is dropped first, so type 2 with -30 reads "-30" and
// not "--30". The wording before the name follows the same split.
void MoneyTextsTest::pointsTexts_data()
{
    QTest::addColumn<qint64>("type");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownAmount");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("spent positive") << qint64(2) << qint64(30) << "小镜" << "-30" << "使用分身：小镜";
    QTest::newRow("spent negative") << qint64(2) << qint64(-30) << "" << "-30" << "";
    QTest::newRow("received negative") << qint64(1) << qint64(-30) << "小镜" << "+30" << "分身：小镜";
    QTest::newRow("received positive") << qint64(1) << qint64(50) << "" << "+50" << "";
    QTest::newRow("other type") << qint64(3) << qint64(5) << "小镜" << "+5" << "分身：小镜";
}

void MoneyTextsTest::pointsTexts()
{
    QFETCH(qint64, type);
    QFETCH(qint64, amount);
    QFETCH(QString, name);
    QFETCH(QString, shownAmount);
    QFETCH(QString, shownName);
    UserPointsTransactionResponse t;
    t.pointsType = type;
    t.pointsAmount = amount;
    // An empty name in the table means that avatarName stays unset, so these rows cover the absent
    // name and not an empty one.
    if (!name.isEmpty())
        t.avatarName = name;
    QCOMPARE(pointsAmountText(t), shownAmount);
    QCOMPARE(pointsAvatarText(t), shownName);
    // A missing amount reads as 0. The sign in front still depends on the row's type, so mid(1)
    // skips it.
    t.pointsAmount.reset();
    QCOMPARE(pointsAmountText(t).mid(1), QStringLiteral("0"));
}

void MoneyTextsTest::pointsTimes()
{
    const qint64 ms = 1764637200000LL;
    const QString expected = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
    // A text of digits alone is read as milliseconds since 1970 and shown in local time.
    QCOMPARE(pointsTimeText(QString::number(ms)), expected);
    // Without a zone the text is taken as local time, so its clock digits come out unchanged,
    // whether a space or a "T" separates date and time.
    QCOMPARE(pointsTimeText(QStringLiteral("2026-12-03 09:05:07")), QStringLiteral("2026年12月03日 09:05:07"));
    QCOMPARE(pointsTimeText(QStringLiteral("2026-12-03T09:05:07")), QStringLiteral("2026年12月03日 09:05:07"));
    // The trailing "Z" marks UTC, so the expected text is 09:05:07 UTC moved to the local zone; on
    // a machine at UTC+8 that is 17:05:07.
    const QString utc = QDateTime(QDate(2026, 12, 3), QTime(9, 5, 7), Qt::UTC).toLocalTime().toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
    QCOMPARE(pointsTimeText(QStringLiteral("2026-12-03T09:05:07Z")), utc);
    // A text that cannot be read as a time is shown as it came, while an absent or empty one
    // becomes "--".
    QCOMPARE(pointsTimeText(QStringLiteral("昨天")), QStringLiteral("昨天"));
    QCOMPARE(pointsTimeText(std::nullopt), QStringLiteral("--"));
    QCOMPARE(pointsTimeText(QString()), QStringLiteral("--"));
}

// copyWith does not carry the old error along: a copy that names no new error has none. When error
// and clearError are passed together, clearError wins.
void MoneyTextsTest::pointsState()
{
    PointsDetailState s;
    s.error = QStringLiteral("x");
    QCOMPARE(s.copyWith({.isLoadingMore = true}).error, std::nullopt);
    QCOMPARE(s.copyWith({.error = QStringLiteral("y")}).error, std::optional<QString>(QStringLiteral("y")));
    QCOMPARE(s.copyWith({.error = QStringLiteral("y"), .clearError = true}).error, std::nullopt);
    // An error keeps the state from counting as empty. The plain copy loses the error and so is
    // empty, and a first load in progress again is not.
    QVERIFY(!s.isEmpty());
    QVERIFY(s.copyWith({}).isEmpty());
    QVERIFY(!s.copyWith({.isInitialLoading = true}).isEmpty());
}
