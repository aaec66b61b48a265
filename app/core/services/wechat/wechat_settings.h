#pragma once
// The ids that name the app to the messaging SDK: the app id it registers with and the
// account id of the service's mini program. Read from "settings.ini" in the app's config
// folder ([wechat] app_id, mini_program_id), overridden by MIRELO_WECHAT_APP_ID and
// MIRELO_WECHAT_MINI_PROGRAM_ID. Empty until supplied.

#include <QProcessEnvironment>
#include <QString>

namespace app {

struct WeChatSettings {
    QString appId;
    QString miniProgramId;

    static WeChatSettings current();
    static WeChatSettings load(const QString &iniPath, const QProcessEnvironment &environment);
};

}  // namespace app
