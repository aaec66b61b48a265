#pragma once
// Records of the user's knowledge library: the stored chunks of an uploaded file, content
// sources, an avatar's resource files, chat attachments, their pages, and key memories.
//
// "Number" members take any JSON number and drop its fraction; readers give no value for
// an absent or null key and throw json::JsonTypeError for another kind; writers write
// every key, null for an unset field.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

#include "app/core/network/json_read.h"

namespace app {

// One stored chunk of an uploaded file; callers use url and name.
struct MemoryFileUploadRespVO {
    std::optional<QString> createTime{};  // any JSON value as its text
    std::optional<QString> updateTime{};  // any JSON value as its text
    std::optional<QString> creator{};  // any JSON value as its text
    std::optional<QString> updater{};  // any JSON value as its text
    QJsonValue deleted{};  // as received; null when absent
    std::optional<qint64> id{};
    std::optional<qint64> parentId{};
    std::optional<qint64> userId{};
    QJsonValue subType{};  // as received; null when absent
    QJsonValue documentId{};  // as received; null when absent
    QJsonValue chunkId{};  // as received; null when absent
    QJsonValue chunkIds{};  // as received; null when absent
    QJsonValue content{};  // as received; null when absent
    QJsonValue subContent{};  // as received; null when absent
    std::optional<QString> name{};  // any JSON value as its text
    std::optional<QString> url{};  // any JSON value as its text
    std::optional<qint64> type{};
    std::optional<qint64> status{};
    std::optional<QString> attachmentId{};  // any JSON value as its text
    QJsonValue description{};  // as received; null when absent
    std::optional<qint64> size{};
    QJsonValue wordCount{};  // as received; null when absent
    QJsonValue duration{};  // as received; null when absent

    static MemoryFileUploadRespVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const MemoryFileUploadRespVO &) const = default;
};

// One content source in a folder: a note, a link, a file or a voice note.
struct ContentSourceRespVO {
    std::optional<qint64> id{};
    std::optional<QStringList> avatarCodes{};
    std::optional<qint64> parentId{};
    std::optional<qint64> userId{};
    std::optional<QString> name{};
    std::optional<qint64> type{};
    std::optional<QString> typeName{};
    std::optional<QString> dataSourceType{};
    std::optional<QString> dataSourceTypeName{};
    std::optional<QString> url{};
    std::optional<QString> subContent{};
    std::optional<QString> subType{};
    std::optional<QString> content{};
    std::optional<qint64> status{};
    std::optional<QString> statusName{};
    std::optional<qint64> size{};
    std::optional<QString> sizeFormatted{};
    std::optional<qint64> wordCount{};
    std::optional<QString> creator{};
    std::optional<QString> createTime{};  // any JSON value as its text
    std::optional<QString> updater{};
    std::optional<QString> updateTime{};  // any JSON value as its text
    std::optional<QString> uploadedDate{};
    std::optional<QString> description{};

    static ContentSourceRespVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const ContentSourceRespVO &) const = default;
};

// One resource file of an avatar.
struct ResourceFileRespVO {
    std::optional<qint64> id{};
    std::optional<qint64> parentId{};
    std::optional<qint64> userId{};
    std::optional<QString> ownerAvatarCode{};
    std::optional<QString> name{};
    std::optional<qint64> type{};
    std::optional<QString> typeName{};
    std::optional<QString> dataSourceType{};
    std::optional<QString> url{};
    std::optional<qint64> size{};
    std::optional<QString> sizeFormatted{};
    std::optional<qint64> status{};
    std::optional<QString> statusName{};
    std::optional<QString> createTime{};  // any JSON value as its text
    std::optional<QString> updateTime{};  // any JSON value as its text

    static ResourceFileRespVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const ResourceFileRespVO &) const = default;
};

// One file attached in a chat session.
struct ChatSessionFileRespVO {
    std::optional<QString> id{};  // any JSON value as its text
    std::optional<QString> sessionId{};  // any JSON value as its text
    std::optional<QString> sessionTitle{};  // any JSON value as its text
    std::optional<QString> fileUrl{};  // any JSON value as its text
    std::optional<QString> fileKey{};  // any JSON value as its text
    std::optional<QString> fileSuffix{};  // any JSON value as its text
    std::optional<qint64> userId{};
    std::optional<QString> fileName{};  // any JSON value as its text
    std::optional<qint64> fileSize{};
    std::optional<QString> fileSizeFormatted{};  // any JSON value as its text
    std::optional<QString> processingStatus{};  // any JSON value as its text
    std::optional<QString> createTime{};  // any JSON value as its text

    static ChatSessionFileRespVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const ChatSessionFileRespVO &) const = default;
};

// A page whose numbers may come with a fraction; an absent "records" stays no list.
template <typename T>
struct NumberPage {
    std::optional<qint64> current{};
    std::optional<qint64> total{};
    std::optional<QList<T>> records{};
    std::optional<qint64> pages{};

    static NumberPage fromJson(const QJsonObject &json);
    bool operator==(const NumberPage &) const = default;
};

using IPageResourceFileRespVO = NumberPage<ResourceFileRespVO>;
using IPageChatSessionFileRespVO = NumberPage<ChatSessionFileRespVO>;

// The body of the key-memory request: {"user_id": ...} when set, else {}.
struct MemoryProductGetAllRequest {
    std::optional<QString> userId{};
    QJsonObject toJson() const;
};

// One key memory, the object as received.
class MemoryItem {
public:
    MemoryItem() = default;
    explicit MemoryItem(QJsonObject object) : m_object(std::move(object)) {}

    // The value under `key` as T (QString, qint64, double, bool, QJsonObject or QJsonArray):
    // no value when absent or null; json::JsonTypeError when of another kind.
    template <typename T>
    std::optional<T> getValue(QStringView key) const
    {
        if constexpr (std::is_same_v<T, QString>) return json::optString(m_object, key);
        else if constexpr (std::is_same_v<T, qint64>) return json::optInt(m_object, key);
        else if constexpr (std::is_same_v<T, double>) return json::optDouble(m_object, key);
        else if constexpr (std::is_same_v<T, bool>) return json::optBool(m_object, key);
        else if constexpr (std::is_same_v<T, QJsonObject>) return json::optObject(m_object, key);
        else return json::optArray(m_object, key);
    }
    const QJsonObject &toJson() const { return m_object; }
    bool operator==(const MemoryItem &) const = default;

private:
    QJsonObject m_object;
};

struct MemoryProductGetAllResponse {
    std::optional<QList<MemoryItem>> memories{};
    std::optional<qint64> code{};
    std::optional<QString> message{};  // any JSON value as its text

    static MemoryProductGetAllResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const MemoryProductGetAllResponse &) const = default;
};

}  // namespace app
