/*
 * Resolves the two ids separately, so one may come from the environment and the other from the ini
 * file. load() takes both sources as arguments, and current() supplies the real ones.
 */
#include "app/core/services/wechat/wechat_settings.h"

#include "app/core/config/app_settings.h"

#include <QSettings>

namespace app {

WeChatSettings WeChatSettings::load(const QString &iniPath, const QProcessEnvironment &environment)
{
    const QSettings file(iniPath, QSettings::IniFormat);
    auto pick = [&](const char *env, const char *key) {
        const QString fromEnv = environment.value(QLatin1String(env));
        // A variable set to empty text counts as unset. A key absent from the file yields an empty
        // string, and the slash in the key selects the ini group.
        return fromEnv.isEmpty() ? file.value(QLatin1String(key)).toString().trimmed() : fromEnv.trimmed();
    };
    WeChatSettings settings;
    settings.appId = pick("MIRELO_WECHAT_APP_ID", "wechat/app_id");
    settings.miniProgramId = pick("MIRELO_WECHAT_MINI_PROGRAM_ID", "wechat/mini_program_id");
    return settings;
}

WeChatSettings WeChatSettings::current()
{
    return load(AppSettings::settingsFilePath(), QProcessEnvironment::systemEnvironment());
}

}  // namespace app
