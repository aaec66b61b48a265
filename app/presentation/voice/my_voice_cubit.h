#pragma once
// The user's voice samples: the list, an upload, a deletion, and one sample at a time
// played through the shared voice-sample player.
#include "app/core/cubit/base_cubit.h"
#include "app/core/network/result.h"
#include "app/data/entity/voice_resource_entity.h"
#include "app/presentation/voice/personal_voice_data.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

namespace app {

class ResourceRepository;
class VoicePlayerService;

namespace voice {

struct MyVoiceState {
    bool isLoading = false;
    bool isRefreshing = false;
    std::optional<QString> error{};
    std::optional<QList<PersonalVoiceData>> voices{};
    std::optional<int> currentIndex{};
    std::optional<double> currentPlaybackPosition{};  // seconds
    bool isPlaying = false;

    bool hasData() const { return voices && !voices->isEmpty(); }
    static MyVoiceState loading() { return {.isLoading = true}; }
    static MyVoiceState refreshingWithData(const MyVoiceState &s)
    {
        return {.isRefreshing = true, .voices = s.voices, .currentIndex = s.currentIndex,
                .currentPlaybackPosition = s.currentPlaybackPosition, .isPlaying = s.isPlaying};
    }
    static MyVoiceState success(QList<PersonalVoiceData> voices, std::optional<int> currentIndex,
                                std::optional<double> position = std::nullopt, bool isPlaying = false)
    {
        return {.voices = std::move(voices), .currentIndex = currentIndex, .currentPlaybackPosition = position, .isPlaying = isPlaying};
    }
    static MyVoiceState failed(QString message) { return {.error = std::move(message)}; }
    // The list as it stands with both flags down.
    static MyVoiceState keptList(const MyVoiceState &s)
    {
        return {.voices = s.voices.value_or(QList<PersonalVoiceData>{}), .currentIndex = s.currentIndex,
                .currentPlaybackPosition = s.currentPlaybackPosition, .isPlaying = s.isPlaying};
    }
    bool operator==(const MyVoiceState &) const = default;
};

class MyVoiceCubit : public BaseCubit<MyVoiceState> {
    Q_OBJECT
public:
    // The player is shared and not owned.
    MyVoiceCubit(std::shared_ptr<ResourceRepository> repository, std::shared_ptr<VoicePlayerService> player,
                 QObject *parent = nullptr);

    QCoro::Task<> loadVoiceList(bool forceLoading = false);
    QCoro::Task<> refresh() { return loadVoiceList(false); }
    // (true, none) once the list was reloaded; else (false, the message to show).
    QCoro::Task<std::pair<bool, std::optional<QString>>> uploadVoice(QString file);
    QCoro::Task<> toggleVoicePlayback(int index);
    QCoro::Task<bool> deleteVoice(int index);
    void updatePlaybackPosition(double seconds);
    void close() override;

    const std::shared_ptr<VoicePlayerService> &player() const { return m_player; }

private:
    void onPlayingChanged(bool playing);

    std::shared_ptr<ResourceRepository> m_repository;
    std::shared_ptr<VoicePlayerService> m_player;
    QMetaObject::Connection m_playingSubscription;
    QMetaObject::Connection m_positionSubscription;
};

// The loaded list as records; throws BusinessException with the text of a failed answer
// (a non-zero code included) and json::JsonTypeError for a record of the wrong kind.
QList<PersonalVoiceData> voicesOf(const Result<PersonalVoiceListResponse> &result);

// A new holder from the locator (its own repository and the shared player without one).
MyVoiceCubit *makeMyVoiceCubit();

}  // namespace voice
}  // namespace app
