#pragma once
// The full avatar editor's state: every field of one of the user's own avatars, its
// documents, voice and permission. Edits go into a second copy of the loaded update
// request; a save sends only what differs from the loaded (or last saved) one.
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/code_table_entity.h"
#include "app/data/entity/user_avatar_entity.h"
#include "app/data/entity/voice_resource_entity.h"
#include "app/presentation/avatar_page/role_permission.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class CodeTableRepository;
class MemoryRepository;
class PersonalityUserAvatarRepository;
class ResourceRepository;

// Apart from the base editor's classes of the same names (`base_editor`).
namespace edit_avatar {

struct EditAvatarState {
    bool isLoading = false;
    std::optional<QString> error{};
    std::optional<UserAvatarDetailResponse> avatar{};
    QString name{};
    QString description{};
    QString avatarUrl{};
    QString gender{};
    QStringList domains{};
    QList<CodeTableRespVO> availableDomains{};
    QString title{};
    QString purpose{};
    QString styleDescription{};
    QString greeting{};
    int responseLength = 1000;
    RolePermission permission = RolePermission::private_;
    QList<McpResourceDO> selectedMcpTools{};
    QStringList boundDocumentIds{};
    std::optional<AvatarBoundVoiceVO> boundVoice{};
    bool hasChanges = false;
    bool isDataInitialized = false;
    std::optional<UserAvatarUpdateV2Request> originalRequest{};
    std::optional<UserAvatarUpdateV2Request> currentRequest{};
    bool isSaved = false;

    bool isValid() const;
    // A comma list keeps every trimmed part (empty ones and unknown ones too); a single
    // value only when the table offers it.
    static QStringList parseDomainSelection(const std::optional<QString> &domain, const QList<CodeTableRespVO> &categories);
    bool operator==(const EditAvatarState &) const = default;
};

// The key of the reply length in the response settings.
QString responseLengthKey();

class EditAvatarCubit : public BaseCubit<EditAvatarState> {
    Q_OBJECT
public:
    EditAvatarCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars, std::shared_ptr<CodeTableRepository> codeTables,
                    std::shared_ptr<ResourceRepository> resources, std::shared_ptr<MemoryRepository> memory,
                    QObject *parent = nullptr);

    const std::optional<QString> &currentAvatarCode() const { return m_currentAvatarCode; }

    QCoro::Task<> loadInitialData(QString avatarCode);
    void updateName(const QString &text);
    void updateDescription(const QString &text);
    void updateGender(const QString &value);
    void toggleDomain(const QString &value);
    void updateTitle(const QString &text);
    void updatePurpose(const QString &text);
    void updateStyleDescription(const QString &text);
    void updateGreeting(const QString &text);
    void updateResponseLength(int length);
    void updateBoundDocumentIds(const QStringList &ids);
    void updateBoundVoice(const AvatarBoundVoiceVO &voice);
    void updatePermission(RolePermission permission);
    void syncUploadedAvatarUrl(const QString &url);
    void checkChange();
    QCoro::Task<> saveAvatar();
    void clearSaveStatus();
    // Tells the bus that the avatar may have changed (once a load was started), then closes.
    void close() override;

private:
    template <typename Edit>
    void applyEdit(EditAvatarState next, Edit edit);
    UserAvatarUpdateV2Request buildUpdateRequest() const;

    std::shared_ptr<PersonalityUserAvatarRepository> m_avatars;
    std::shared_ptr<CodeTableRepository> m_codeTables;
    std::shared_ptr<ResourceRepository> m_resources;
    std::shared_ptr<MemoryRepository> m_memory;
    // A save already sent finishes when the editor closes: it goes through a repository
    // of its own that the holder's close does not cancel.
    std::shared_ptr<PersonalityUserAvatarRepository> m_saver;
    std::optional<QString> m_currentAvatarCode;
    // Edits of the settings map and the document list since the load or the last save:
    // such a map or list is sent even with the loaded contents.
    int m_settingsEdits = 0;
    int m_settingsSaved = 0;
    int m_documentEdits = 0;
    int m_documentsSaved = 0;
};

// The avatar's MCP tools; registered for screens to come, used by none yet.
struct McpState {
    QList<McpResourceDO> mcpList{};
    bool isLoading = false;
    bool isRefreshing = false;
    std::optional<QString> error{};

    QString toString() const;
    bool operator==(const McpState &) const = default;
};

class McpCubit : public BaseCubit<McpState> {
    Q_OBJECT
public:
    explicit McpCubit(std::shared_ptr<ResourceRepository> repository, QObject *parent = nullptr);

private:
    std::shared_ptr<ResourceRepository> m_repository;
};

}  // namespace edit_avatar
}  // namespace app
