/*
 * Loads the personal samples and previews one of them through a player, publishing each step as a
 * new state. Playback is described by an index into the list and a playing flag: both set means
 * playing, an index alone means paused, no index means nothing to resume. The player's own signals
 * feed back into the same state, so a preview that ends by itself also updates the picker. The
 * coroutines keep local copies of what they need and check the lifetime guard before they publish
 * after a wait.
 */
#include "app/presentation/voice/voice_selection_cubit.h"

#include "app/core/network/app_exception.h"
#include "app/core/utils/trace_log.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/data/entity/voice_resource_entity.h"
#include "app/data/repositories/resource_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/voice/my_voice_cubit.h"

#include <QDebug>

namespace app::voice {

VoiceSelectionCubit::VoiceSelectionCubit(std::shared_ptr<ResourceRepository> repository, std::shared_ptr<VoicePlayerService> player,
                                         QObject *parent)
    : BaseCubit(withRepositories, {repository}, VoiceSelectionState{}, parent),
      m_repository(std::move(repository)),
      m_player(std::move(player))
{
    // Queued: the player reports a pause before the holder has published it.
    m_playingSubscription = connect(
        m_player.get(), &VoicePlayerService::playingChanged, this,
        [this](bool playing) {
            // Once toggleVoicePlayback() has published its own pause, isPlaying is false and this
            // returns, which keeps the index for a resume. Otherwise the player stopped by itself:
            // the index is dropped, and the next tap starts the sample from the beginning.
            if (playing || !state().isPlaying)
                return;
            qCDebug(lcTrace).noquote() << QStringLiteral("🔊 监听到播放器已停止，同步 UI 状态");
            emit(VoiceSelectionState::success(state().voiceList.value_or(QList<PersonalVoiceData>{}), std::nullopt));
        },
        Qt::QueuedConnection);
    m_positionSubscription = connect(
        m_player.get(), &VoicePlayerService::positionChanged, this,
        [this](std::chrono::milliseconds position) {
            const VoiceSelectionState &s = state();
            if (!s.isPlaying || !s.currentPlayingIndex || !s.voiceList || *s.currentPlayingIndex >= s.voiceList->size())
                return;
            updatePlaybackPosition(static_cast<double>(position.count()) / 1000.0);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> VoiceSelectionCubit::loadVoiceList(bool showLoading)
{
    auto alive = lifetime();
    // An empty list does not count as data, so even a quiet reload goes through loading() then.
    if (!showLoading && state().hasData())
        emit(VoiceSelectionState::refreshingWithData(state()));
    else
        emit(VoiceSelectionState::loading());
    // The local copy keeps the repository alive through the wait even if the holder goes away.
    const std::shared_ptr<ResourceRepository> repository = m_repository;
    const Result<PersonalVoiceListResponse> result = co_await repository->getPersonalVoiceList();
    // The guard comes first, because isClosed() may not be called on a holder that is gone.
    if (!alive || isClosed())
        co_return;
    try {
        // voicesOf() is inside the try so that a failure it throws becomes the error state too.
        emit(VoiceSelectionState::success(voicesOf(result), std::nullopt));
    } catch (...) {
        emit(VoiceSelectionState::error(QStringLiteral("加载声音列表失败: ") + errorText(std::current_exception())));
    }
}

// A tap on the current sample pauses or resumes it; a tap on another one plays that from 0. An
// index outside the list, or a sample without a playable address, leaves the state as it was.
QCoro::Task<> VoiceSelectionCubit::toggleVoicePlayback(int index)
{
    auto alive = lifetime();
    const VoiceSelectionState begun = state();
    if (!begun.voiceList || index < 0 || index >= begun.voiceList->size())
        co_return;
    const std::optional<QString> url = begun.voiceList->at(index).voiceUrl;
    if (!url || url->isEmpty()) {
        qCDebug(lcTrace).noquote() << QStringLiteral("❌ 音频URL无效");
        co_return;
    }
    const QString address = url->trimmed();
    if (!isPlayableUrl(address))
        co_return;
    const std::shared_ptr<VoicePlayerService> player = m_player;
    const bool isCurrent = begun.currentPlayingIndex == index;
    QString failure;
    try {
        if (isCurrent && begun.isPlaying) {
            co_await player->pause();
            // The position is read from the live state, not from `begun`, since it may have
            // advanced during the wait.
            if (alive)
                emit(VoiceSelectionState::success(begun.voiceList, index, state().currentPlaybackPosition, false));
        } else if (isCurrent) {
            co_await player->resume();
            if (alive)
                emit(VoiceSelectionState::success(begun.voiceList, index, state().currentPlaybackPosition, true));
        } else {
            co_await player->play(address);
            if (alive)
                emit(VoiceSelectionState::success(begun.voiceList, index, 0.0, true));
        }
        co_return;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!alive || isClosed())
        co_return;
    qCDebug(lcTrace).noquote() << QStringLiteral("❌ 播放操作失败: ") + failure;
    // The list goes along so that the cards stay on screen. The index does not, so the next tap
    // calls play() rather than resume().
    emit(VoiceSelectionState::error(playErrorMessage(failure), begun.voiceList));
}

// A report that arrives after a pause or stop is ignored; publishing it would set isPlaying back
// to true.
void VoiceSelectionCubit::updatePlaybackPosition(double seconds)
{
    const VoiceSelectionState &s = state();
    if (!s.isPlaying || !s.currentPlayingIndex || !s.voiceList || *s.currentPlayingIndex >= s.voiceList->size())
        return;
    emit(VoiceSelectionState::success(s.voiceList, s.currentPlayingIndex, seconds, true));
}

QCoro::Task<> VoiceSelectionCubit::stopPlayback()
{
    const VoiceSelectionState before = state();
    if (!before.voiceList)
        co_return;
    // Published before the wait, so the picker shows the stop at once.
    emit(VoiceSelectionState::success(before.voiceList, std::nullopt));
    // The player can be shared, so it is stopped just when this holder has a current sample,
    // playing or paused.
    if (!before.isPlaying && !before.currentPlayingIndex)
        co_return;
    const std::shared_ptr<VoicePlayerService> player = m_player;
    try {
        co_await player->stop();
        qCDebug(lcTrace).noquote() << QStringLiteral("⏹️ 停止播放");
    } catch (...) {
        qCDebug(lcTrace).noquote() << QStringLiteral("❌ 停止播放失败: ") + errorText(std::current_exception());
    }
}

void VoiceSelectionCubit::close()
{
    if (isClosed())
        return;
    // Cut first, so that the player's report of the stop below does not come back here.
    QObject::disconnect(m_playingSubscription);
    QObject::disconnect(m_positionSubscription);
    // Started here, it outlives the holder: it keeps the player, not the holder.
    stopPlayback();
    BaseCubit::close();
}

// Duration, creation time and file size stay empty, as nothing here fills them. boundOfVoice()
// copies the same six fields back.
PersonalVoiceData voiceOfBound(const AvatarBoundVoiceVO &bound)
{
    PersonalVoiceData d;
    d.voiceConfigId = bound.voiceConfigId;
    d.voiceId = bound.voiceId;
    d.voiceName = bound.voiceName;
    d.voiceType = bound.voiceType;
    d.description = bound.description;
    d.voiceUrl = bound.url;
    return d;
}

AvatarBoundVoiceVO boundOfVoice(const PersonalVoiceData &voice)
{
    AvatarBoundVoiceVO bound;
    bound.voiceConfigId = voice.voiceConfigId;
    bound.voiceId = voice.voiceId;
    bound.voiceName = voice.voiceName;
    bound.voiceType = voice.voiceType;
    bound.description = voice.description;
    bound.url = voice.voiceUrl;
    return bound;
}

// A holder registered with the locator wins. Otherwise the registered player is used, or a new one
// when there is none. The caller owns the returned pointer.
VoiceSelectionCubit *makeVoiceSelectionCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<VoiceSelectionCubit>())
        return locator.make<VoiceSelectionCubit>().release();
    std::shared_ptr<VoicePlayerService> player = locator.find<VoicePlayerService>();
    if (!player)
        player = std::make_shared<VoicePlayerService>();
    return new VoiceSelectionCubit(std::make_shared<ResourceRepositoryImpl>(), std::move(player));
}

}  // namespace app::voice
