/*
 * Loads, uploads, deletes and plays voice samples, and publishes each outcome as a new
 * MyVoiceState. The requests are coroutines that copy the repository or player pointer before
 * awaiting and check that the holder still lives before they emit. Playback is driven from two
 * sides: toggleVoicePlayback commands the player and emits the new state, while the player's own
 * signals move the position on and clear the selection when the sound stops. The player is shared,
 * so close() cuts both signals before the base class closes.
 */
#include "app/presentation/voice/my_voice_cubit.h"

#include "app/core/network/app_exception.h"
#include "app/core/utils/trace_log.h"
#include "app/core/network/json_read.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/data/repositories/resource_repository.h"
#include "app/di/service_locator.h"

#include <QDebug>

#include <algorithm>

namespace app::voice {

QList<PersonalVoiceData> voicesOf(const Result<PersonalVoiceListResponse> &result)
{
    if (result.isFailure())
        throw BusinessException(result.error().message);
    const PersonalVoiceListResponse &answer = result.data();
    // A missing code counts as -1 and so as a failure: an answer with neither code nor msg gives
    // the text "code -1".
    if (answer.code.value_or(-1) != 0)
        throw BusinessException(answer.msg.value_or(QStringLiteral("code ") + QString::number(answer.code.value_or(-1))));
    QList<PersonalVoiceData> voices;
    // A successful answer without data gives an empty list, not an error.
    if (answer.data) {
        voices.reserve(answer.data->size());
        for (const PersonalVoiceConfigDO &config : *answer.data)
            voices.append(PersonalVoiceData::fromApiResponse(PersonalVoiceData::mapOf(config)));
    }
    return voices;
}

// The base class is initialised first, so it gets its copy of the repository pointer before
// m_repository moves the argument away.
MyVoiceCubit::MyVoiceCubit(std::shared_ptr<ResourceRepository> repository, std::shared_ptr<VoicePlayerService> player,
                           QObject *parent)
    : BaseCubit(withRepositories, {repository}, MyVoiceState{}, parent),
      m_repository(std::move(repository)),
      m_player(std::move(player))
{
    // Queued: the player reports a pause before the holder has published it.
    m_playingSubscription = connect(m_player.get(), &VoicePlayerService::playingChanged, this, &MyVoiceCubit::onPlayingChanged,
                                    Qt::QueuedConnection);
    m_positionSubscription = connect(
        m_player.get(), &VoicePlayerService::positionChanged, this,
        [this](std::chrono::milliseconds position) {
            // A queued position can arrive after playback has stopped or the list has shrunk, so
            // the selection is tested again: with 3 voices an index of 3 is dropped.
            const MyVoiceState &s = state();
            if (!s.isPlaying || !s.currentIndex || !s.voices || *s.currentIndex >= s.voices->size())
                return;
            // The player counts milliseconds and the state seconds: 1500 ms becomes 1.5.
            updatePlaybackPosition(static_cast<double>(position.count()) / 1000.0);
        },
        Qt::QueuedConnection);
}

void MyVoiceCubit::onPlayingChanged(bool playing)
{
    // After a pause by tap the state already says "not playing", so the player's late report ends
    // here and the card keeps its index and position. Without this test the next tap would start
    // the sample from 0 instead of resuming it.
    if (playing || !state().isPlaying)
        return;
    qCDebug(lcTrace).noquote() << QStringLiteral("🔊 监听到播放器已停止，同步 UI 状态");
    MyVoiceState s = MyVoiceState::keptList(state());
    s.currentIndex.reset();
    s.currentPlaybackPosition.reset();
    s.isPlaying = false;
    emit(s);
}

QCoro::Task<> MyVoiceCubit::loadVoiceList(bool forceLoading)
{
    auto alive = lifetime();
    // A refresh keeps the list on show. A forced load, or one with nothing to show, goes to
    // loading(), which drops the list, the selection and any error.
    if (!forceLoading && state().hasData())
        emit(MyVoiceState::refreshingWithData(state()));
    else
        emit(MyVoiceState::loading());
    // The local copy keeps the repository alive during the request even if the holder is destroyed
    // meanwhile.
    const std::shared_ptr<ResourceRepository> repository = m_repository;
    const Result<PersonalVoiceListResponse> result = co_await repository->getPersonalVoiceList();
    if (!alive || isClosed())
        co_return;
    try {
        // Success carries no selection, since an old index may point to another voice in the new
        // list. voicesOf throws on a failed answer or a single malformed record, so either one
        // lands in the handler below.
        emit(MyVoiceState::success(voicesOf(result), std::nullopt));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        // A failed refresh still has its list and only shows a toast. After a forced load the list
        // is already gone, so the failure becomes the state itself.
        if (state().hasData()) {
            ToastUtil::showError(QStringLiteral("刷新失败: ") + text);
            emit(MyVoiceState::keptList(state()));
        } else {
            emit(MyVoiceState::failed(QStringLiteral("加载声音列表失败: ") + text));
        }
    }
}

QCoro::Task<std::pair<bool, std::optional<QString>>> MyVoiceCubit::uploadVoice(QString file)
{
    auto alive = lifetime();
    emit(MyVoiceState::refreshingWithData(state()));
    const std::shared_ptr<ResourceRepository> repository = m_repository;
    // Stays empty when the call throws; the message then comes from `thrown` instead of the
    // result's error.
    std::optional<Result<void>> result;
    QString thrown;
    try {
        result = co_await repository->uploadPersonalVoice(file);
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    if (!alive || isClosed())
        co_return std::pair<bool, std::optional<QString>>{false, std::nullopt};
    if (result && result->isSuccess()) {
        // The reload reports its own errors, so the upload counts as successful even if the reload
        // fails.
        co_await loadVoiceList(false);
        co_return std::pair<bool, std::optional<QString>>{true, std::nullopt};
    }
    // Lowers the refreshing flag raised at the start; without it an empty list would go on showing
    // the spinner.
    emit(MyVoiceState::keptList(state()));
    const QString message = result ? result->error().message : QStringLiteral("上传失败: ") + thrown;
    co_return std::pair<bool, std::optional<QString>>{false, message};
}

QCoro::Task<> MyVoiceCubit::toggleVoicePlayback(int index)
{
    auto alive = lifetime();
    // A copy rather than a reference, because other calls may emit a new state during the awaits
    // below.
    const MyVoiceState begun = state();
    if (!begun.voices || index < 0 || index >= begun.voices->size())
        co_return;
    const std::optional<QString> url = begun.voices->at(index).voiceUrl;
    if (!url || url->isEmpty()) {
        qCDebug(lcTrace).noquote() << QStringLiteral("❌ 音频URL无效");
        co_return;
    }
    const QString address = url->trimmed();
    if (!isPlayableUrl(address))
        co_return;
    const std::shared_ptr<VoicePlayerService> player = m_player;
    // With nothing selected the empty optional equals no index, so the tap takes the branch that
    // plays from the start.
    const bool isCurrent = begun.currentIndex == index;
    QString failure;
    try {
        if (isCurrent && begun.isPlaying) {
            co_await player->pause();
            // Index and position are kept, so the next tap on this card takes the resume branch.
            if (alive)
                emit(MyVoiceState::success(*begun.voices, index, begun.currentPlaybackPosition, false));
        } else if (isCurrent) {
            co_await player->resume();
            if (alive)
                emit(MyVoiceState::success(*begun.voices, index, begun.currentPlaybackPosition, true));
        } else {
            co_await player->play(address);
            if (alive)
                emit(MyVoiceState::success(*begun.voices, index, 0.0, true));
        }
        co_return;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!alive || isClosed())
        co_return;
    qCDebug(lcTrace).noquote() << QStringLiteral("❌ 播放操作失败: ") + failure;
    ToastUtil::showError(playErrorMessage(failure));
    // Takes the list from the current state and drops the selection, so the next tap plays from
    // the start.
    emit(MyVoiceState::success(state().voices.value_or(QList<PersonalVoiceData>{}), std::nullopt));
}

QCoro::Task<bool> MyVoiceCubit::deleteVoice(int index)
{
    auto alive = lifetime();
    const MyVoiceState begun = state();
    if (!begun.voices || index < 0 || index >= begun.voices->size())
        co_return false;
    const PersonalVoiceData &sample = begun.voices->at(index);
    if (sample.isSystem()) {
        ToastUtil::showError(QStringLiteral("系统声音不可删除"));
        co_return false;
    }
    if (!sample.voiceConfigId || sample.voiceConfigId->isEmpty()) {
        ToastUtil::showError(QStringLiteral("缺少声音配置ID，无法删除"));
        co_return false;
    }
    // The id, not the index, identifies the voice after the request, as the list may have changed
    // by then.
    const QString id = *sample.voiceConfigId;
    const std::shared_ptr<ResourceRepository> repository = m_repository;
    const Result<void> result = co_await repository->deletePersonalVoice(id);
    if (!alive || isClosed())
        co_return false;
    if (result.isFailure()) {
        ToastUtil::showError(QStringLiteral("删除失败: ") + result.error().message);
        co_return false;
    }
    // Taken from the list as it is now: a reload since the request may have changed it.
    const MyVoiceState now = state();
    QList<PersonalVoiceData> rest = now.voices.value_or(QList<PersonalVoiceData>{});
    const auto gone = std::find_if(rest.cbegin(), rest.cend(), [&id](const PersonalVoiceData &v) { return v.voiceConfigId == id; });
    // A reload has already removed the voice, so there is nothing left to take out and the
    // deletion still counts as done.
    if (gone == rest.cend())
        co_return true;
    const int at = int(gone - rest.cbegin());
    rest.removeAt(at);
    MyVoiceState next = now;
    next.voices = rest;
    // The selection follows its voice: with index 3 selected, deleting 1 moves it to 2, while
    // deleting 5 leaves it at 3. Deleting the selected voice itself clears it.
    if (now.currentIndex == at) {
        next.currentIndex.reset();
        next.currentPlaybackPosition.reset();
        next.isPlaying = false;
    } else if (now.currentIndex && *now.currentIndex > at) {
        --*next.currentIndex;
    }
    emit(next);
    co_return true;
}

void MyVoiceCubit::updatePlaybackPosition(double seconds)
{
    const MyVoiceState &s = state();
    // A position that comes while paused is ignored, as the emit below would mark the sample as
    // playing again.
    if (!s.isPlaying || !s.currentIndex || !s.voices)
        return;
    emit(MyVoiceState::success(*s.voices, s.currentIndex, seconds, true));
}

void MyVoiceCubit::close()
{
    QObject::disconnect(m_playingSubscription);
    QObject::disconnect(m_positionSubscription);
    BaseCubit::close();
}

// A registered holder wins; otherwise one is built with the registered player, or with a player of
// its own if there is none. The caller must take ownership of the returned pointer.
MyVoiceCubit *makeMyVoiceCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<MyVoiceCubit>())
        return locator.make<MyVoiceCubit>().release();
    std::shared_ptr<VoicePlayerService> player = locator.find<VoicePlayerService>();
    if (!player)
        player = std::make_shared<VoicePlayerService>();
    return new MyVoiceCubit(std::make_shared<ResourceRepositoryImpl>(), std::move(player));
}

}  // namespace app::voice
