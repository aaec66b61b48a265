// The group settings and member picker holders against the loopback service.
#include "tests/group/group_support.h"
#include "tests/group/group_tests.h"

#include "app/core/managers/app_events.h"
#include "app/presentation/group/group_widgets.h"

#include <QSignalSpy>
#include <QTest>

using namespace app;
using namespace grouptest;
using nettest::run;

namespace {

// Each path serves both to override a route and to look up or count its requests, so an override
// and the check on it always name the same endpoint.
const QString kLeave = api("/zego/group-chat/group/leave");
const QString kDelete = api("/zego/group-chat/group/delete");
const QString kUpdate = api("/zego/group-chat/group/update");
const QString kInvite = api("/zego/group-chat/group/invite");
const QString kRemove = api("/zego/group-chat/group/remove-avatar");
const QString kCreate = api("/zego/group-chat/group/create");
const QString kPin = api("/personality/user-avatar/conversation/pin");
const QString kRowDelete = api("/personality/conversation/delete");

// Replaces the service's own group detail for one test, so the member rows and owner are exactly
// those the test lists.
Response detailAnswer(const QJsonObject &detail) { return Response::envelope(detail); }

// Keeps the list's order, so the comparisons below check the sequence of the rows as well as their
// presence.
QStringList idsOf(const QList<MemberItem> &items)
{
    QStringList ids;
    for (const MemberItem &m : items)
        ids.append(m.id);
    return ids;
}

}  // namespace

GroupHoldersTest::GroupHoldersTest() : m_fixture(std::make_unique<Fixture>()) {}
// Defaulted here rather than in the class, since destroying the unique_ptr needs the complete
// Fixture type, which this file has.
GroupHoldersTest::~GroupHoldersTest() = default;

// A failed QVERIFY here makes Qt Test skip the test functions, so none of them runs against a
// service that did not start.
void GroupHoldersTest::initTestCase() { QVERIFY(m_fixture->start()); }

// Qt Test calls this before every test function and every data row. The exact request counts below
// depend on it: each row of the leave test expects 0 or 1 row deletions, whatever earlier rows
// sent.
void GroupHoldersTest::init() { m_fixture->reset(); }

// Active members only, in order; the user found among them; owner or not; a failed
// first load keeps every field.
void GroupHoldersTest::loadGroupInfo()
{
    auto &service = m_fixture->service;
    // Five rows for three expected ids: "a2" is inactive and "a3" has a null flag, which counts as
    // not active. That leaves a1, 1001, a4. The row for 1001 also carries the role "admin", which
    // the state must pick up as the user's own.
    const QJsonArray members{member("a1", "小明"), member("1001", "我", true, "admin"), member("a2", "走了", false),
                             member("a3", "未知", QJsonValue()), member("a4", "小红")};
    service.route("GET", detailPath(), detailAnswer({{"groupName", "读书会"}, {"ownerId", "a1"}, {"members", members},
                                                     {"isPinned", true}}));
    auto cubit = m_fixture->settingCubit();
    finish(cubit->loadGroupInfo(QStringLiteral("g9"), QStringLiteral("12")));
    GroupSettingState s = cubit->state();
    QCOMPARE(s.groupId, QStringLiteral("g9"));  // the detail named none
    QCOMPARE(s.memberIds, (QStringList{"a1", "1001", "a4"}));
    // The members field holds picture addresses, not ids; the ids are in memberIds.
    QCOMPARE(s.members.first(), QStringLiteral("https://example.invalid/a1.png"));
    QCOMPARE(s.currentUserRole, QStringLiteral("admin"));
    QCOMPARE(s.currentUserNickname, QStringLiteral("我"));
    QCOMPARE(s.currentUserId, QStringLiteral("1001"));
    QVERIFY(s.isPinned);
    // Being "admin" does not make the user the owner: the owner id is "a1", the user is "1001".
    QVERIFY(!s.isOwner());
    QCOMPARE(s.conversationId, std::optional<QString>("12"));
    QVERIFY(!s.isLoading);

    // Owner; a reload without a conversation id keeps the one given before.
    service.route("GET", detailPath(), detailAnswer({{"groupId", "g9-real"}, {"ownerId", "1001"}, {"members", members}}));
    finish(cubit->loadGroupInfo(QStringLiteral("g9")));
    QVERIFY(cubit->state().isOwner());
    // An id named by the detail wins over the one asked for; the requested id is only the
    // fallback, as in the first load.
    QCOMPARE(cubit->state().groupId, QStringLiteral("g9-real"));
    QCOMPARE(cubit->state().conversationId, std::optional<QString>("12"));

    // No stored user and no owner: nobody is the owner, the role stays "member".
    m_fixture->reset(false);
    // The route is set after the reset, and a new holder is made so that nothing of the earlier
    // user remains in its state. With neither a user nor an owner, comparing the two ids alone
    // would find them equal, so a missing user must not pass for the owner.
    service.route("GET", detailPath(), detailAnswer({{"ownerId", ""}, {"members", members}}));
    auto anonymous = m_fixture->settingCubit();
    finish(anonymous->loadGroupInfo(QStringLiteral("g9")));
    QCOMPARE(anonymous->state().currentUserId, QString());
    QCOMPARE(anonymous->state().currentUserRole, QStringLiteral("member"));
    QVERIFY(!anonymous->state().isOwner());

    // A failed first load: the message, nothing else.
    service.route("GET", detailPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("群不存在")));
    auto failed = m_fixture->settingCubit();
    finish(failed->loadGroupInfo(QStringLiteral("g9")));
    // Compares the whole state with a default one that differs only in its error. This also
    // catches a loading flag left on, or the requested "g9" being stored before the detail has
    // arrived.
    GroupSettingState expected;
    expected.error = QStringLiteral("群不存在");
    QCOMPARE(failed->state(), expected);
}

// Only the changed value is sent; a refused pin keeps the switch and says why.
void GroupHoldersTest::updatesSendOnlyTheirValue()
{
    auto &service = m_fixture->service;
    auto cubit = m_fixture->settingCubit();
    // The update calls take no group id; they use the one in the state, so a load has to come
    // first.
    finish(cubit->loadGroupInfo(QStringLiteral("g1")));
    finish(cubit->updateGroupName(QStringLiteral("新名字")));
    QJsonObject body = bodyOf(service.lastRequest("POST", kUpdate));
    // The whole body is compared, so an unchanged description sent along with the name would fail
    // here.
    QCOMPARE(body, (QJsonObject{{"operatorId", "1001"}, {"groupId", "g1"}, {"groupName", "新名字"}}));
    QCOMPARE(cubit->state().groupName, QStringLiteral("新名字"));
    finish(cubit->updateGroupDescription(QStringLiteral("一起读书")));
    body = bodyOf(service.lastRequest("POST", kUpdate));
    QCOMPARE(body, (QJsonObject{{"operatorId", "1001"}, {"groupId", "g1"}, {"description", "一起读书"}}));
    // The service kept both: the next detail shows them.
    finish(cubit->loadGroupInfo(QStringLiteral("g1")));
    QCOMPARE(cubit->state().groupName, QStringLiteral("新名字"));
    QCOMPARE(cubit->state().groupDescription, QStringLiteral("一起读书"));

    finish(cubit->togglePinned(true));
    QCOMPARE(bodyOf(service.lastRequest("POST", kPin)), (QJsonObject{{"groupId", "g1"}, {"isPinned", true}}));
    QVERIFY(cubit->state().isPinned);
    // The switch is on at this point. The refused request to turn it off must leave it on, so the
    // state follows the service's answer and not the tap.
    service.route("POST", kPin, Response::envelope(QJsonValue::Null, 500, QStringLiteral("置顶失败")));
    finish(cubit->togglePinned(false));
    QVERIFY(cubit->state().isPinned);
    QCOMPARE(cubit->state().error, std::optional<QString>("置顶失败"));
    cubit->clearError();
    // Clearing removes the error altogether; an empty message would still count as one.
    QCOMPARE(cubit->state().error, std::nullopt);
}

void GroupHoldersTest::leaveDeletesRowOnlyForNumericId_data()
{
    // A QVariant tells apart two cases a plain string would merge: an invalid variant means no id
    // was given, while a valid one may hold an empty string. The test turns the first into
    // nullopt.
    QTest::addColumn<QVariant>("conversationId");
    QTest::addColumn<bool>("dismiss");
    QTest::addColumn<bool>("rowDeleted");
    QTest::newRow("number") << QVariant(QStringLiteral("12")) << false << true;
    QTest::newRow("dismiss") << QVariant(QStringLiteral("12")) << true << true;
    QTest::newRow("none") << QVariant() << false << false;
    QTest::newRow("empty") << QVariant(QString()) << false << false;
    // The whole string must be a number. A parser that stops at the first non-digit would read 12
    // here and delete the wrong conversation.
    QTest::newRow("not a number") << QVariant(QStringLiteral("12a")) << false << false;
}

void GroupHoldersTest::leaveDeletesRowOnlyForNumericId()
{
    QFETCH(QVariant, conversationId);
    QFETCH(bool, dismiss);
    QFETCH(bool, rowDeleted);
    auto &service = m_fixture->service;
    // Declared before the holder, which gets a pointer to it: locals are destroyed in reverse
    // order, so the bus outlives the holder. The counter likewise outlives the subscription whose
    // callback refers to it.
    EventBus bus;
    int events = 0;
    auto subscription = bus.on<ConversationDeletedEvent>(nullptr, [&events](const ConversationDeletedEvent &) { ++events; });
    auto cubit = m_fixture->settingCubit(&bus);
    const std::optional<QString> id =
        conversationId.isValid() ? std::optional<QString>(conversationId.toString()) : std::nullopt;
    finish(cubit->loadGroupInfo(QStringLiteral("g1"), id));
    finish(dismiss ? cubit->dismissGroup() : cubit->exitGroup());
    // Dismissing names only the operator and the group. Leaving also names the user who goes, here
    // the same id as the operator.
    if (dismiss)
        QCOMPARE(bodyOf(service.lastRequest("POST", kDelete)), (QJsonObject{{"operatorId", "1001"}, {"groupId", "g1"}}));
    else
        QCOMPARE(bodyOf(service.lastRequest("POST", kLeave)),
                 (QJsonObject{{"operatorId", "1001"}, {"groupId", "g1"}, {"userId", "1001"}}));
    QCOMPARE(service.count("POST", kRowDelete), rowDeleted ? 1 : 0);
    // toInteger() gives 0 for a JSON string, so this also checks that the id "12" is sent as a
    // number.
    if (rowDeleted)
        QCOMPARE(bodyOf(service.lastRequest("POST", kRowDelete)).value("id").toInteger(), 12);
    // Polls instead of checking once, so an event delivered after the action has finished is still
    // counted.
    QTRY_COMPARE(events, rowDeleted ? 1 : 0);
    QVERIFY(!cubit->state().isLoading);
    // Having no usable conversation id is not a failure: the group is left, no row is deleted and
    // no error is shown.
    QCOMPARE(cubit->state().error, std::nullopt);
}

// A refused leave or row deletion shows its message and sends no event; nothing starts
// while a load runs.
void GroupHoldersTest::leaveFailuresAndGuard()
{
    auto &service = m_fixture->service;
    EventBus bus;
    int events = 0;
    auto subscription = bus.on<ConversationDeletedEvent>(nullptr, [&events](const ConversationDeletedEvent &) { ++events; });
    auto cubit = m_fixture->settingCubit(&bus);
    finish(cubit->loadGroupInfo(QStringLiteral("g1"), QStringLiteral("12")));
    // Only the second step is refused here. The leave itself goes through, so the error must come
    // from the row deletion.
    service.route("POST", kRowDelete, Response::envelope(QJsonValue::Null, 500, QStringLiteral("删除失败")));
    finish(cubit->exitGroup());
    QCOMPARE(cubit->state().error, std::optional<QString>("删除失败"));
    service.route("POST", kLeave, Response::envelope(QJsonValue::Null, 500, QStringLiteral("不在群内")));
    finish(cubit->exitGroup());
    QCOMPARE(cubit->state().error, std::optional<QString>("不在群内"));
    // The one deletion is from the first attempt. The second stopped at the refused leave, so the
    // conversation row stays while the user is still in the group.
    QCOMPARE(service.count("POST", kRowDelete), 1);
    // A count of zero would pass at once, so the wait gives a late event time to show up first.
    QTest::qWait(20);
    QCOMPARE(events, 0);

    Response held = Response::envelope(QJsonObject{{"groupId", "g1"}});
    // A live response stays open until endLive() names it, which keeps the load running for as
    // long as the guard is being checked.
    held.live = QStringLiteral("detail");
    service.route("GET", detailPath(), held);
    // Not passed to finish(), because this load cannot complete while its answer is held.
    cubit->loadGroupInfo(QStringLiteral("g1"));
    QVERIFY(cubit->state().isLoading);
    finish(cubit->exitGroup());
    finish(cubit->dismissGroup());
    // Both leaves were sent before the load began. The guarded calls add none and still complete,
    // since finish() returns.
    QCOMPARE(service.count("POST", kLeave), 2);
    QCOMPARE(service.count("POST", kDelete), 0);
    // Lets the held answer end, so the load is not left open beyond this test.
    service.endLive(QStringLiteral("detail"));
}

// The first page with its paging, the next one appended, a domain filter; in addMember
// the existing ids are left out of each page.
void GroupHoldersTest::pickerSearchPages()
{
    auto &service = m_fixture->service;
    auto cubit = m_fixture->pickerCubit();
    cubit->init(SelectMemberMode::createGroup);
    QTRY_COMPARE(cubit->state().loadingStatus, SelectMemberLoadingStatus::success);
    // The domain list comes from a request of its own, so it is awaited separately from the first
    // page.
    QTRY_COMPARE(cubit->state().domainList.size(), 2);
    QCOMPARE(service.lastRequest("GET", api("/code-table/list/by-code"))->query.queryItemValue("code"), "fs_type");
    // With no filter the body has no domain key at all, while an empty name is still sent.
    QCOMPARE(bodyOf(service.lastRequest("POST", pagePath())),
             (QJsonObject{{"currentPage", 1}, {"pageSize", 20}, {"name", ""}}));
    QCOMPARE(cubit->state().allMembers.size(), 20);
    QCOMPARE(cubit->state().totalPages, 3);
    QVERIFY(cubit->state().hasMore);
    finish(cubit->loadMore());
    QCOMPARE(cubit->state().allMembers.size(), 40);
    QCOMPARE(cubit->state().currentPage, 2);
    finish(cubit->loadMore());
    // The 55 rows at 20 a page make three pages: 20, 20 and 15.
    QCOMPARE(cubit->state().allMembers.size(), 55);
    QVERIFY(!cubit->state().hasMore);
    finish(cubit->loadMore());
    // The fourth call sent nothing: once hasMore is false, loadMore() completes without a request.
    QCOMPARE(service.count("POST", pagePath()), 3);

    cubit->selectDomain(QStringLiteral("life"));
    // A new filter starts again from page one and replaces the 55 rows instead of adding to them.
    QTRY_COMPARE(cubit->state().allMembers.size(), 20);
    QCOMPARE(bodyOf(service.lastRequest("POST", pagePath())).value("domain").toString(), QStringLiteral("life"));
    cubit->selectDomain(std::nullopt);
    // Waits on the request count because the list may hold 20 rows before and after the change, so
    // its size could not show that the new answer is due. Three pages, the filtered one and this
    // one make five.
    QTRY_COMPARE(service.count("POST", pagePath()), 5);
    QVERIFY(!bodyOf(service.lastRequest("POST", pagePath())).contains("domain"));

    QStringList firstPage;
    for (int i = 1; i <= 20; ++i)
        firstPage.append(QStringLiteral("P%1").arg(i));
    auto adding = m_fixture->pickerCubit();
    // The operator appends in place, so the existing ids are P1 to P21: all of the first page and
    // one row of the second.
    adding->init(SelectMemberMode::addMember, QStringLiteral("g1"), firstPage << QStringLiteral("P21"));
    // An empty status does not mean the end. Page one loses all 20 rows to the existing ids, yet
    // hasMore stays true, and page two gives P22 to P40, which is 19 rows.
    QTRY_COMPARE(adding->state().loadingStatus, SelectMemberLoadingStatus::empty);
    QVERIFY(adding->state().hasMore);
    finish(adding->loadMore());
    QCOMPARE(adding->state().allMembers.size(), 19);
    QCOMPARE(adding->state().allMembers.first().id, QStringLiteral("P22"));

    service.route("POST", pagePath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务忙")));
    finish(adding->refreshSearch());
    QCOMPARE(adding->state().loadingStatus, SelectMemberLoadingStatus::failure);
    QCOMPARE(adding->state().error, std::optional<QString>("服务忙"));
}

// The rows answer the keyword in the field: an older keyword's answer arriving last is
// dropped.
void GroupHoldersTest::olderSearchAnswerIsDropped()
{
    auto &service = m_fixture->service;
    // Answers by keyword: "a" is held open, the empty name of the first load gives FIRST rows and
    // anything else gives NEW rows. The prefixes show which search the rows on screen belong to.
    service.route("POST", pagePath(), [](const Request &req) {
        if (req.json().toObject().value("name").toString() == QLatin1String("a")) {
            Response held = avatarPage(req, 3, QStringLiteral("OLD"));
            held.live = QStringLiteral("older");
            return held;
        }
        return avatarPage(req, 2, req.json().toObject().value("name").toString().isEmpty() ? "FIRST" : "NEW");
    });
    auto cubit = m_fixture->pickerCubit();
    cubit->init(SelectMemberMode::createGroup);
    QTRY_COMPARE(cubit->state().loadingStatus, SelectMemberLoadingStatus::success);
    // Both first answers are awaited, so a late domain list cannot be mistaken for a change caused
    // by the older search.
    QTRY_COMPARE(cubit->state().domainList.size(), 2);
    cubit->search(QStringLiteral("a"));
    // The search for "a" must have reached the service before the next keyword is typed; otherwise
    // there might be no older answer to arrive late.
    QTRY_COMPARE(service.openLiveStreams(QStringLiteral("older")), 1);
    cubit->search(QStringLiteral("ab"));
    QTRY_COMPARE(cubit->state().loadingStatus, SelectMemberLoadingStatus::success);
    QCOMPARE(idsOf(cubit->state().allMembers), (QStringList{"NEW1", "NEW2"}));
    // Created only after the new rows are in, so any signal it records comes from the older
    // answer.
    QSignalSpy changes(cubit.get(), &StateHolder::changed);
    service.endLive(QStringLiteral("older"));
    QTRY_COMPARE(service.openLiveStreams(QStringLiteral("older")), 0);
    QTest::qWait(200);  // the older answer has had its chance to land
    // Dropped means no signal at all, not even one that leaves the rows as they were.
    QCOMPARE(changes.size(), 0);
    QCOMPARE(idsOf(cubit->state().allMembers), (QStringList{"NEW1", "NEW2"}));
}

// removeMember: the members other than the user, filtered locally; the choice in order.
void GroupHoldersTest::pickerRemoveModeAndChoice()
{
    auto &service = m_fixture->service;
    // The user 1001 and the inactive a2 must not be offered, which leaves a1, a3 and a4. The mixed
    // case in "xAB" and "Cab" is for the keyword check below.
    const QJsonArray members{member("1001", "我"), member("a1", "xAB"), member("a2", "小红", false), member("a3", "Cab"),
                             member("a4", "小明")};
    service.route("GET", detailPath(), detailAnswer({{"groupId", "g1"}, {"members", members}}));
    auto cubit = m_fixture->pickerCubit();
    cubit->init(SelectMemberMode::removeMember, QStringLiteral("g1"), {});
    QTRY_COMPARE(cubit->state().loadingStatus, SelectMemberLoadingStatus::success);
    QCOMPARE(idsOf(cubit->state().allMembers), (QStringList{"a1", "a3", "a4"}));
    QCOMPARE(cubit->state().existingMemberIds, (QStringList{"a1", "a3", "a4"}));
    // In this mode the rows come from the group detail, so the avatar search is never asked,
    // neither by the keyword nor by loadMore() below.
    QCOMPARE(service.count("POST", pagePath()), 0);
    // The keyword is trimmed and matched anywhere in the name, ignoring case: " ab " finds "xAB"
    // and "Cab". The result is checked without waiting, as the filter runs locally.
    cubit->search(QStringLiteral(" ab "));
    QCOMPARE(idsOf(cubit->state().allMembers), (QStringList{"a1", "a3"}));
    finish(cubit->loadMore());
    QCOMPARE(service.count("POST", pagePath()), 0);

    // Copied now because the next search changes the rows, and a3 will no longer be among them.
    // They are then chosen against the list order, so the result shows that the order of choice is
    // kept.
    const MemberItem a3 = cubit->state().allMembers[1];
    const MemberItem a1 = cubit->state().allMembers[0];
    cubit->toggleMember(a3);
    cubit->toggleMember(a1);
    QCOMPARE(cubit->state().selectedMemberIds, (QStringList{"a3", "a1"}));
    cubit->search(QStringLiteral("小明"));
    QCOMPARE(cubit->state().selectedMemberIds, (QStringList{"a3", "a1"}));  // chosen rows stay chosen
    // A second toggle takes the member out, even though the current keyword hides its row.
    cubit->toggleMember(a3);
    QCOMPARE(idsOf(cubit->state().selectedMembersDetail), (QStringList{"a1"}));
}

// Create, invite and remove: their bodies, the composed name, and removal stopping at
// the first refusal.
void GroupHoldersTest::pickerActions()
{
    auto &service = m_fixture->service;
    auto cubit = m_fixture->pickerCubit();
    cubit->init(SelectMemberMode::createGroup);
    QTRY_COMPARE(cubit->state().allMembers.size(), 20);
    for (int i = 0; i < 5; ++i)
        cubit->toggleMember(cubit->state().allMembers[i]);
    const QString name = generatedGroupName(cubit->state().selectedMembersDetail);
    // The first three names are joined, and the closing number counts everyone chosen, not just
    // the two left unnamed.
    QCOMPARE(name, QStringLiteral("分身1、分身2、分身3 等5人"));
    auto created = run(cubit->createGroup(m_fixture->auth.get(), name));
    QCOMPARE(created.value, std::optional<bool>(true));
    const QJsonObject body = bodyOf(service.lastRequest("POST", kCreate));
    QCOMPARE(body.value("creatorId").toString(), QStringLiteral("1001"));
    QCOMPARE(body.value("creatorName").toString(), QStringLiteral("小镜"));
    // A creator without a picture has the key left out, whereas the invite body below sends an
    // empty avatarUrl.
    QVERIFY(!body.contains("creatorAvatar"));
    QCOMPARE(body.value("groupName").toString(), name);
    QCOMPARE(body.value("aiAgents").toArray().size(), 5);
    QCOMPARE(body.value("aiAgents").toArray()[1].toObject().value("avatarCode").toString(), QStringLiteral("P2"));
    QVERIFY(cubit->state().createdGroupId);
    QVERIFY(!cubit->state().isCreatingGroup);
    // The new group is among the user's conversations, with its members.
    const QJsonArray rows = fakeservice::samples::group_chat::groupConversationRows(service);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].toObject().value("groupId").toString(), *cubit->state().createdGroupId);
    // Six members for five chosen avatars: the creator is counted too.
    QCOMPARE(rows[0].toObject().value("groupMembers").toArray().size(), 6);
    service.route("POST", kCreate, Response::envelope(QJsonValue::Null, 500, QStringLiteral("名称重复")));
    // A refusal still completes the call, with the value false; the reason is found in the state's
    // error.
    QCOMPARE(run(cubit->createGroup(m_fixture->auth.get(), name)).value, std::optional<bool>(false));
    QCOMPARE(cubit->state().error, std::optional<QString>("名称重复"));

    // Invite: the stored user's id and each chosen avatar.
    auto adding = m_fixture->pickerCubit();
    adding->init(SelectMemberMode::addMember, QStringLiteral("g1"), {});
    QTRY_COMPARE(adding->state().allMembers.size(), 20);
    adding->toggleMember(adding->state().allMembers[3]);
    QCOMPARE(run(adding->addMembers()).value, std::optional<bool>(true));
    QCOMPARE(bodyOf(service.lastRequest("POST", kInvite)),
             (QJsonObject{{"operatorId", "1001"},
                          {"groupId", "g1"},
                          {"members", QJsonArray{QJsonObject{{"userId", "P4"}, {"nickName", "分身4"}, {"avatarUrl", ""}}}}}));

    // Remove three; the second is refused: the third is never sent.
    service.route("POST", kRemove, [](const Request &req) {
        const bool refuse = req.json().toObject().value("avatarId").toString() == QLatin1String("a2");
        return refuse ? Response::envelope(QJsonValue::Null, 500, QStringLiteral("不能移除")) : Response::envelope("ok");
    });
    const QJsonArray members{member("a1", "一"), member("a2", "二"), member("a3", "三")};
    service.route("GET", detailPath(), detailAnswer({{"groupId", "g1"}, {"members", members}}));
    auto removing = m_fixture->pickerCubit();
    removing->init(SelectMemberMode::removeMember, QStringLiteral("g1"), {});
    QTRY_COMPARE(removing->state().allMembers.size(), 3);
    for (const MemberItem &m : removing->state().allMembers)
        removing->toggleMember(m);
    QCOMPARE(run(removing->removeMembers()).value, std::optional<bool>(false));
    QStringList sent;
    for (const Request &r : service.requests("POST", kRemove))
        sent.append(r.json().toObject().value("avatarId").toString());
    // This list also shows that removals go one at a time, each after the answer to the last. Sent
    // together, a3 would appear here as well.
    QCOMPARE(sent, (QStringList{"a1", "a2"}));
    QVERIFY(!removing->state().isCreatingGroup);

    // Without a group nothing is sent.
    auto noGroup = m_fixture->pickerCubit();
    noGroup->init(SelectMemberMode::addMember, QString(), {});
    QTRY_COMPARE(noGroup->state().allMembers.size(), 20);
    noGroup->toggleMember(noGroup->state().allMembers[0]);
    // The invite sent earlier in this test is already counted, so the check compares with the
    // count before the call instead of zero.
    const int invites = service.count("POST", kInvite);
    QCOMPARE(run(noGroup->addMembers()).value, std::optional<bool>(false));
    QCOMPARE(service.count("POST", kInvite), invites);
}

void GroupHoldersTest::tables()
{
    // With nobody chosen there is a fixed fallback name. A single name still gets the count
    // ending.
    QCOMPARE(generatedGroupName({}), QStringLiteral("群聊"));
    QCOMPARE(generatedGroupName({{"1", "A", {}, {}, {}}}), QStringLiteral("A 等1人"));
    // The grid has eight places. Up to eight members all fit; beyond that the last place goes to
    // the counter, so only seven are shown: 9 gives 7 and "+2", 20 gives 7 and "+13".
    QCOMPARE(memberGridRun(8), (TileRun{8, std::nullopt}));
    QCOMPARE(memberGridRun(9), (TileRun{7, QStringLiteral("+2")}));
    QCOMPARE(memberGridRun(20), (TileRun{7, QStringLiteral("+13")}));
    // Here the counter comes on top of the four tiles and takes none of their places: 5 gives 4
    // and "+1".
    QCOMPARE(chosenBarRun(4), (TileRun{4, std::nullopt}));
    QCOMPARE(chosenBarRun(5), (TileRun{4, QStringLiteral("+1")}));
}
