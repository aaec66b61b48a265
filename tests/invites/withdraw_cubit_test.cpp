/*
 * Checks WithdrawCubit in two ways. The validation tests call its static functions on tables of
 * input and need no server answers. The others create a cubit from the shared test environment,
 * wait for its calls with run(), and then compare state() and the requests that the environment's
 * fake server recorded. Cancel, apply, upload and verify are each tested both when accepted and
 * when turned down; on failure the call's result says so and the state holds the error text.
 */
#include "tests/invites/invites_support.h"
#include "tests/invites/invites_tests.h"

#include "app/presentation/invites/withdraw_cubit.h"

#include <QJsonArray>
#include <QTemporaryDir>

// BankCardInfo and BankCardErrors are used as column types in bankCard_data, so the meta-type
// system has to know them.
Q_DECLARE_METATYPE(app::BankCardInfo)
Q_DECLARE_METATYPE(app::BankCardErrors)

using namespace app;
using invitestest::env;
using invitestest::run;

namespace {

// Recorded requests are looked up by the path that api() returns, while pages(), delayPage() and
// answer() of the environment take the short path.
QString withdrawPagePath() { return invitestest::Environment::api("/user/withdrawal/application/page"); }

// The baseline that passes every check; bankCard_data changes one field of it at a time. The
// values are positional: bank name, bank number, account name, ID number, card number. The card
// number is grouped by spaces on purpose, so each row built on it also relies on spaces being
// accepted.
BankCardInfo validCard()
{
    return {QStringLiteral("招商银行北京分行"), QStringLiteral("308100005019"), QStringLiteral("张三"),
            QStringLiteral("11010119900307451X"), QStringLiteral("6225 8801 2345 6789")};
}

}  // namespace

// If this check fails, Qt Test runs none of the class's tests.
void WithdrawCubitTest::initTestCase() { QVERIFY(env().start()); }

// Runs before each test and each data row, so a test has to set up its own answers and delays in
// its body.
void WithdrawCubitTest::init() { env().reset(); }

// Qt Test calls this even after a failed check, which returns from the test at once. The cubit,
// held by a unique_ptr inside the test, is already destroyed by then.
void WithdrawCubitTest::cleanup() { env().finish(); }

void WithdrawCubitTest::bankCard_data()
{
    QTest::addColumn<BankCardInfo>("info");
    QTest::addColumn<BankCardErrors>("errors");  // all none: valid
    const BankCardInfo ok = validCard();
    // Changes a copy of the valid card, so rows do not affect each other. With one field wrong,
    // the expected errors name that field and leave the rest unset, which also proves that no
    // other field is blamed.
    auto with = [&ok](auto change) {
        BankCardInfo info = ok;
        change(info);
        return info;
    };
    QTest::newRow("valid, card grouped by spaces") << ok << BankCardErrors{};
    QTest::newRow("ID of 15 digits") << with([](BankCardInfo &i) { i.idCardNumber = QStringLiteral("110101900307451"); })
                                     << BankCardErrors{};
    QTest::newRow("ID of 17 digits and x") << with([](BankCardInfo &i) { i.idCardNumber = QStringLiteral("11010119900307451x"); })
                                           << BankCardErrors{};
    // An ID has 15 digits, or 17 digits followed by a digit or X in either case. 16 digits fit
    // neither form.
    QTest::newRow("ID of 16 digits") << with([](BankCardInfo &i) { i.idCardNumber = QStringLiteral("1101011990030745"); })
                                     << BankCardErrors{.idCardNumberError = QStringLiteral("身份证号格式不正确")};
    QTest::newRow("ID of 17 digits and Y") << with([](BankCardInfo &i) { i.idCardNumber = QStringLiteral("11010119900307451Y"); })
                                           << BankCardErrors{.idCardNumberError = QStringLiteral("身份证号格式不正确")};
    QTest::newRow("card of 15 digits") << with([](BankCardInfo &i) { i.accountNumber = QStringLiteral("622588012345678"); })
                                       << BankCardErrors{.accountNumberError = QStringLiteral("银行卡号应为16-19位数字")};
    // 14 digits and two letters make 16 characters, an allowed length, so the message must be
    // about the format and not about the length.
    QTest::newRow("card with letters") << with([](BankCardInfo &i) { i.accountNumber = QStringLiteral("62258801234567ab"); })
                                       << BankCardErrors{.accountNumberError = QStringLiteral("银行卡号格式不正确")};
    // 23 characters are typed but 19 of them are digits. Counting the spaces would wrongly refuse
    // the number as too long.
    QTest::newRow("19 digits typed with spaces") << with([](BankCardInfo &i) { i.accountNumber = QStringLiteral("6225 8801 2345 6789 012"); })
                                                 << BankCardErrors{};
    QTest::newRow("bank name of one character") << with([](BankCardInfo &i) { i.bankName = QStringLiteral("招"); })
                                                << BankCardErrors{.bankNameError = QStringLiteral("开户行名称至少2个字符")};
    QTest::newRow("bank number of 11 digits") << with([](BankCardInfo &i) { i.bankNumber = QStringLiteral("30810000501"); })
                                              << BankCardErrors{.bankNumberError = QStringLiteral("联行号应为12位数字")};
    QTest::newRow("account name of one character") << with([](BankCardInfo &i) { i.accountName = QStringLiteral("张"); })
                                                   << BankCardErrors{.accountNameError = QStringLiteral("账户名至少2个字符")};
    // All five fields are reported in one pass, each with its own text for a missing value; the
    // check does not stop at the first error. The texts stand in the same field order as in
    // validCard.
    QTest::newRow("all empty") << BankCardInfo{}
                               << BankCardErrors{QStringLiteral("请输入开户行"), QStringLiteral("请输入开户银行联行号"),
                                                 QStringLiteral("请输入账户名"), QStringLiteral("请输入身份证号"),
                                                 QStringLiteral("请输入银行卡号")};
}

void WithdrawCubitTest::bankCard()
{
    QFETCH(BankCardInfo, info);
    QFETCH(BankCardErrors, errors);
    // A valid card gives no value at all, not an object without errors. The table writes that case
    // as an empty BankCardErrors, so it is translated here.
    const std::optional<BankCardErrors> found = WithdrawCubit::validateBankCardInfo(info);
    if (errors == BankCardErrors::empty())
        QVERIFY(!found);
    else
        QCOMPARE(found, std::optional<BankCardErrors>(errors));
}

// The order of the checks shows in the rows that break more than one rule: a negative amount is
// refused as not above 0 before its size matters, and a too large one is refused as such before it
// is compared with the available amount.
void WithdrawCubitTest::amount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("available");
    QTest::addColumn<QString>("message");  // empty: valid
    QTest::newRow("exactly 100") << "100" << 150.5 << "";
    QTest::newRow("exactly the available") << "150.5" << 150.5 << "";
    QTest::newRow("99.99") << "99.99" << 150.5 << "最低提现金额为 ¥100";
    QTest::newRow("zero") << "0" << 150.5 << "提现金额必须大于0";
    QTest::newRow("just over") << "150.51" << 150.5 << "提现金额不能超过可提现金额 ¥150.50";
    QTest::newRow("empty") << "" << 150.5 << "请输入提现金额";
    QTest::newRow("not a number") << "12a" << 150.5 << "请输入有效的数字";
    // Read exactly, in cents, whatever the length.
    const QString tooLarge = WithdrawCubit::amountTooLargeText();
    // Rounding to cents would change the answer in these three rows: 0.001 would become 0 and get
    // the "greater than 0" text, 99.999 would become 100 and pass, and 150.501 would become 150.50
    // and pass.
    QTest::newRow("a tenth of a cent") << "0.001" << 150.5 << "最低提现金额为 ¥100";
    QTest::newRow("just under 100") << "99.999" << 150.5 << "最低提现金额为 ¥100";
    QTest::newRow("a tenth of a cent over") << "150.501" << 150.5 << "提现金额不能超过可提现金额 ¥150.50";
    QTest::newRow("negative") << "-500" << 150.5 << "提现金额必须大于0";
    // 9999999999999.99 is 999999999999999 cents. The available amount is set to 1e14, well above
    // it, so that the upper limit alone decides this row and the next.
    QTest::newRow("largest") << "9999999999999.99" << 1e14 << "";
    QTest::newRow("one cent more") << "10000000000000" << 1e14 << tooLarge;
    QTest::newRow("20 digits") << "12345678901234567890" << 1e30 << tooLarge;
    QTest::newRow("20 digits, little available") << "12345678901234567890" << 150.5 << tooLarge;
    QTest::newRow("20 digits, negative") << "-12345678901234567890" << 150.5 << "提现金额必须大于0";
}

// -1 stands for no value. It cannot be mistaken for a result, since a negative text such as "-1"
// gives no value either.
void WithdrawCubitTest::amountInCents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents");  // -1: none
    QTest::newRow("whole") << "120" << qint64(12000);
    QTest::newRow("one decimal") << "100.5" << qint64(10050);
    QTest::newRow("a cent") << "0.01" << qint64(1);
    // Zeros past the second decimal do not change the amount, so 100.500 is 10050 cents. 1.234
    // further down would need a fraction of a cent and gives no value.
    QTest::newRow("trailing zeros") << "100.500" << qint64(10050);
    // Ties the constant to its text form: whoever changes kMaxAmountCents must change this row,
    // the one after it and the limit rows of amount_data.
    QTest::newRow("largest") << "9999999999999.99" << WithdrawCubit::kMaxAmountCents;
    QTest::newRow("one cent more") << "10000000000000" << qint64(-1);
    QTest::newRow("20 digits") << "12345678901234567890" << qint64(-1);
    QTest::newRow("part of a cent") << "1.234" << qint64(-1);
    QTest::newRow("negative") << "-1" << qint64(-1);
    // A floating-point parser would read "1e5" as 100000; here an exponent is not part of a
    // number.
    QTest::newRow("not a number") << "1e5" << qint64(-1);
}

void WithdrawCubitTest::amountInCents()
{
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QCOMPARE(WithdrawCubit::amountInCents(text).value_or(-1), cents);
}

void WithdrawCubitTest::amount()
{
    QFETCH(QString, text);
    QFETCH(double, available);
    QFETCH(QString, message);
    // A valid amount gives no message, which turns into a null QString; Qt compares that as equal
    // to the empty text in the table.
    QCOMPARE(WithdrawCubit::validateAmount(text, available).value_or(QString()), message);
}

// The list holds 22 records at 10 a page: 10, then 20, then 22 after the third page.
void WithdrawCubitTest::recordsPaging()
{
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    run(cubit->loadMoreRecords());  // before the first page: nothing
    // Loading more needs a first page to continue from; without one no request may go out.
    QCOMPARE(env().fake().count("POST", withdrawPagePath()), 0);
    run(cubit->refreshRecords());
    QCOMPARE(cubit->state().records->size(), 10);
    QCOMPARE(cubit->state().currentPage, std::optional<qint64>(1));
    QCOMPARE(cubit->state().totalPages, std::optional<qint64>(3));
    QCOMPARE(cubit->state().totalRecords, std::optional<qint64>(22));
    run(cubit->loadMoreRecords());
    run(cubit->loadMoreRecords());
    QCOMPARE(cubit->state().records->size(), 22);
    // Records come with falling ids, so the last one on the last page has id 1.
    QCOMPARE(cubit->state().records->last().id, 1);
    run(cubit->loadMoreRecords());  // the last page is loaded
    // One refresh and two further pages make three requests. The call just before, made with page
    // 3 of 3 loaded, must not add a fourth.
    QCOMPARE(env().fake().count("POST", withdrawPagePath()), 3);

    // A refresh starts over from page 1.
    run(cubit->refreshRecords());
    // Ten and not 32: the first page replaces the list instead of being added to it.
    QCOMPARE(cubit->state().records->size(), 10);
    QCOMPARE(env().fake().lastRequest("POST", withdrawPagePath())->json().toObject().value(QStringLiteral("pageNum")).toInt(), 1);
}

// Page 3 is delayed, so that its answer can arrive after the list has moved on. The sequence
// itself is in checkLatePages, which knows nothing about this cubit and reaches it through the
// functions passed in; they hold references, so the cubit has to outlive the call.
void WithdrawCubitTest::lateFurtherPagesAreDropped()
{
    env().pages("POST", "/user/withdrawal/application/page", 3, 10, invitestest::pageRow);
    env().delayPage("POST", "/user/withdrawal/application/page", 3, 300);
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    // Puts a summary into the state beforehand. The blank check compares the whole state with a
    // new WithdrawState, so a summary left behind would be noticed.
    run(cubit->loadSummary());
    // The summary goes with the list at a sign-out.
    invitestest::checkLatePages({.refresh = [&] { return cubit->refreshRecords(); },
                                 .more = [&] { return cubit->loadMoreRecords(); },
                                 .pages = [&] { return invitestest::pagesShown(cubit->state().records.value_or(QList<WithdrawRecord>{})); },
                                 .currentPage = [&] { return cubit->state().currentPage.value_or(0); },
                                 .loading = [&] { return cubit->state().isLoadingMore || cubit->state().isRecordsLoading; },
                                 .blank = [&] { return cubit->state() == WithdrawState{}; }});
}

// Cancelling has to change the record where it stands. Loading the list again would drop the user
// back to the first 10 records, so two pages are loaded first and all 20 must remain.
void WithdrawCubitTest::cancelKeepsLoadedRecords()
{
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    run(cubit->loadSummary());
    // Read before the cancel, because the available amount has to grow by exactly the cancelled
    // record's amount.
    const double before = cubit->state().summary->availableAmount;
    run(cubit->refreshRecords());
    run(cubit->loadMoreRecords());
    // A copy from before the cancel. The cubit's later change does not reach it, so it serves as
    // the base for the expected records.
    const QList<WithdrawRecord> loaded = *cubit->state().records;
    QCOMPARE(loaded.size(), 20);
    const WithdrawRecord pending = loaded.at(1);
    QCOMPARE(pending.isApproved, 0);

    QVERIFY(run(cubit->cancelWithdraw(pending.id)));
    const QList<WithdrawRecord> after = *cubit->state().records;
    QCOMPARE(after.size(), 20);
    // Compares each record in full and in order: the cancelled one may differ in isApproved, now
    // 3, and the other 19 must be untouched.
    for (int i = 0; i < after.size(); ++i) {
        WithdrawRecord expected = loaded.at(i);
        if (expected.id == pending.id)
            expected.isApproved = 3;
        QCOMPARE(after.at(i), expected);
    }
    QCOMPARE(after.at(1).statusText(), QStringLiteral("已撤销"));
    QCOMPARE(cubit->state().summary->availableAmount, before + pending.amount);
    // Both marks of a running cancel must be gone, or the record would go on looking busy.
    QCOMPARE(cubit->state().cancellingId, std::nullopt);
    QVERIFY(!cubit->state().isCancelling);
}

void WithdrawCubitTest::refusedCancelKeepsRecord()
{
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    run(cubit->refreshRecords());
    const QList<WithdrawRecord> loaded = *cubit->state().records;
    const WithdrawRecord paid = loaded.at(2);
    // Guards the choice of record: the refusal is tested on one that is no longer under review, so
    // the sample data must keep such a record in third place.
    QVERIFY(paid.isApproved != 0);
    QVERIFY(!run(cubit->cancelWithdraw(paid.id)));
    QCOMPARE(*cubit->state().records, loaded);
    QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("申请已处理，无法取消")));
    // The mark is cleared after a refusal too, not just after success.
    QCOMPARE(cubit->state().cancellingId, std::nullopt);
}

// Checks the request body field by field. The names differ from those in BankCardInfo:
// accountNumber goes out as bankCardNumber, still with its spaces, and the single invoice is
// wrapped in an array.
void WithdrawCubitTest::applyBody()
{
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    BankCardInfo info = validCard();
    info.accountName = QStringLiteral(" 张三 ");  // texts go as typed
    const QString invoice = QStringLiteral("https://files.example/invoice.pdf");
    QVERIFY(run(cubit->applyWithdraw(JsonNumber::whole(150), info, invoice)));
    // The request is looked up by method and path, so the summary request that follows the
    // application does not hide it.
    const auto sent = env().fake().lastRequest("POST", invitestest::Environment::api("/user/withdrawal/application/create"));
    QVERIFY(sent);
    const QJsonObject expected{{QStringLiteral("accountName"), QStringLiteral(" 张三 ")},
                               {QStringLiteral("bankName"), info.bankName},
                               {QStringLiteral("bankCardNumber"), info.accountNumber},
                               {QStringLiteral("invoiceUrls"), QJsonArray{invoice}},
                               {QStringLiteral("withdrawalAmount"), 150},
                               {QStringLiteral("idCardNumber"), info.idCardNumber},
                               {QStringLiteral("bankNumber"), info.bankNumber}};
    QCOMPARE(sent->json().toObject(), expected);
    // The comparison of parsed JSON cannot tell 150 from 150.0, so the raw bytes are searched for
    // a whole number. The field may stand in the middle or at the end of the object, hence the
    // comma or the brace.
    QVERIFY(sent->body.contains("\"withdrawalAmount\":150,") || sent->body.contains("\"withdrawalAmount\":150}"));
    // The summary is loaded again after the application.
    QVERIFY(cubit->state().summary);
    QVERIFY(!cubit->state().isSubmitting);
}

void WithdrawCubitTest::refusedApplication()
{
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    run(cubit->refreshRecords());
    const QList<WithdrawRecord> loaded = *cubit->state().records;
    // One million is more than can be withdrawn. The expected error is not the text validateAmount
    // gives for such an amount, so a passing form check does not replace handling the refusal
    // here.
    QVERIFY(!run(cubit->applyWithdraw(JsonNumber::whole(1000000), validCard(), QString())));
    QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("可提现余额不足")));
    // A failed application must leave the loaded list alone, and the submitting mark has to fall
    // so that the user can try again.
    QCOMPARE(*cubit->state().records, loaded);
    QVERIFY(!cubit->state().isSubmitting);
}

void WithdrawCubitTest::invoiceUpload()
{
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    // Deletes its files when it goes out of scope, so it has to live until both uploads are done.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("发票.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("%PDF") == 4);
    // Closing writes out the buffered bytes; an upload that reads the file earlier could find it
    // empty.
    file.close();
    const std::optional<QString> url = run(cubit->uploadInvoiceFile(path));
    // The file name is not ASCII on purpose: it has to come back in the URL unchanged.
    QVERIFY(url && url->endsWith(QStringLiteral("/files/invoices/发票.pdf")));

    // No file back is no upload, and it is said.
    env().answer("POST", "/user/withdrawal/application/upload", QJsonArray{});
    // The answer is now an empty array, so the request itself works but brings no URL. That must
    // end as a failure with an error text, not as an empty URL.
    QCOMPARE(run(cubit->uploadInvoiceFile(path)), std::nullopt);
    QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("发票上传失败，请重试")));
}

// A reply can say that the ID does not match without giving a reason. The cubit then has to supply
// its own text, or the user would see the check fail with no explanation.
void WithdrawCubitTest::verifyWithoutMessage()
{
    std::unique_ptr<WithdrawCubit> cubit(env().withdrawCubit());
    QVERIFY(run(cubit->verifyIdCard({.name = QStringLiteral("张三"), .idNumber = QStringLiteral("110101199003074518")})));
    const auto sent = env().fake().lastRequest("POST", invitestest::Environment::api("/user/withdrawal/application/verify-idcard"));
    // The name goes out under the key realName, although the argument calls it name.
    QCOMPARE(sent->json().toObject().value(QStringLiteral("realName")).toString(), QStringLiteral("张三"));

    // From here on the same input is turned down, and the reply has no message field.
    env().answer("POST", "/user/withdrawal/application/verify-idcard", QJsonObject{{QStringLiteral("verified"), false}});
    QVERIFY(!run(cubit->verifyIdCard({.name = QStringLiteral("张三"), .idNumber = QStringLiteral("110101199003074518")})));
    QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("身份证校验失败，请检查姓名与身份证号是否匹配")));
}
