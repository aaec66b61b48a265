/*
 * Registers canned answers for sign-in, profile, invitations, payments and vouchers, backed by one
 * AccountState that hangs off the FakeService. Login and refresh hand out numbered token pairs
 * through issueTokens, and signedInUser maps the Bearer token of a later request back to an
 * account id. Handlers may run on a serving thread while a test calls the public functions, so
 * token and account data is touched only under the state's mutex. The vouchers and the order query
 * counter live apart from it, in shared pointers captured by their handlers.
 */
#include "samples/account.h"

#include "samples/samples.h"
#include "samples/wallet.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QHash>
#include <QList>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <cstdio>

namespace fakeservice::samples::account {

namespace {

// What the fake keeps of one account; its id says which.
struct Account {
    QString phone;
    QString nickname;
    // Empty means no picture; userRecord then sends null instead of an empty string.
    QString avatar;
    int favorites = 0;
    int fans = 0;
    int liked = 0;
};

// The sample account comes with a name and counts; any other number starts as a new one.
Account freshAccount(qint64 id)
{
    // The sample account's id is fixed and is not its phone number, so the phone has to be filled
    // in from the constant.
    if (id == kUserId)
        return {QString::fromLatin1(kPhone), QStringLiteral("小镜"), QString(), 3, 12, 40};
    const QString phone = QString::number(id);
    // For other accounts the id is the phone number itself, as userIdFor returns it: 13800000001
    // becomes phone "13800000001" with a nickname ending in 0001. The counts left out of the
    // braces take their default of 0.
    return {phone, QStringLiteral("用户") + phone.right(4), QString()};
}

// Kept as a child of the FakeService, so each server has its own accounts.
class AccountState : public QObject {
public:
    // The object name is the key that state() searches by, so both strings must stay the same.
    explicit AccountState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("accountSamples")); }

    // Guards the members below. It is not recursive, so code that holds it must not call
    // issueTokens, userRecord or signedInUser, which lock it themselves and would deadlock.
    QMutex mutex;
    // A token is accepted for as long as it is in this hash; no clock is consulted.
    QHash<QByteArray, qint64> accessTokens;  // token: the account it signs in
    // Each entry works once: the refresh route removes it before handing out a new pair.
    QHash<QByteArray, qint64> refreshTokens;
    // Held in memory only. The token file has no profiles, so after a restart a kept token still
    // signs in, but to a freshly made account.
    QHash<qint64, Account> accounts;         // made on first use
    // Two hours, 7,200,000 ms. It only shapes the expiresTime sent to the client.
    qint64 lifetimeMs = 2 * 60 * 60 * 1000;
    // Number of the last token pair handed out. It is saved with the tokens so that a restart does
    // not give out a number again.
    int issued = 0;
    QString tokenFile;  // where the accepted tokens are kept; none: memory only

    // Called with the mutex held.
    Account &account(qint64 id)
    {
        // The result refers into the hash, where a later insert may move entries, so callers use
        // it at once and drop it before unlocking.
        auto it = accounts.find(id);
        if (it == accounts.end())
            it = accounts.insert(id, freshAccount(id));
        return *it;
    }

    // Called with the mutex held.
    void saveTokens() const
    {
        if (tokenFile.isEmpty())
            return;
        // The whole file is rewritten on each change, one entry per line: "issued 2", then lines
        // such as "access access-2 13800000001" and "refresh refresh-2 13800000001". Tokens hold
        // no spaces, which keepTokensIn relies on when it splits a line.
        QByteArray text = "issued " + QByteArray::number(issued) + '\n';
        for (auto it = accessTokens.begin(); it != accessTokens.end(); ++it)
            text += "access " + it.key() + ' ' + QByteArray::number(it.value()) + '\n';
        for (auto it = refreshTokens.begin(); it != refreshTokens.end(); ++it)
            text += "refresh " + it.key() + ' ' + QByteArray::number(it.value()) + '\n';
        // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a
        // failed write leaves the previous tokens on disk. A failure is reported but not returned:
        // the tokens in memory go on working.
        QSaveFile file(tokenFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            std::fprintf(stderr, "cannot keep the tokens in %s\n", qPrintable(tokenFile));
    }
    // Text with which the cancel route refuses; while it is empty, cancellation succeeds.
    QString cancelRefusal;
};

AccountState *state(FakeService &fake)
{
    // Finds the state by name among the direct children or makes it on first use. This takes no
    // lock; registerAccountSamples makes the call before it adds its routes, so their handlers
    // find the object already there.
    auto *s = fake.findChild<AccountState *>(QStringLiteral("accountSamples"), Qt::FindDirectChildrenOnly);
    return s ? s : new AccountState(&fake);
}

// Takes the mutex itself, so the caller must not hold it. Earlier pairs of the same account stay
// valid, which lets several clients be signed in at once.
QJsonObject issueTokens(AccountState *s, qint64 userId)
{
    QMutexLocker lock(&s->mutex);
    // Raised before use, so a new server starts with access-1 and refresh-1; both tokens of a pair
    // share the number.
    ++s->issued;
    const QByteArray access = "access-" + QByteArray::number(s->issued);
    const QByteArray refresh = "refresh-" + QByteArray::number(s->issued);
    s->accessTokens.insert(access, userId);
    s->refreshTokens.insert(refresh, userId);
    // Saved after both inserts, so the file has the complete pair before the client sees it.
    s->saveTokens();
    // Only tells the client when to refresh. signedInUser never compares it, so to have a token
    // refused a test calls expireAccessTokens.
    const qint64 expires = QDateTime::currentMSecsSinceEpoch() + s->lifetimeMs;
    return QJsonObject{
        {QStringLiteral("userId"), userId},
        {QStringLiteral("accessToken"), QString::fromLatin1(access)},
        {QStringLiteral("refreshToken"), QString::fromLatin1(refresh)},
        {QStringLiteral("expiresTime"), expires},
    };
}

// Locks the mutex itself and keeps it until the JSON is built, because the account is used by
// reference. createTime and updateTime are milliseconds sent as strings, whereas expiresTime from
// issueTokens is a number.
QJsonObject userRecord(AccountState *s, qint64 userId)
{
    QMutexLocker lock(&s->mutex);
    const Account &a = s->account(userId);
    return QJsonObject{
        {QStringLiteral("userId"), userId},
        {QStringLiteral("username"), QStringLiteral("user%1").arg(userId)},
        {QStringLiteral("nickname"), a.nickname},
        {QStringLiteral("avatar"), a.avatar.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(a.avatar)},
        {QStringLiteral("email"), QJsonValue::Null},
        {QStringLiteral("phone"), a.phone},
        {QStringLiteral("realName"), QJsonValue::Null},
        {QStringLiteral("gender"), 0},
        {QStringLiteral("birthday"), QJsonValue::Null},
        {QStringLiteral("status"), QStringLiteral("0")},
        {QStringLiteral("createTime"), QStringLiteral("1735689600000")},
        {QStringLiteral("updateTime"), QStringLiteral("1735689600000")},
    };
}

}  // namespace

// Returns 0 for a number that cannot sign in, so 0 is never a real account id; the login and
// refresh routes rely on that.
qint64 userIdFor(const QString &phone)
{
    // Tested first because the sample phone maps to its fixed id and not to its own digits.
    if (phone == QLatin1String(kPhone))
        return kUserId;
    bool ok = false;
    const qint64 number = phone.toLongLong(&ok);
    // "13800000001" gives 13800000001, while "23800000001" (wrong first digit) and "1380000" (too
    // short) give 0.
    return ok && phone.size() == 11 && phone.startsWith(QLatin1Char('1')) ? number : 0;
}

// Empty for a missing header, another scheme or an unknown token alike, so callers cannot tell
// these apart. It locks the mutex and returns a copy of the id, which stays usable after the
// unlock.
std::optional<qint64> signedInUser(FakeService &fake, const Request &request)
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    // "Bearer " is seven characters, so mid(7) is the bare token; "Bearer access-1" looks up
    // "access-1".
    const auto it = s->accessTokens.constFind(header.mid(7));
    return it == s->accessTokens.cend() ? std::nullopt : std::optional(it.value());
}

// Signs out every account's access tokens at once but leaves the refresh tokens, so a client can
// recover through the refresh route without a new login.
void expireAccessTokens(FakeService &fake)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->accessTokens.clear();
    s->saveTokens();
}

// Access tokens already handed out go on working; the next refresh gets code 401. Together with
// expireAccessTokens this forces a new login.
void revokeRefreshTokens(FakeService &fake)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->refreshTokens.clear();
    s->saveTokens();
}

// Adds the file's tokens to those in memory and makes later changes write back to the same path.
// Call it before the server starts, so that kept tokens are known when the first request comes.
bool keepTokensIn(FakeService &fake, const QString &path)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->tokenFile = path;
    QFile file(path);
    // No file yet is the normal first run, not an error; the first saveTokens creates it.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // Also skips the empty piece after the last newline, which splits into a single part.
        if (parts.size() < 2)
            continue;
        // Files from before tokens named their account hold the sample account's.
        const qint64 userId = parts.size() > 2 ? parts[2].toLongLong() : kUserId;
        // Handled before the id check because this line carries a count and no account. Taking the
        // maximum keeps the counter from going back: with 5 in memory and "issued 3" in the file
        // it stays 5, so no number is reused. Text that is not a number counts as 0 and changes
        // nothing.
        if (parts[0] == "issued")
            s->issued = std::max(s->issued, parts[1].toInt());
        else if (userId <= 0)
            continue;
        else if (parts[0] == "access")
            s->accessTokens.insert(parts[1], userId);
        else if (parts[0] == "refresh")
            s->refreshTokens.insert(parts[1], userId);
    }
    return true;
}

// Applies to pairs issued from now on; expiresTime values already sent do not change. With 0 or
// less a new pair is already expired in the client's eyes, though the server still accepts it.
void setTokenLifetime(FakeService &fake, qint64 milliseconds)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->lifetimeMs = milliseconds;
}

// The message stays in force for all accounts until it is replaced; an empty one lets cancellation
// succeed again.
void refuseCancellation(FakeService &fake, const QString &message)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->cancelRefusal = message;
}

bool isAuthorized(FakeService &fake, const Request &request)
{
    return signedInUser(fake, request).has_value();
}

// The handlers keep the plain pointer s and a reference to fake, so they are valid only while the
// FakeService lives; s is its child and goes with it. A second call replaces the routes and starts
// new vouchers and a new query counter, but keeps tokens and accounts.
void registerAccountSamples(FakeService &fake)
{
    AccountState *s = state(fake);

    // Nothing is sent or remembered: login compares with the fixed kSmsCode, so it works without
    // this request. The 400 is the code field of the envelope, as are the other codes below.
    fake.route("POST", api("/auth/user/send-sms"), [](const Request &request) {
        const QString phone = request.json().toObject().value(QStringLiteral("phone")).toString();
        if (phone.isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("手机号不能为空"));
        return Response::envelope(true);
    });

    fake.route("POST", api("/auth/user/login"), [s](const Request &request) {
        const QJsonObject body = request.json().toObject();
        // Checked before the phone, so a request with both wrong gets 1002. A body that is not
        // JSON yields an empty code and ends here too.
        if (body.value(QStringLiteral("smsCode")).toString() != QLatin1String(kSmsCode))
            return Response::envelope(QJsonValue::Null, 1002, QStringLiteral("验证码错误"));
        const qint64 userId = userIdFor(body.value(QStringLiteral("phone")).toString());
        if (userId == 0)
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("手机号格式错误"));
        // A first login needs no registration: any number that userIdFor accepts gets tokens, and
        // its account is made when a route first asks for it.
        return Response::envelope(issueTokens(s, userId));
    });

    fake.route("POST", api("/auth/user/refresh-token"), [s](const Request &request) {
        const QByteArray refresh = request.json().toObject().value(QStringLiteral("refreshToken")).toString().toUtf8();
        qint64 userId = 0;
        {
            // The inner block releases the mutex before issueTokens locks it again; without it
            // this handler would deadlock.
            QMutexLocker lock(&s->mutex);
            // take() removes the token as it reads it, so of two requests with the same token only
            // the first succeeds. An unknown token yields 0, which is no account id.
            userId = s->refreshTokens.take(refresh);
            if (userId == 0)
                return Response::envelope(QJsonValue::Null, 401, QStringLiteral("刷新令牌无效"));
            s->saveTokens();
        }
        return Response::envelope(issueTokens(s, userId));
    });

    authedAs(fake, "GET", "/auth/user/get-user-info", [s](const Request &, qint64 userId) {
        return Response::envelope(QJsonObject{{QStringLiteral("user"), userRecord(s, userId)}});
    });
    authedAs(fake, "GET", "/user/info/statistics", [s](const Request &, qint64 userId) {
        QMutexLocker lock(&s->mutex);
        const Account &a = s->account(userId);
        return Response::envelope(QJsonObject{
            {QStringLiteral("favoriteCount"), a.favorites}, {QStringLiteral("fansCount"), a.fans}, {QStringLiteral("likedCount"), a.liked}});
    });
    authedAs(fake, "POST", "/auth/user/update-profile", [s](const Request &request, qint64 userId) {
        const QJsonObject body = request.json().toObject();
        QMutexLocker lock(&s->mutex);
        Account &a = s->account(userId);
        // Only fields present in the body change, so a client may send one alone. A present null
        // becomes an empty string, which for the avatar reads back as null.
        if (body.contains(QStringLiteral("nickname")))
            a.nickname = body.value(QStringLiteral("nickname")).toString();
        if (body.contains(QStringLiteral("avatar")))
            a.avatar = body.value(QStringLiteral("avatar")).toString();
        return Response::envelope(true);
    });
    authedAs(fake, "POST", "/auth/user/update-phone", [s](const Request &request, qint64 userId) {
        const QJsonObject body = request.json().toObject();
        // Both codes are compared with the same constant, and either one being wrong refuses the
        // change before the account is touched.
        if (body.value(QStringLiteral("oldSmsCode")).toString() != QLatin1String(kSmsCode)
            || body.value(QStringLiteral("newSmsCode")).toString() != QLatin1String(kSmsCode))
            return Response::envelope(QJsonValue::Null, 1002, QStringLiteral("验证码错误"));
        QMutexLocker lock(&s->mutex);
        // Changes the phone shown in the profile, not the account's id. Login still derives the id
        // from the number typed, so the old number keeps leading to this account.
        s->account(userId).phone = body.value(QStringLiteral("newPhone")).toString();
        return Response::envelope(true);
    });
    // Uses only the first part's file name and does not keep the bytes. The profile stays as it is
    // until the client sends the returned address to update-profile.
    authed(fake, "POST", "/auth/user/config/upload-avatar", [&fake](const Request &request) {
        const QString name = request.parts.isEmpty() ? QStringLiteral("avatar.png")
                                                     : QString::fromUtf8(request.parts.first().fileName);
        return Response::envelope(QString(fake.baseUrl().toString() + QStringLiteral("/files/") + name));
    });
    authed(fake, "GET", "/auth/user/cancel", [s](const Request &) {
        QMutexLocker lock(&s->mutex);
        // Success changes nothing: the account and its tokens stay usable, so a test can repeat
        // the request.
        if (!s->cancelRefusal.isEmpty())
            return Response::envelope(QJsonValue::Null, 500, s->cancelRefusal);
        return Response::envelope(true);
    });

    // The web host's legal documents and help, served by the same fake.
    const QList<std::pair<const char *, const char *>> documents{
        {"/static-page/user-agreement", "用户协议"},
        {"/static-page/privacy-policy", "隐私政策"},
        {"/static-page/service-agreement", "服务条款"},
        {"/docs", "帮助中心"},
    };
    for (const auto &[path, title] : documents) {
        // A QByteArray, because two plain string literals cannot be joined with +; it gives the
        // expression below its operator.
        const QByteArray heading(title);
        fake.route("GET", QString::fromLatin1(path),
                   Response::text("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + heading
                                      + "</title></head><body><h1>" + heading + "</h1><p>Mirelo</p></body></html>",
                                  200, "text/html; charset=utf-8"));
    }

    // Two avatars: one with invited users (its counts under the older key names), one
    // without an invite code or users.
    const auto invitedUser = [](qint64 id, const char *avatar, const char *phone, qint64 createdMs) {
        // A null avatar means the user has not created one: the name is sent as null and isPaid is
        // false. A null phone is sent as null as well.
        return QJsonObject{{QStringLiteral("userId"), id},
                           {QStringLiteral("userName"), QStringLiteral("user%1").arg(id)},
                           {QStringLiteral("userPhone"), phone ? QJsonValue(QString::fromLatin1(phone)) : QJsonValue()},
                           {QStringLiteral("createdAvatarCode"), QStringLiteral("AV%1").arg(id)},
                           {QStringLiteral("createdAvatarName"), avatar ? QJsonValue(QString::fromUtf8(avatar)) : QJsonValue()},
                           {QStringLiteral("createdTime"), createdMs},
                           {QStringLiteral("isPaid"), avatar != nullptr}};
    };
    // The figures have to agree with each other: 4800 + 800 = 5600 in commission, two users in
    // inviteDetails, and one of them paid because only user 2001 has an avatar.
    const QJsonObject inviteDetail{
        {QStringLiteral("avatarCode"), QStringLiteral("AV1001")},
        {QStringLiteral("avatarName"), QStringLiteral("小镜的分身")},
        {QStringLiteral("inviteCode"), QStringLiteral("INV8K2Q")},
        {QStringLiteral("inviteCodeStatus"), 1},
        {QStringLiteral("invitedUserCount"), 2},
        {QStringLiteral("paidAvatarCount"), 1},
        {QStringLiteral("totalCommission"), 5600},
        {QStringLiteral("firstLevelCommission"), 4800},
        {QStringLiteral("secondLevelCommission"), 800},
        {QStringLiteral("inviteDetails"), QJsonArray{invitedUser(2001, "阿青的读书分身", "138****0001", 1764640800000LL),
                                                     invitedUser(2002, nullptr, nullptr, 1764727200000LL)}},
    };
    // Here too the levels add up to the total, 2000 + 400 = 2400. The missing invite code and user
    // list let a client be tested against absent keys.
    const QJsonObject secondDetail{
        {QStringLiteral("avatarCode"), QStringLiteral("AV1002")},
        {QStringLiteral("avatarName"), QStringLiteral("旅行规划助手")},
        {QStringLiteral("totalInvitedUsers"), 0},
        {QStringLiteral("totalCreatedAvatars"), 0},
        {QStringLiteral("totalEarnings"), 2400},
        {QStringLiteral("firstLevelEarnings"), 2000},
        {QStringLiteral("secondLevelEarnings"), 400},
    };
    // The same two entries under both list keys, so a client finds them whichever key it reads.
    const QJsonObject inviteInfo{{QStringLiteral("avatarInviteList"), QJsonArray{inviteDetail, secondDetail}},
                                 {QStringLiteral("avatarInviteCodes"), QJsonArray{inviteDetail, secondDetail}}};
    authed(fake, "GET", "/auth/user/config/invitation-code", [inviteInfo](const Request &) { return Response::envelope(inviteInfo); });
    authed(fake, "GET", "/auth/user/config/invites", [inviteInfo](const Request &) { return Response::envelope(inviteInfo); });
    // Asks the wallet samples on each request, unlike the invitation data, which is fixed when the
    // routes are registered.
    authed(fake, "GET", "/user/withdrawal/application/commission/summary",
           [&fake](const Request &) { return Response::envelope(wallet::commissionSummary(fake)); });

    authed(fake, "GET", "/personality/user-avatar/list", [](const Request &) {
        return Response::envelope(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                                         {QStringLiteral("userId"), 1001},
                                                         {QStringLiteral("avatarCode"), QStringLiteral("AV1001")},
                                                         {QStringLiteral("name"), QStringLiteral("小镜的分身")},
                                                         {QStringLiteral("initStatus"), 1},
                                                         {QStringLiteral("isPublic"), 0},
                                                         {QStringLiteral("isFavorited"), false}}});
    });

    authed(fake, "POST", "/push/device/register", [](const Request &) { return Response::envelope(true); });
    // Registered without authed, since the handler needs no account. The platform is echoed from
    // the query and is empty when the request has none.
    fake.route("GET", api("/pc-version/latest"), [](const Request &request) {
        return Response::envelope(QJsonObject{{QStringLiteral("id"), 1},
                                              {QStringLiteral("version"), QStringLiteral("1.0.0")},
                                              {QStringLiteral("updateContent"), QStringLiteral("首个版本")},
                                              {QStringLiteral("downloadUrl"), QJsonValue::Null},
                                              {QStringLiteral("status"), 1},
                                              {QStringLiteral("versionValue"), 100},
                                              {QStringLiteral("platform"), request.query.queryItemValue(QStringLiteral("platform"))},
                                              {QStringLiteral("forceUpdate"), false}});
    });
    authed(fake, "POST", "/suggestion/submit", [](const Request &request) {
        // Trimmed first, so content made only of spaces is refused like a missing one.
        if (request.json().toObject().value(QStringLiteral("content")).toString().trimmed().isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("反馈内容不能为空"));
        return Response::envelope(QJsonValue::Null);
    });

    // Payments: every order is paid at once on the fake.
    authed(fake, "POST", "/payment/prepay/order", [](const Request &request) {
        // A missing or non-numeric type reads as 0 and gets 9900; only type 2 costs 2990.
        const int type = request.json().toObject().value(QStringLiteral("orderType")).toInt();
        return Response::envelope(QJsonObject{{QStringLiteral("orderNo"), QStringLiteral("PO20260001")},
                                              {QStringLiteral("orderType"), type},
                                              {QStringLiteral("amount"), type == 2 ? 2990 : 9900},
                                              {QStringLiteral("createTime"), QDateTime::currentMSecsSinceEpoch()}});
    });
    // Nothing is looked up: the number is the last path segment, so ".../charge/X9" answers for
    // order X9 as paid, whether or not it was ever created.
    authed(fake, "GET", "/payment/charge/*", [](const Request &request) {
        return Response::envelope(QJsonObject{{QStringLiteral("orderNo"), request.path.section(QLatin1Char('/'), -1)},
                                              {QStringLiteral("paid"), true},
                                              {QStringLiteral("amount"), 9900}});
    });
    // Created at once; the order "CREATED-AT-3" at its third query, "MISSING" is no
    // order (status -1) and "FAILED" a failed creation (status 3).
    auto statusQueries = std::make_shared<std::atomic<int>>(0);
    // The counter is shared through a pointer because a handler stored in std::function must be
    // copyable, which an atomic is not; copies of the handler then count together.
    authed(fake, "GET", "/payment/order/*/creation-status", [statusQueries](const Request &request) {
        // Counted from the end, -1 is "creation-status" and -2 the order, so
        // ".../order/A7/creation-status" gives "A7".
        const QString order = request.path.section(QLatin1Char('/'), -2, -2);
        bool created = true;
        int status = 2;
        if (order == QLatin1String("CREATED-AT-3")) {
            // Queries one and two answer not created with status 1, the third and later ones
            // created with status 2. The count covers all clients and is not reset here, so a
            // second run against the same server sees the order created at once.
            created = ++*statusQueries >= 3;
            status = created ? 2 : 1;
        } else if (order == QLatin1String("MISSING") || order == QLatin1String("FAILED")) {
            created = false;
            status = order == QLatin1String("MISSING") ? -1 : 3;
        }
        return Response::envelope(QJsonObject{{QStringLiteral("avatarCode"), QStringLiteral("AV1002")},
                                              {QStringLiteral("isCreated"), created},
                                              {QStringLiteral("status"), status}});
    });
    // Vouchers: one that creates an avatar (with its invite code and an end), one of
    // another kind that never ends; a bound code joins them first. "INVALID" is refused.
    auto coupons = std::make_shared<QJsonArray>(QJsonArray{
        QJsonObject{{QStringLiteral("id"), 1},
                    {QStringLiteral("code"), QStringLiteral("RDM2026")},
                    {QStringLiteral("type"), 1},
                    {QStringLiteral("status"), 0},
                    {QStringLiteral("statusText"), QStringLiteral("未使用")},
                    {QStringLiteral("expiryTime"), QStringLiteral("1798732800000")},
                    {QStringLiteral("avatarInviteCode"), QStringLiteral("INV8888")}},
        QJsonObject{{QStringLiteral("id"), 2},
                    {QStringLiteral("code"), QStringLiteral("GIFT2026")},
                    {QStringLiteral("type"), 2},
                    {QStringLiteral("status"), 0},
                    {QStringLiteral("statusText"), QStringLiteral("未使用")}}});
    authed(fake, "POST", "/user/redemption/code/available/page", [coupons](const Request &request) {
        const QJsonObject query = request.json().toObject();
        // A missing page number reads as 0 and becomes page 1. A missing size becomes 20, and 0 or
        // less becomes 1, which also keeps the page count below from dividing by zero.
        const int page = qMax(1, query.value(QStringLiteral("pageNum")).toInt());
        const int size = qMax(1, query.value(QStringLiteral("pageSize")).toInt(20));
        QJsonArray records;
        // The products are computed as qsizetype so large page numbers do not overflow int. With
        // three vouchers and size 2, page 2 runs from index 2 up to min(3, 4) = 3 and holds one
        // record; a page past the end is empty.
        for (qsizetype i = qsizetype(page - 1) * size; i < qMin(coupons->size(), qsizetype(page) * size); ++i)
            records.append(coupons->at(i));
        // The page count rounds up: three vouchers at size 2 give (3 + 2 - 1) / 2 = 2.
        return Response::envelope(QJsonObject{{QStringLiteral("size"), size},
                                              {QStringLiteral("current"), page},
                                              {QStringLiteral("total"), coupons->size()},
                                              {QStringLiteral("pages"), qMax(1, int((coupons->size() + size - 1) / size))},
                                              {QStringLiteral("records"), records}});
    });
    authed(fake, "POST", "/user/redemption/code/bind", [coupons](const Request &request) {
        const QString code = request.json().toObject().value(QStringLiteral("code")).toString();
        if (code.isEmpty() || code == QLatin1String("INVALID"))
            return Response::envelope(QJsonValue::Null, 4001, QStringLiteral("兑换码无效或已被使用"));
        // Taken before the insert: the list starts with two vouchers, so the first bound code gets
        // id 3. The ids stay unique because no route removes a voucher.
        const qint64 id = coupons->size() + 1;
        // Stored in the list shared with the page route, so the next query shows it. Binding the
        // same code twice adds two vouchers.
        coupons->prepend(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("code"), code},
                                     {QStringLiteral("type"), 1},
                                     {QStringLiteral("status"), 0},
                                     {QStringLiteral("statusText"), QStringLiteral("未使用")},
                                     {QStringLiteral("avatarInviteCode"), QStringLiteral("INV1001")}});
        return Response::envelope(QJsonObject{{QStringLiteral("id"), id},
                                              {QStringLiteral("code"), code},
                                              {QStringLiteral("type"), 1},
                                              {QStringLiteral("amount"), 99},
                                              {QStringLiteral("status"), 0}});
    });
    // Echoes the code without looking at the voucher list, so a used voucher is still listed with
    // status 0.
    authed(fake, "POST", "/user/redemption/code/use", [](const Request &request) {
        return Response::envelope(QJsonObject{{QStringLiteral("id"), 3},
                                              {QStringLiteral("orderNo"), QStringLiteral("RO20260001")},
                                              {QStringLiteral("redemptionCode"), request.json().toObject().value(QStringLiteral("code"))},
                                              {QStringLiteral("orderType"), 1},
                                              {QStringLiteral("finalAmount"), 0}});
    });

    // Lets a client in another process trigger the expiry that tests call directly. It needs no
    // token and answers in plain JSON, without the envelope.
    fake.route("POST", QStringLiteral("/fake/account/expire-tokens"), [&fake](const Request &) {
        expireAccessTokens(fake);
        return Response::json(QJsonObject{{QStringLiteral("expired"), true}});
    });
}

}  // namespace fakeservice::samples::account

// Stands outside the namespaces, hence the full name in the call; the macro has to provide the
// variable fake that the body uses.
FAKESERVICE_SAMPLES(account)
{
    fakeservice::samples::account::registerAccountSamples(fake);
}
