#pragma once
// The messaging app's SDK client as the app sees it. Calls answer asynchronously;
// responses (payment, mini program, login) arrive later through `response`.
//
// `DesktopWeChatSdk` is the form for this desktop, which has no SDK client: every call
// fails with `WeChatSdkUnavailable`, as the platform without a client does.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace app {

enum class WeChatScene { session, timeline };

struct WeChatResponse {
    enum class Kind { payment, miniProgram, login, other };
    Kind kind = Kind::other;
    int errCode = 0;
    std::optional<QString> errStr;
    QString extData;   // payment: the extra data the payment was sent with
    QString extMsg;    // mini program: what it hands back
    QString code;      // login: the authorisation code
};

struct WeChatWebPage {
    QString webPage;
    QString title;
    QString description;
    std::optional<QByteArray> thumbData;
    WeChatScene scene = WeChatScene::session;
};

class WeChatSdkUnavailable : public std::runtime_error {
public:
    explicit WeChatSdkUnavailable(const char *method);
};

class WeChatSdk : public QObject {
    Q_OBJECT
public:
    enum class MiniProgramType { release, test, preview };

    using QObject::QObject;

    virtual QCoro::Task<bool> registerApp(QString appId) = 0;
    virtual QCoro::Task<bool> isWeChatInstalled() = 0;
    virtual QCoro::Task<bool> shareWebPage(WeChatWebPage page) = 0;
    // No answer at all: nullopt.
    virtual QCoro::Task<std::optional<bool>> launchMiniProgram(QString userName, QString path,
                                                               MiniProgramType type) = 0;

Q_SIGNALS:
    void response(const app::WeChatResponse &response);
};

class DesktopWeChatSdk : public WeChatSdk {
    Q_OBJECT
public:
    using WeChatSdk::WeChatSdk;

    QCoro::Task<bool> registerApp(QString appId) override;
    QCoro::Task<bool> isWeChatInstalled() override;
    QCoro::Task<bool> shareWebPage(WeChatWebPage page) override;
    QCoro::Task<std::optional<bool>> launchMiniProgram(QString userName, QString path,
                                                       MiniProgramType type) override;
};

}  // namespace app

Q_DECLARE_METATYPE(app::WeChatResponse)
