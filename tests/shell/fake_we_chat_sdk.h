#pragma once
// A scripted SDK: answers and failures are set per call, calls are recorded, and
// responses are delivered as the SDK would, later, on the event loop.

#include "app/core/services/wechat/we_chat_sdk.h"

#include <QList>
#include <QMetaObject>
#include <QStringList>

#include <stdexcept>

namespace shelltest {

class FakeWeChatSdk : public app::WeChatSdk {
public:
    struct Launch {
        QString userName;
        QString path;
        MiniProgramType type;
    };

    int registerFailures = 0;  // how many registrations fail before one succeeds
    bool installed = true;
    bool shareAnswer = true;
    std::optional<bool> launchAnswer = true;

    int registerCalls = 0;
    QStringList registeredIds;
    QList<app::WeChatWebPage> shares;
    QList<Launch> launches;

    QCoro::Task<bool> registerApp(QString appId) override
    {
        ++registerCalls;
        if (registerFailures > 0) {
            --registerFailures;
            throw std::runtime_error("registration refused");
        }
        registeredIds << appId;
        co_return true;
    }
    QCoro::Task<bool> isWeChatInstalled() override { co_return installed; }
    QCoro::Task<bool> shareWebPage(app::WeChatWebPage page) override
    {
        shares << page;
        co_return shareAnswer;
    }
    QCoro::Task<std::optional<bool>> launchMiniProgram(QString userName, QString path, MiniProgramType type) override
    {
        launches << Launch{userName, path, type};
        co_return launchAnswer;
    }

    void respond(const app::WeChatResponse &response)
    {
        QMetaObject::invokeMethod(this, [this, response]() { Q_EMIT this->response(response); }, Qt::QueuedConnection);
    }
};

}  // namespace shelltest
