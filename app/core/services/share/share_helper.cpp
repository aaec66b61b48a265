/*
 * Builds an avatar's public link and hands it to the share sheet, the clipboard or WeChat. All
 * three routes go through generateShareUrl, which relies on slug to reduce the name to ASCII. The
 * WeChat route also needs a thumbnail: thumbnailFor tries the given image address first and falls
 * back to the default icon, and fitThumbnail scales what is over the limit. The default icon is
 * kept in one static state shared by defaultThumbnail and setDefaultThumbnailLoader. Errors leave
 * systemShare and copyLink as exceptions, while shareToWeChat logs a std::exception and returns
 * false.
 */
#include "app/core/services/share/share_helper.h"
#include "app/core/utils/trace_log.h"

#include "app/core/config/app_settings.h"
#include "app/core/services/download/plain_http.h"
#include "app/core/services/download/share_sheet.h"
#include "app/core/services/wechat/wx_service.h"

#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorothread.h>

#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace app {

namespace {

// Applied separately to connecting and to receiving, so a slow download can take longer than 30 s
// in all.
constexpr std::chrono::milliseconds kThumbnailTimeout{30000};

struct DefaultThumbnail {
    std::optional<QByteArray> kept;
    std::function<QByteArray()> loader;
};

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals. The reference stays valid for the rest of the run, even across a co_await.
DefaultThumbnail &defaultState()
{
    static DefaultThumbnail state;
    return state;
}

// A missing or unreadable resource becomes an exception, which defaultThumbnail catches and logs.
QByteArray readAsset()
{
    QFile file(ShareHelper::defaultThumbnailPath());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

// Traditional characters to simplified, Han to pinyin, tone marks off; only Han runs
// are touched, everything else stays for the cleaning that follows.
icu::Transliterator *pinyin()
{
    // The lambda runs once. A failure is kept too: later calls get nullptr without trying again,
    // and slug then works on the name as it was given.
    static icu::Transliterator *transliterator = []() -> icu::Transliterator * {
        UErrorCode status = U_ZERO_ERROR;
        icu::Transliterator *created = icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Traditional-Simplified; Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status);
        if (U_FAILURE(status) || !created) {
            qWarning().noquote() << "[ShareHelper] pinyin transliterator unavailable:" << u_errorName(status);
            return nullptr;
        }
        UErrorCode setStatus = U_ZERO_ERROR;
        auto *han = new icu::UnicodeSet(icu::UnicodeString::fromUTF8("[:Han:]"), setStatus);
        // adoptFilter takes ownership of the set, so it is deleted here only when it was not
        // handed over.
        if (U_SUCCESS(setStatus))
            created->adoptFilter(han);
        else
            delete han;
        return created;
    }();
    return transliterator;
}

QString cardTitle(const QString &name)
{
    return name + QStringLiteral(" | Mirelo");
}

QString fallbackName()
{
    return QStringLiteral("dive");
}

QString fallbackDescription()
{
    return QStringLiteral("点击与我互动");
}

void print(const QString &line)
{
    qCInfo(app::lcTrace).noquote() << line;
}

QString sizeLine(qsizetype size)
{
    return QStringLiteral("缩略图大小: ") + QString::number(size) + QStringLiteral(" bytes");
}

QString resultLine(bool sent)
{
    return QStringLiteral("分享结果: ") + (sent ? QStringLiteral("true") : QStringLiteral("false"));
}

std::string emptyImage()
{
    return "empty image";
}

QString notInstalledLine()
{
    return QStringLiteral("微信未安装");
}

QString thumbnailFetchFailedLine(const QString &error)
{
    return QStringLiteral("下载缩略图失败: ") + error;
}

QString compressFailedLine(const QString &error)
{
    return QStringLiteral("压缩图片失败: ") + error;
}

QString defaultFailedLine(const QString &error)
{
    return QStringLiteral("加载默认缩略图失败: ") + error;
}

QString shareFailedLine(const QString &error)
{
    return QStringLiteral("分享异常: ") + error;
}

// Decodes the image and encodes it again as a side x side PNG. The aspect ratio is ignored, so a
// 400 x 200 picture is squeezed to a square. nullopt means that decoding or encoding failed.
std::optional<QByteArray> scaledPng(const QByteArray &image, int side)
{
    QImage decoded;
    if (!decoded.loadFromData(image))
        return std::nullopt;
    const QImage scaled = decoded.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

// Image work runs off the UI thread.
QCoro::Task<std::optional<QByteArray>> fitOffThread(QByteArray image)
{
    // Held jointly by the worker's lambda and this coroutine, so the worker's write has a valid
    // target whichever of them ends first.
    auto result = std::make_shared<std::optional<QByteArray>>();
    QThread *worker = QThread::create([image, result]() { *result = ShareHelper::fitThumbnail(image); });
    worker->start();
    // The result is read only after the thread has finished, which is why it needs no lock.
    co_await qCoro(worker).waitForFinished();
    worker->deleteLater();
    co_return *result;
}

// A failed request, an empty body or a picture that cannot be brought under the limit all end at
// the default thumbnail; only the failed request is logged here. The result may be empty when the
// default cannot be loaded either.
QCoro::Task<QByteArray> thumbnailFor(std::optional<QString> imageUrl)
{
    if (imageUrl && !imageUrl->isEmpty()) {
        PlainOptions options;
        options.connectTimeout = kThumbnailTimeout;
        options.receiveTimeout = kThumbnailTimeout;
        const QUrl address(*imageUrl);
        const PlainAnswer answer = co_await PlainHttp::get(address, options);
        if (!answer.ok()) {
            print(thumbnailFetchFailedLine(answer.message()));
        } else if (!answer.body.isEmpty()) {
            const std::optional<QByteArray> fitted = co_await fitOffThread(answer.body);
            if (fitted) {
                const QByteArray thumbnail = *fitted;
                co_return thumbnail;
            }
        }
    }
    const QByteArray fallback = co_await ShareHelper::defaultThumbnail();
    co_return fallback;
}

}  // namespace

QString ShareHelper::defaultThumbnailPath()
{
    return QStringLiteral(":/assets/images/launch_icon.png");
}

// Transliterates first, then filters, because the filter drops whatever is not an ASCII letter or
// digit, including the spaces between syllables: "小明 A-7" becomes "xiao ming A-7" and then
// "xiaominga7". A name with no usable character gives an empty slug.
QString ShareHelper::slug(const QString &avatarName)
{
    QString converted = avatarName;
    if (icu::Transliterator *transliterator = pinyin()) {
        icu::UnicodeString text(reinterpret_cast<const UChar *>(avatarName.utf16()), int32_t(avatarName.size()));
        transliterator->transliterate(text);
        converted = QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    }
    QString out;
    for (const QChar c : converted) {
        const char16_t u = c.unicode();
        // Upper case moves to lower by the fixed ASCII distance of 32, so 'B' (66) becomes 'b'
        // (98) whatever the locale.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out += QChar(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    }
    return out;
}

QString ShareHelper::generateShareUrl(const QString &avatarName, const QString &avatarCode)
{
    // The separators are added here, so webHost is expected without a trailing slash. The code is
    // appended as it is, without encoding.
    return AppSettings::current().webHost + QLatin1Char('/') + slug(avatarName) + QLatin1Char('/') + avatarCode;
}

QCoro::Task<> ShareHelper::systemShare(QString avatarName, QString avatarCode, std::optional<QRect> shareOrigin)
{
    const QString link = generateShareUrl(avatarName, avatarCode);
    const QString subject = cardTitle(avatarName);
    const QRect origin = shareOrigin.value_or(QRect());
    // The local shared_ptr keeps the sheet alive while the coroutine is suspended in shareText.
    const std::shared_ptr<ShareSheet> sheet = ShareSheet::current();
    co_await sheet->shareText(link, subject, origin);
}

void ShareHelper::copyLink(const QString &avatarName, const QString &avatarCode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::runtime_error("no clipboard");
    clipboard->setText(generateShareUrl(avatarName, avatarCode));
}

std::optional<QByteArray> ShareHelper::fitThumbnail(const QByteArray &image)
{
    // The limit is inclusive: an image of exactly 32768 bytes passes untouched and is never
    // decoded.
    if (image.size() <= kThumbnailLimit)
        return image;
    const std::optional<QByteArray> large = scaledPng(image, 200);
    if (!large) {
        print(compressFailedLine(QStringLiteral("image cannot be decoded")));
        return image;
    }
    if (large->size() <= kThumbnailLimit)
        return large;
    // The last attempt: a picture whose 100 x 100 PNG is still too big (noise) never fits.
    const std::optional<QByteArray> small = scaledPng(image, 100);
    if (small && small->size() <= kThumbnailLimit)
        return small;
    return std::nullopt;
}

void ShareHelper::setDefaultThumbnailLoader(std::function<QByteArray()> loader)
{
    // The kept image is dropped together with the old loader; otherwise defaultThumbnail would go
    // on returning the icon read by the previous one.
    defaultState().loader = std::move(loader);
    defaultState().kept.reset();
}

QCoro::Task<QByteArray> ShareHelper::defaultThumbnail()
{
    DefaultThumbnail &state = defaultState();
    if (state.kept) {
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        const QByteArray kept = *state.kept;
        co_return kept;
    }
    QByteArray loaded;
    try {
        loaded = state.loader ? state.loader() : readAsset();
        if (loaded.isEmpty())
            throw std::runtime_error(emptyImage());
    } catch (const std::exception &error) {
        print(defaultFailedLine(QString::fromUtf8(error.what())));
        // Failures are not kept, so the next call tries to load the icon again.
        co_return QByteArray();
    }
    std::optional<QByteArray> fitted = loaded;
    // A worker thread is started only when there is scaling to do; a small icon is used without
    // suspending.
    if (loaded.size() > kThumbnailLimit)
        fitted = co_await fitOffThread(loaded);
    if (!fitted) {
        print(defaultFailedLine(sizeLine(loaded.size())));
        co_return QByteArray();
    }
    defaultState().kept = *fitted;
    co_return *fitted;
}

QCoro::Task<bool> ShareHelper::shareToWeChat(std::optional<QString> avatarCode, std::optional<QString> imageUrl,
                                             std::optional<QString> description, std::optional<QString> avatarName,
                                             WeChatScene scene)
{
    try {
        WXService *service = WXService::instance();
        // Asked first, so that no thumbnail is downloaded when the app is not there to receive it.
        if (!co_await service->isWeChatInstalled()) {
            print(notInstalledLine());
            co_return false;
        }
        // The defaults replace only absent values; a name or description that is present but empty
        // stays empty. Without a code the link ends in "/".
        const QString name = avatarName.value_or(fallbackName());
        const QString code = avatarCode.value_or(QString());
        const QString text = description.value_or(fallbackDescription());
        const QString link = generateShareUrl(name, code);
        const QByteArray thumbnail = co_await thumbnailFor(imageUrl);
        print(sizeLine(thumbnail.size()));
        // Every argument named first: g++ 12 mishandles temporaries in a co_await operand.
        std::optional<QByteArray> thumbData;
        // An empty thumbnail is passed on as absent, so the card is still shared when no image
        // could be had.
        if (!thumbnail.isEmpty())
            thumbData = thumbnail;
        const QString title = cardTitle(name);
        const bool sent = co_await service->shareWebPage(text, scene, thumbData, title, link);
        print(resultLine(sent));
        co_return sent;
    } catch (const std::exception &error) {
        print(shareFailedLine(QString::fromUtf8(error.what())));
    }
    co_return false;
}

}  // namespace app
