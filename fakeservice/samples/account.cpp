#include "samples/account.h"

#include "samples/samples.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace fakeservice::samples::account {

namespace {

// Kept as a child of the FakeService, so each server has its own accounts.
class AccountState : public QObject {
public:
    explicit AccountState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("accountSamples")); }

    QMutex mutex;
    QSet<QByteArray> accessTokens;
    QSet<QByteArray> refreshTokens;
    qint64 lifetimeMs = 2 * 60 * 60 * 1000;
    int issued = 0;
    QString phone = QString::fromLatin1(kPhone);
    QString nickname = QStringLiteral("小镜");
    QString avatar;
    QString cancelRefusal;
};

AccountState *state(FakeService &fake)
{
    auto *s = fake.findChild<AccountState *>(QStringLiteral("accountSamples"), Qt::FindDirectChildrenOnly);
    return s ? s : new AccountState(&fake);
}

QJsonObject issueTokens(AccountState *s)
{
    QMutexLocker lock(&s->mutex);
    ++s->issued;
    const QByteArray access = "access-" + QByteArray::number(s->issued);
    const QByteArray refresh = "refresh-" + QByteArray::number(s->issued);
    s->accessTokens.insert(access);
    s->refreshTokens.insert(refresh);
    const qint64 expires = QDateTime::currentMSecsSinceEpoch() + s->lifetimeMs;
    return QJsonObject{
        {QStringLiteral("userId"), 1001},
        {QStringLiteral("accessToken"), QString::fromLatin1(access)},
        {QStringLiteral("refreshToken"), QString::fromLatin1(refresh)},
        {QStringLiteral("expiresTime"), expires},
    };
}

QJsonObject userRecord(AccountState *s)
{
    QMutexLocker lock(&s->mutex);
    return QJsonObject{
        {QStringLiteral("userId"), 1001},
        {QStringLiteral("username"), QStringLiteral("user1001")},
        {QStringLiteral("nickname"), s->nickname},
        {QStringLiteral("avatar"), s->avatar.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s->avatar)},
        {QStringLiteral("email"), QJsonValue::Null},
        {QStringLiteral("phone"), s->phone},
        {QStringLiteral("realName"), QJsonValue::Null},
        {QStringLiteral("gender"), 0},
        {QStringLiteral("birthday"), QJsonValue::Null},
        {QStringLiteral("status"), QStringLiteral("0")},
        {QStringLiteral("createTime"), QStringLiteral("1735689600000")},
        {QStringLiteral("updateTime"), QStringLiteral("1735689600000")},
    };
}

// An account route that needs a valid token.
}  // namespace

void expireAccessTokens(FakeService &fake)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->accessTokens.clear();
}

void revokeRefreshTokens(FakeService &fake)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->refreshTokens.clear();
}

void setTokenLifetime(FakeService &fake, qint64 milliseconds)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->lifetimeMs = milliseconds;
}

void refuseCancellation(FakeService &fake, const QString &message)
{
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    s->cancelRefusal = message;
}

bool isAuthorized(FakeService &fake, const Request &request)
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return false;
    AccountState *s = state(fake);
    QMutexLocker lock(&s->mutex);
    return s->accessTokens.contains(header.mid(7));
}

void registerAccountSamples(FakeService &fake)
{
    AccountState *s = state(fake);

    fake.route("POST", api("/auth/user/send-sms"), [](const Request &request) {
        const QString phone = request.json().toObject().value(QStringLiteral("phone")).toString();
        if (phone.isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("手机号不能为空"));
        return Response::envelope(true);
    });

    fake.route("POST", api("/auth/user/login"), [s](const Request &request) {
        const QJsonObject body = request.json().toObject();
        if (body.value(QStringLiteral("smsCode")).toString() != QLatin1String(kSmsCode))
            return Response::envelope(QJsonValue::Null, 1002, QStringLiteral("验证码错误"));
        {
            QMutexLocker lock(&s->mutex);
            s->phone = body.value(QStringLiteral("phone")).toString();
        }
        return Response::envelope(issueTokens(s));
    });

    fake.route("POST", api("/auth/user/refresh-token"), [s](const Request &request) {
        const QByteArray refresh = request.json().toObject().value(QStringLiteral("refreshToken")).toString().toUtf8();
        {
            QMutexLocker lock(&s->mutex);
            if (refresh.isEmpty() || !s->refreshTokens.remove(refresh))
                return Response::envelope(QJsonValue::Null, 401, QStringLiteral("刷新令牌无效"));
        }
        return Response::envelope(issueTokens(s));
    });

    authed(fake, "GET", "/auth/user/get-user-info", [s](const Request &) {
        return Response::envelope(QJsonObject{{QStringLiteral("user"), userRecord(s)}});
    });
    authed(fake, "GET", "/user/info/statistics", [](const Request &) {
        return Response::envelope(QJsonObject{
            {QStringLiteral("favoriteCount"), 3}, {QStringLiteral("fansCount"), 12}, {QStringLiteral("likedCount"), 40}});
    });
    authed(fake, "POST", "/auth/user/update-profile", [s](const Request &request) {
        const QJsonObject body = request.json().toObject();
        QMutexLocker lock(&s->mutex);
        if (body.contains(QStringLiteral("nickname")))
            s->nickname = body.value(QStringLiteral("nickname")).toString();
        if (body.contains(QStringLiteral("avatar")))
            s->avatar = body.value(QStringLiteral("avatar")).toString();
        return Response::envelope(true);
    });
    authed(fake, "POST", "/auth/user/update-phone", [s](const Request &request) {
        const QJsonObject body = request.json().toObject();
        if (body.value(QStringLiteral("oldSmsCode")).toString() != QLatin1String(kSmsCode)
            || body.value(QStringLiteral("newSmsCode")).toString() != QLatin1String(kSmsCode))
            return Response::envelope(QJsonValue::Null, 1002, QStringLiteral("验证码错误"));
        QMutexLocker lock(&s->mutex);
        s->phone = body.value(QStringLiteral("newPhone")).toString();
        return Response::envelope(true);
    });
    authed(fake, "POST", "/auth/user/config/upload-avatar", [&fake](const Request &request) {
        const QString name = request.parts.isEmpty() ? QStringLiteral("avatar.png")
                                                     : QString::fromUtf8(request.parts.first().fileName);
        return Response::envelope(QString(fake.baseUrl().toString() + QStringLiteral("/files/") + name));
    });
    authed(fake, "GET", "/auth/user/cancel", [s](const Request &) {
        QMutexLocker lock(&s->mutex);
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
        const QByteArray heading(title);
        fake.route("GET", QString::fromLatin1(path),
                   Response::text("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + heading
                                      + "</title></head><body><h1>" + heading + "</h1><p>Mirelo</p></body></html>",
                                  200, "text/html; charset=utf-8"));
    }

    const QJsonObject inviteDetail{
        {QStringLiteral("avatarCode"), QStringLiteral("AV1001")},
        {QStringLiteral("avatarName"), QStringLiteral("小镜的分身")},
        {QStringLiteral("inviteCode"), QStringLiteral("INV8K2Q")},
        {QStringLiteral("inviteCodeStatus"), 1},
        {QStringLiteral("invitedUserCount"), 2},
        {QStringLiteral("paidAvatarCount"), 1},
        {QStringLiteral("totalCommission"), 19.9},
        {QStringLiteral("inviteDetails"), QJsonArray{}},
    };
    const QJsonObject inviteInfo{{QStringLiteral("avatarInviteList"), QJsonArray{inviteDetail}},
                                 {QStringLiteral("avatarInviteCodes"), QJsonArray{inviteDetail}}};
    authed(fake, "GET", "/auth/user/config/invitation-code", [inviteInfo](const Request &) { return Response::envelope(inviteInfo); });
    authed(fake, "GET", "/auth/user/config/invites", [inviteInfo](const Request &) { return Response::envelope(inviteInfo); });
    authed(fake, "GET", "/user/withdrawal/application/commission/summary", [](const Request &) {
        return Response::envelope(QJsonObject{{QStringLiteral("totalCommission"), 19.9},
                                              {QStringLiteral("availableAmount"), 9.9},
                                              {QStringLiteral("pendingAmount"), 10},
                                              {QStringLiteral("withdrawnAmount"), 0},
                                              {QStringLiteral("pendingCommission"), 0}});
    });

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
        if (request.json().toObject().value(QStringLiteral("content")).toString().trimmed().isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("反馈内容不能为空"));
        return Response::envelope(QJsonValue::Null);
    });

    // Payments: every order is paid at once on the fake.
    authed(fake, "POST", "/payment/prepay/order", [](const Request &request) {
        const int type = request.json().toObject().value(QStringLiteral("orderType")).toInt();
        return Response::envelope(QJsonObject{{QStringLiteral("orderNo"), QStringLiteral("PO20260001")},
                                              {QStringLiteral("orderType"), type},
                                              {QStringLiteral("amount"), type == 2 ? 2990 : 9900},
                                              {QStringLiteral("createTime"), QDateTime::currentMSecsSinceEpoch()}});
    });
    authed(fake, "GET", "/payment/charge/*", [](const Request &request) {
        return Response::envelope(QJsonObject{{QStringLiteral("orderNo"), request.path.section(QLatin1Char('/'), -1)},
                                              {QStringLiteral("paid"), true},
                                              {QStringLiteral("amount"), 9900}});
    });
    authed(fake, "GET", "/payment/order/*/creation-status", [](const Request &) {
        return Response::envelope(QJsonObject{{QStringLiteral("avatarCode"), QStringLiteral("AV1002")},
                                              {QStringLiteral("isCreated"), true},
                                              {QStringLiteral("status"), 3}});
    });
    authed(fake, "POST", "/user/redemption/code/available/page", [](const Request &) {
        return Response::envelope(QJsonObject{{QStringLiteral("size"), 20},
                                              {QStringLiteral("current"), 1},
                                              {QStringLiteral("total"), 1},
                                              {QStringLiteral("pages"), 1},
                                              {QStringLiteral("records"), QJsonArray{QJsonObject{
                                                  {QStringLiteral("id"), 1},
                                                  {QStringLiteral("code"), QStringLiteral("RDM2026")},
                                                  {QStringLiteral("type"), 1},
                                                  {QStringLiteral("status"), 0},
                                                  {QStringLiteral("statusText"), QStringLiteral("未使用")}}}}});
    });
    authed(fake, "POST", "/user/redemption/code/bind", [](const Request &request) {
        return Response::envelope(QJsonObject{{QStringLiteral("id"), 2},
                                              {QStringLiteral("code"), request.json().toObject().value(QStringLiteral("code"))},
                                              {QStringLiteral("type"), 1},
                                              {QStringLiteral("amount"), 99},
                                              {QStringLiteral("status"), 0}});
    });
    authed(fake, "POST", "/user/redemption/code/use", [](const Request &request) {
        return Response::envelope(QJsonObject{{QStringLiteral("id"), 3},
                                              {QStringLiteral("orderNo"), QStringLiteral("RO20260001")},
                                              {QStringLiteral("redemptionCode"), request.json().toObject().value(QStringLiteral("code"))},
                                              {QStringLiteral("orderType"), 1},
                                              {QStringLiteral("finalAmount"), 0}});
    });

    fake.route("POST", QStringLiteral("/fake/account/expire-tokens"), [&fake](const Request &) {
        expireAccessTokens(fake);
        return Response::json(QJsonObject{{QStringLiteral("expired"), true}});
    });
}

}  // namespace fakeservice::samples::account

FAKESERVICE_SAMPLES(account)
{
    fakeservice::samples::account::registerAccountSamples(fake);
}
