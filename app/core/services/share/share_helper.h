#pragma once
// Sharing an avatar: its public link (the share base, a pinyin slug of its name, "/",
// its code), through the share sheet, to the clipboard, or into the messaging app as a
// web-page card with a thumbnail of at most 32768 bytes.

#include "app/core/services/wechat/we_chat_sdk.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class ShareHelper {
public:
    static constexpr qsizetype kThumbnailLimit = 32768;

    static QString generateShareUrl(const QString &avatarName, const QString &avatarCode);
    // Pinyin without tones, syllables joined; then only ASCII letters and digits, lower case.
    static QString slug(const QString &avatarName);

    // Errors (std::exception) reach the caller.
    static QCoro::Task<> systemShare(QString avatarName, QString avatarCode, std::optional<QRect> shareOrigin = {});
    static void copyLink(const QString &avatarName, const QString &avatarCode);
    // True only when the share was sent; never fails.
    static QCoro::Task<bool> shareToWeChat(std::optional<QString> avatarCode, std::optional<QString> imageUrl,
                                           std::optional<QString> description, std::optional<QString> avatarName,
                                           WeChatScene scene);

    // The encoded image brought under the limit: as it is, else a 200 x 200 PNG, else a
    // 100 x 100 PNG. nullopt when even that is too big. Bytes that do not decode come
    // back unchanged.
    static std::optional<QByteArray> fitThumbnail(const QByteArray &image);

    // The default thumbnail (the app icon), fitted and kept after its first load; empty
    // when it cannot be had. `loader` replaces how the icon is read (tests), and
    // forgets what was kept.
    static QCoro::Task<QByteArray> defaultThumbnail();
    static void setDefaultThumbnailLoader(std::function<QByteArray()> loader);

    static QString defaultThumbnailPath();  // ":/assets/images/launch_icon.png"
};

}  // namespace app
