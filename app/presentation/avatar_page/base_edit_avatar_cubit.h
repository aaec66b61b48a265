#pragma once
// The base avatar editor's state: greeting, gender, categories, description, permission,
// one-line introduction and voice of one of the user's avatars. Edits go into a second
// copy of the loaded update request; a save sends only what differs from the loaded one.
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

// Its own namespace: the full avatar editor has classes of the same names.
namespace base_editor {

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
    QString purpose{};
    QString styleDescription{};
    QString greeting{};
    RolePermission permission = RolePermission::private_;
    bool hasChanges = false;
    bool isDataInitialized = false;
    std::optional<UserAvatarUpdateV2Request> originalRequest{};
    std::optional<UserAvatarUpdateV2Request> currentRequest{};
    bool isSaved = false;
    QString selectedVoiceId{};
    QList<PersonalVoiceConfigDO> availableVoices{};
    QString briefIntroduction{};

    bool isValid() const;
    // The known category values of `domain` in their order, duplicates kept.
    static QStringList parseDomainSelection(const std::optional<QString> &domain, const QList<CodeTableRespVO> &categories);
    bool operator==(const EditAvatarState &) const = default;
};

class EditAvatarCubit : public BaseCubit<EditAvatarState> {
    Q_OBJECT
public:
    static std::unique_ptr<EditAvatarCubit> initial(std::shared_ptr<PersonalityUserAvatarRepository> avatars,
                                                    std::shared_ptr<CodeTableRepository> codeTables,
                                                    std::shared_ptr<ResourceRepository> resources,
                                                    std::shared_ptr<MemoryRepository> memory);
    EditAvatarCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars, std::shared_ptr<CodeTableRepository> codeTables,
                    std::shared_ptr<ResourceRepository> resources, std::shared_ptr<MemoryRepository> memory);

    const std::optional<QString> &currentAvatarCode() const { return m_currentAvatarCode; }

    QCoro::Task<> loadInitialData(std::optional<QString> avatarCode);
    QCoro::Task<> loadAvailableVoices();
    void updateGreeting(const QString &text);
    void updateGender(const QString &gender);
    void toggleDomain(const QString &value);
    void updateDescription(const QString &text);
    void updateBriefIntroduction(const QString &text);
    void selectVoice(const QString &voiceId);
    void updatePermission(RolePermission permission);
    QCoro::Task<> saveAvatar();
    void clearSaveStatus();
    void close() override;

private:
    template <typename Edit>
    void applyEdit(EditAvatarState next, Edit edit);
    UserAvatarUpdateV2Request buildUpdateRequest() const;

    std::shared_ptr<PersonalityUserAvatarRepository> m_avatars;
    std::shared_ptr<CodeTableRepository> m_codeTables;
    std::shared_ptr<ResourceRepository> m_resources;
    // The save goes through a repository of its own that the holder's close does not
    // cancel: a save already sent finishes in the background.
    std::shared_ptr<PersonalityUserAvatarRepository> m_saver;
    std::optional<QString> m_currentAvatarCode;
};

}  // namespace base_editor
}  // namespace app
