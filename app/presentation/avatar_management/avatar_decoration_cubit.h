#pragma once
// An avatar's decoration being edited: the detail text, four time-mark slots, up to
// three suggested questions, the poster, and the chat background sent back as loaded.
// Uploads only store files and give their addresses; nothing reaches the avatar before
// `save`. Saving is offered only after a load succeeded: a save after a failed load
// would replace the stored decoration with blanks.
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/platform_avatar_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PlatformAvatarRepository;

struct AvatarDecorationState {
    static constexpr int kSlots = 4;
    static constexpr int kMaxQuestions = 3;
    static inline const QString kDefaultChatBackgroundColor = QStringLiteral("#fbfbfa");

    bool isLoading = true;
    bool isSaving = false;
    std::optional<AvatarDO> avatar{};
    std::optional<QString> error{};
    std::optional<QString> successMessage{};
    QString detail{};
    QStringList timeMarkImages{QString(), QString(), QString(), QString()};
    QString posterImage{};
    QStringList suggestQuestions{QString()};
    QString chatBackgroundImage{};
    QString chatBackgroundColor = kDefaultChatBackgroundColor;
    std::optional<int> uploadingGalleryIndex{};  // the last slot whose upload started
    bool isUploadingPoster = false;
    QList<int> uploadingSlots{};  // every slot whose upload runs

    struct Changes {
        std::optional<bool> isLoading{};
        std::optional<bool> isSaving{};
        std::optional<AvatarDO> avatar{};
        std::optional<std::optional<QString>> error{};
        std::optional<std::optional<QString>> successMessage{};
        std::optional<QString> detail{};
        std::optional<QStringList> timeMarkImages{};
        std::optional<QString> posterImage{};
        std::optional<QStringList> suggestQuestions{};
        std::optional<QString> chatBackgroundImage{};
        std::optional<QString> chatBackgroundColor{};
        std::optional<std::optional<int>> uploadingGalleryIndex{};
        std::optional<bool> isUploadingPoster{};
        std::optional<QList<int>> uploadingSlots{};
    };
    AvatarDecorationState copyWith(Changes changes) const;

    bool canSave() const { return avatar.has_value() && !isLoading; }
    bool isSlotUploading(int slot) const { return uploadingSlots.contains(slot); }
    // The first empty slot, 0 when every slot is filled.
    int firstEmptySlot() const;
    int filledSlots() const;

    // Compared by identity: every emitted state counts as new.
    bool operator==(const AvatarDecorationState &) const { return false; }
};

class AvatarDecorationCubit : public BaseCubit<AvatarDecorationState> {
    Q_OBJECT
public:
    AvatarDecorationCubit(std::shared_ptr<PlatformAvatarRepository> repository, QString avatarCode,
                          QObject *parent = nullptr);

    const QString &avatarCode() const { return m_avatarCode; }

    QCoro::Task<> loadData();
    void updateDetail(const QString &detail);
    // While fewer than three entries (empty ones counted) and not empty.
    void addQuestion(const QString &text);
    void removeQuestion(int index);
    QCoro::Task<> uploadPoster();
    void removePoster();
    // A slot whose upload runs takes no second one.
    QCoro::Task<> uploadGalleryItem(int slot);
    void removeGalleryItem(int slot);
    void clearMessages();
    // Ignored while a save runs or before a load succeeded.
    QCoro::Task<> save();

    // The request a save sends for the present state.
    UpdateAvatarDiyRequest saveRequest() const;

private:
    void change(AvatarDecorationState::Changes changes) { emit(state().copyWith(std::move(changes))); }

    std::shared_ptr<PlatformAvatarRepository> m_repository;
    QString m_avatarCode;
};

// Whether an address names a video (by its ending, case ignored).
bool isVideoAddress(const QString &address);

}  // namespace app
