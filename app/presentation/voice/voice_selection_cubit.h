#pragma once
// The avatar editor's voice picker: the user's samples, one previewed at a time through
// the shared voice-sample player. Closing stops the preview.
#include "app/core/cubit/base_cubit.h"
#include "app/presentation/voice/personal_voice_data.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

class ResourceRepository;
class VoicePlayerService;
struct AvatarBoundVoiceVO;

namespace voice {

struct VoiceSelectionState {
    bool isLoading = false;
    bool isInitialLoading = false;
    bool isRefreshing = false;
    std::optional<QString> errorMessage{};
    std::optional<QList<PersonalVoiceData>> voiceList{};
    std::optional<int> currentPlayingIndex{};
    std::optional<double> currentPlaybackPosition{};
    bool isPlaying = false;

    bool hasData() const { return voiceList && !voiceList->isEmpty(); }
    static VoiceSelectionState loading() { return {.isLoading = true, .isInitialLoading = true}; }
    static VoiceSelectionState refreshingWithData(const VoiceSelectionState &s)
    {
        return {.isLoading = true, .isRefreshing = true, .voiceList = s.voiceList, .currentPlayingIndex = s.currentPlayingIndex,
                .currentPlaybackPosition = s.currentPlaybackPosition, .isPlaying = s.isPlaying};
    }
    static VoiceSelectionState success(std::optional<QList<PersonalVoiceData>> list, std::optional<int> index,
                                       std::optional<double> position = std::nullopt, bool isPlaying = false)
    {
        return {.voiceList = std::move(list), .currentPlayingIndex = index, .currentPlaybackPosition = position, .isPlaying = isPlaying};
    }
    static VoiceSelectionState error(QString message, std::optional<QList<PersonalVoiceData>> list = std::nullopt)
    {
        return {.errorMessage = std::move(message), .voiceList = std::move(list)};
    }
    bool operator==(const VoiceSelectionState &) const = default;
};

class VoiceSelectionCubit : public BaseCubit<VoiceSelectionState> {
    Q_OBJECT
public:
    VoiceSelectionCubit(std::shared_ptr<ResourceRepository> repository, std::shared_ptr<VoicePlayerService> player,
                        QObject *parent = nullptr);

    QCoro::Task<> loadVoiceList(bool showLoading = false);
    QCoro::Task<> refresh() { return loadVoiceList(false); }
    QCoro::Task<> toggleVoicePlayback(int index);
    void updatePlaybackPosition(double seconds);
    QCoro::Task<> stopPlayback();
    // Cancels the player subscriptions, stops the preview, then closes.
    void close() override;

private:
    std::shared_ptr<ResourceRepository> m_repository;
    std::shared_ptr<VoicePlayerService> m_player;
    QMetaObject::Connection m_playingSubscription;
    QMetaObject::Connection m_positionSubscription;
};

// The sample as the picker shows a bound voice, and the bound voice a choice returns.
PersonalVoiceData voiceOfBound(const AvatarBoundVoiceVO &bound);
AvatarBoundVoiceVO boundOfVoice(const PersonalVoiceData &voice);

// A new holder from the locator.
VoiceSelectionCubit *makeVoiceSelectionCubit();

}  // namespace voice
}  // namespace app
