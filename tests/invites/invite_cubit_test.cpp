/*
 * Runs the invitation holder, and in one test the withdrawal holder, against the fake service of
 * the shared environment and checks the state each call leaves. A test takes a fresh holder from
 * env(), awaits its coroutines with run() and reads state(); where a passing state matters, it
 * also records a copy at each change signal. Some tests keep a task unawaited so that a second
 * call or a sign-out falls between request and answer. Figures such as 4745.5 or the 22 withdrawal
 * records are the environment's sample data, unless a test replaces an answer.
 */
#include "tests/invites/invites_support.h"
#include "tests/invites/invites_tests.h"

#include "app/core/auth/account_scope.h"
#include "app/presentation/invites/invite_cubit.h"

#include <QJsonArray>

using namespace app;
using invitestest::env;
using invitestest::run;

namespace {

// The fake service's own log is asked with the full path from api(), whereas env().answer() and
// env().fail() take the short one.
QString recordsPath() { return invitestest::Environment::api("/user/withdrawal/application/page"); }

// One avatar entry as both list keys carry it. The extra members come by value, so adding the code
// does not alter the caller's object.
QJsonObject avatar(const char *code, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("avatarCode"), QString::fromLatin1(code));
    return extra;
}

// An application that differs only in its amount, so the amount alone decides whether the sample
// service accepts it. The values are given by position and have to follow the entity's order.
WithdrawApplyRequestEntity application(double amount)
{
    return {QStringLiteral("张三"),         QStringLiteral("招商银行"), QStringLiteral("6225880123456789"), {},
            JsonNumber::real(amount), QStringLiteral("110101199003074518"), QStringLiteral("308100005019")};
}

}  // namespace

// The environment is started once for the whole class, while reset() and finish() surround each
// single test.
void InviteCubitTest::initTestCase() { QVERIFY(env().start()); }

void InviteCubitTest::init() { env().reset(); }

void InviteCubitTest::cleanup() { env().finish(); }

void InviteCubitTest::loadsTheThreeTogether()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    QList<InviteState> seen;
    // Copies the whole state at each change, because a passing state such as loading is gone by
    // the time run() returns.
    QObject::connect(cubit.get(), &StateHolder::changed, [&] { seen.append(cubit->state()); });
    run(cubit->loadInviteData(true));
    // The first change must already be the loading state, before any of the answers is in.
    QVERIFY(seen.first().isLoading);
    const InviteState &s = cubit->state();
    QVERIFY(!s.isLoading && !s.error);
    QCOMPARE(s.commissionSummary->availableCommission, std::optional<double>(4745.5));
    QCOMPARE(s.commissionSummary->totalCommission, std::optional<double>(8000));
    QCOMPARE(s.inviteCodes->size(), 2);
    const InviteCodeInfo &first = s.inviteCodes->first();
    // The older key names stand in for the newer ones.
    QCOMPARE(first.invitedUserCount, std::optional<qint64>(2));
    QCOMPARE(first.commission, std::optional<double>(5600));
    QCOMPARE(first.firstLevelCommission, std::optional<double>(4800));
    QCOMPARE(first.inviteDetails->size(), 2);
    // A missing name stays nullopt and its entry is kept, so the list still has both invited
    // users.
    QCOMPARE(first.inviteDetails->at(1).createdAvatarName, std::nullopt);
    // An avatar without an invitation code stays in the list too; only its code is empty.
    QCOMPARE(s.inviteCodes->at(1).inviteCode, std::nullopt);
    QCOMPARE(s.commissionRecords->size(), 2);
    // A commission record is made from an avatar entry and takes the avatar's code as its id,
    // which the precedence test below relies on.
    QCOMPARE(s.commissionRecords->first().id, std::optional<QString>(QStringLiteral("AV1001")));
    QCOMPARE(s.commissionRecords->first().type, QStringLiteral("邀请奖励"));
    QCOMPARE(s.commissionRecords->first().status, QStringLiteral("已到账"));
    QVERIFY(s.hasData());
    QCOMPARE(s.withdrawRecords, std::nullopt);  // the withdrawal group is not touched
}

// Two keys can carry the avatar list, and the two results prefer different ones. The codes come
// from avatarInviteList when it is there, the commission records from avatarInviteCodes, and each
// falls back to the other key.
void InviteCubitTest::listPrecedence_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("records");
    const QJsonObject a = avatar("A", {{QStringLiteral("totalEarnings"), 12.5}});
    const QJsonObject b = avatar("B");
    const QJsonObject c = avatar("C", {{QStringLiteral("totalEarnings"), 3}});
    // The first key present wins even when it says 0.
    const QJsonObject zero = avatar("Z", {{QStringLiteral("totalEarnings"), 0}, {QStringLiteral("totalCommission"), 5}});
    // With both keys present the results part: the codes show A from the first list and the
    // records show C from the second.
    QTest::newRow("both lists") << QJsonObject{{QStringLiteral("avatarInviteList"), QJsonArray{a}},
                                               {QStringLiteral("avatarInviteCodes"), QJsonArray{c}}}
                                << QStringList{"A"} << QStringList{"C"};
    // B has no earnings member, so it is listed as a code but makes no commission record; A with
    // 12.5 and C with 3 make one each.
    QTest::newRow("codes only") << QJsonObject{{QStringLiteral("avatarInviteCodes"), QJsonArray{a, b, c}}}
                                << QStringList{"A", "B", "C"} << QStringList{"A", "C"};
    // Z has totalEarnings 0, which is read before totalCommission 5, so its commission is 0 and it
    // makes no record. C with 3 is the only one left.
    QTest::newRow("list only") << QJsonObject{{QStringLiteral("avatarInviteList"), QJsonArray{zero, c}}}
                               << QStringList{"Z", "C"} << QStringList{"C"};
    // With neither key both results are empty lists and not nullopt; the test dereferences them
    // without a check.
    QTest::newRow("neither") << QJsonObject{} << QStringList{} << QStringList{};
}

void InviteCubitTest::listPrecedence()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, records);
    // Both requests get the same object, so the outcome depends on the keys alone and not on which
    // request carried them.
    env().answer("GET", "/auth/user/config/invites", answer);
    env().answer("GET", "/auth/user/config/invitation-code", answer);
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    run(cubit->loadInviteData(true));
    QStringList gotCodes;
    for (const InviteCodeInfo &info : *cubit->state().inviteCodes)
        gotCodes.append(info.avatarCode.value_or(QString()));
    QStringList gotRecords;
    for (const CommissionRecord &record : *cubit->state().commissionRecords)
        gotRecords.append(record.id.value_or(QString()));
    QCOMPARE(gotCodes, codes);
    QCOMPARE(gotRecords, records);
}

void InviteCubitTest::oneFailureFailsAll()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    // Loaded first so that there is withdrawal data which the failing load could wrongly clear.
    run(cubit->refreshWithdrawRecords());
    env().answer("GET", "/auth/user/config/invitation-code", QJsonValue(), 500, QStringLiteral("服务繁忙"));
    run(cubit->loadInviteData(true));
    const InviteState &s = cubit->state();
    // The service's own message follows a fixed prefix.
    QCOMPARE(s.error, std::optional<QString>(QStringLiteral("加载数据失败: 服务繁忙")));
    // The summary is dropped although only the invitation code request was made to fail: the group
    // is shown complete or not at all.
    QCOMPARE(s.commissionSummary, std::nullopt);
    QCOMPARE(s.inviteCodes, std::nullopt);
    QVERIFY(!s.hasData());
    // The withdrawal records are a group of their own and keep their first page of ten.
    QCOMPARE(s.withdrawRecords->size(), 10);
}

void InviteCubitTest::refreshKeepsDataShown()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    run(cubit->loadInviteData(true));
    QList<InviteState> seen;
    // Connected after the first load, so the first entry belongs to the refresh.
    QObject::connect(cubit.get(), &StateHolder::changed, [&] { seen.append(cubit->state()); });
    run(cubit->loadInviteData(false));
    QVERIFY(seen.first().isRefreshing && !seen.first().isLoading);
    QCOMPARE(seen.first().inviteCodes->size(), 2);
    QVERIFY(!cubit->state().isRefreshing);
    // A first load shows the loading state even with data.
    seen.clear();
    run(cubit->loadInviteData(true));
    // The data is cleared at the start of such a load and not only replaced at its end.
    QVERIFY(seen.first().isLoading && !seen.first().inviteCodes);
}

// The invitation data and the withdrawal summary of an account that signed out while they
// were on their way are not shown, and nothing stays loading.
void InviteCubitTest::answersAfterSignOutLeaveNothing()
{
    std::unique_ptr<InviteCubit> invites(env().inviteCubit());
    run(invites->loadInviteData(true));
    run(invites->refreshWithdrawRecords());
    QVERIFY(invites->state().hasData());
    // A QCoro task starts at once and runs to its first suspension, so the load is under way here
    // and its answer is still to come.
    QCoro::Task<> late = invites->loadInviteData(false);
    // The account changes between request and answer, which is the order of a sign-out during a
    // load.
    AccountScope::moveOn();
    run(std::move(late));
    // Compared as a whole, so the withdrawal records loaded earlier must be gone as well, together
    // with every loading flag.
    QCOMPARE(invites->state(), InviteState{});

    std::unique_ptr<WithdrawCubit> withdraw(env().withdrawCubit());
    run(withdraw->loadSummary());
    QVERIFY(withdraw->state().summary);
    QCoro::Task<> lateSummary = withdraw->loadSummary();
    AccountScope::moveOn();
    run(std::move(lateSummary));
    QCOMPARE(withdraw->state(), WithdrawState{});
}

void InviteCubitTest::pagingGuards()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    run(cubit->refreshWithdrawRecords());
    // The sample holds 22 records at ten a page, which makes pages of 10, 10 and 2.
    QCOMPARE(cubit->state().withdrawTotalPages, 3);
    // Two requests for more while one is on its way send one.
    QCoro::Task<> first = cubit->loadMoreWithdrawRecords();
    // The first call is still waiting for its answer, so this one must return without sending. The
    // log then shows two requests, the refresh and one further page, and 20 records instead of 30.
    run(cubit->loadMoreWithdrawRecords());
    run(std::move(first));
    QCOMPARE(env().fake().count("POST", recordsPath()), 2);
    QCOMPARE(cubit->state().withdrawRecords->size(), 20);
    run(cubit->loadMoreWithdrawRecords());
    QCOMPARE(cubit->state().withdrawRecords->size(), 22);
    QCOMPARE(cubit->state().withdrawCurrentPage, 3);
    run(cubit->loadMoreWithdrawRecords());
    // On the last page the call sends nothing: the refresh and two further pages make three
    // requests, and the count stays there.
    QCOMPARE(env().fake().count("POST", recordsPath()), 3);
    QVERIFY(!cubit->state().isLoadingMoreWithdraw && !cubit->state().withdrawRecordsLoading);

    // A failed page is silent and keeps what was loaded.
    env().fail("POST", "/user/withdrawal/application/page");
    run(cubit->refreshWithdrawRecords());
    // The failed refresh must not empty the list first, or the 22 records would be lost along with
    // the answer.
    QCOMPARE(cubit->state().withdrawRecords->size(), 22);
    QVERIFY(!cubit->state().withdrawRecordsLoading);
}

void InviteCubitTest::pageWithoutPagesStops()
{
    env().answer("POST", "/user/withdrawal/application/page",
                 QJsonObject{{QStringLiteral("records"), QJsonArray{QJsonObject{{QStringLiteral("id"), 5}}}}});
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    run(cubit->refreshWithdrawRecords());
    // A missing page count is held as 0. Page 1 then counts as the end, so the call for more sends
    // nothing and the log stays at one request.
    QCOMPARE(cubit->state().withdrawTotalPages, 0);
    QCOMPARE(cubit->state().withdrawCurrentPage, 1);
    run(cubit->loadMoreWithdrawRecords());
    QCOMPARE(env().fake().count("POST", recordsPath()), 1);
}

void InviteCubitTest::lateFurtherPagesAreDropped()
{
    env().pages("POST", "/user/withdrawal/application/page", 3, 10, invitestest::pageRow);
    // Page 3 answers 300 ms late, which leaves time for something else to happen while it is on
    // its way.
    env().delayPage("POST", "/user/withdrawal/application/page", 3, 300);
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    // Loaded so that the blank check below means something: it compares the entire state, and the
    // invitation data has to go as well.
    run(cubit->loadInviteData(true));
    // The invitation data goes with the list at a sign-out.
    invitestest::checkLatePages(
        {.refresh = [&] { return cubit->refreshWithdrawRecords(); },
         .more = [&] { return cubit->loadMoreWithdrawRecords(); },
         .pages = [&] { return invitestest::pagesShown(cubit->state().withdrawRecords.value_or(QList<WithdrawRecord>{})); },
         .currentPage = [&] { return cubit->state().withdrawCurrentPage; },
         .loading = [&] { return cubit->state().isLoadingMoreWithdraw || cubit->state().withdrawRecordsLoading; },
         .blank = [&] { return cubit->state() == InviteState{}; }});
}

void InviteCubitTest::cancelAfterTwoPagesKeepsBoth()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    run(cubit->loadInviteData(true));
    // Kept as a number, because the summary is loaded again after the cancellation and the old
    // value would be gone.
    const double before = *cubit->state().commissionSummary->availableCommission;
    run(cubit->refreshWithdrawRecords());
    run(cubit->loadMoreWithdrawRecords());
    const QList<WithdrawRecord> loaded = *cubit->state().withdrawRecords;
    QCOMPARE(loaded.size(), 20);
    const WithdrawRecord pending = loaded.first();
    // Only a record not yet reviewed can be cancelled, so this guards against sample data whose
    // first record no longer is.
    QCOMPARE(pending.isApproved, 0);

    QList<std::optional<qint64>> cancelling;
    QObject::connect(cubit.get(), &StateHolder::changed, [&] { cancelling.append(cubit->state().cancellingId); });
    QVERIFY(run(cubit->cancelWithdraw(pending.id)));
    // The id is set at the first change, before the answer, so a card can show that it is being
    // cancelled. It is cleared again at the end.
    QCOMPARE(cancelling.first(), std::optional<qint64>(pending.id));
    const QList<WithdrawRecord> after = *cubit->state().withdrawRecords;
    QCOMPARE(after.size(), 20);
    QCOMPARE(after.first().statusText(), QStringLiteral("已撤销"));
    // Only the cancelled record changes. Both pages stay loaded, and the current page stays 2
    // instead of going back to 1.
    QCOMPARE(after.mid(1), loaded.mid(1));
    QCOMPARE(cubit->state().withdrawCurrentPage, 2);
    QCOMPARE(cubit->state().cancellingId, std::nullopt);
    // The summary follows quietly.
    QTRY_COMPARE(cubit->state().commissionSummary->availableCommission, std::optional<double>(before + pending.amount));
}

void InviteCubitTest::refusedCancelKeepsRecords()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    run(cubit->refreshWithdrawRecords());
    const QList<WithdrawRecord> loaded = *cubit->state().withdrawRecords;
    // A refusal comes back as false, the list stays exactly as it was and no id is left marked as
    // being cancelled.
    QVERIFY(!run(cubit->cancelWithdraw(loaded.at(3).id)));  // already reviewed: refused
    QVERIFY(!run(cubit->cancelWithdraw(999)));              // unknown
    QCOMPARE(*cubit->state().withdrawRecords, loaded);
    QCOMPARE(cubit->state().cancellingId, std::nullopt);
}

void InviteCubitTest::applyWithdraw()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    run(cubit->loadInviteData(true));
    run(cubit->refreshWithdrawRecords());
    const QList<WithdrawRecord> loaded = *cubit->state().withdrawRecords;

    // The result is the error text, or nullopt on success. The amount is far above the 4745.5
    // available, so the service refuses it and its message is passed on unchanged.
    QCOMPARE(run(cubit->applyWithdraw(application(100000))), std::optional<QString>(QStringLiteral("可提现余额不足")));
    QCOMPARE(*cubit->state().withdrawRecords, loaded);
    QVERIFY(!cubit->state().isSubmitting);

    QCOMPARE(run(cubit->applyWithdraw(application(123.45))), std::nullopt);
    QVERIFY(!cubit->state().isSubmitting);
    // After success the list begins with the new application, which is still waiting for review.
    QCOMPARE(cubit->state().withdrawRecords->first().amount, 123.45);
    QCOMPARE(cubit->state().withdrawRecords->first().statusText(), QStringLiteral("审核中"));
    QTRY_COMPARE(cubit->state().commissionSummary->availableCommission, std::optional<double>(4745.5 - 123.45));
}

void InviteCubitTest::verifyIdCard()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    // Checking an identity must leave no trace in the state, so the whole of it is compared at the
    // end, after all three outcomes.
    const InviteState before = cubit->state();
    std::optional<VerifyIdCardEntity> answer = run(cubit->verifyIdCard({.name = QStringLiteral("张三"), .idNumber = QStringLiteral("110101199003074518")}));
    QVERIFY(answer && answer->verified);
    const auto sent = env().fake().lastRequest("POST", invitestest::Environment::api("/user/withdrawal/application/verify-idcard"));
    // The name and number travel under other keys than the entity's own: realName and
    // idCardNumber.
    QCOMPARE(sent->json().toObject().value(QStringLiteral("realName")).toString(), QStringLiteral("张三"));
    QCOMPARE(sent->json().toObject().value(QStringLiteral("idCardNumber")).toString(), QStringLiteral("110101199003074518"));
    answer = run(cubit->verifyIdCard({.name = QStringLiteral("张三"), .idNumber = QStringLiteral("1101")}));
    // A refused identity is still an answer, with verified false and the service's reason. Only a
    // failed request gives nullopt, so callers can tell the two apart.
    QVERIFY(answer && !answer->verified);
    QCOMPARE(answer->message, QStringLiteral("身份证号与姓名不一致"));
    env().fail("POST", "/user/withdrawal/application/verify-idcard");
    QCOMPARE(run(cubit->verifyIdCard({.name = QStringLiteral("张三"), .idNumber = QStringLiteral("1101")})), std::nullopt);
    QCOMPARE(cubit->state(), before);
}
