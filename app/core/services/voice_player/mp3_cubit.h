#pragma once
// The spoken greeting of an avatar's profile page, with its subtitle lines
// shown one at a time in step with the audio.

#include "app/core/cubit/base_cubit.h"
#include "app/core/services/voice_player/opened_player.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

enum class MP3Status { initial, loading, playing, paused, stopped, error };

struct LyricLine {
    std::chrono::microseconds startTime{0};
    QString text;

    static LyricLine fromSubtitleEntryDTO(const SubtitleEntryDTO &entry);
    bool operator==(const LyricLine &) const = default;
};

struct MP3State {
    MP3Status status = MP3Status::initial;
    std::optional<QString> mp3Url;
    std::optional<QList<SubtitleEntryDTO>> greetingAudioSubtitle;
    bool isPlaying = false;
    std::optional<std::chrono::milliseconds> currentPosition;
    std::optional<std::chrono::milliseconds> totalDuration;
    std::optional<QString> currentLyric;
    std::optional<QList<LyricLine>> lyrics;
    std::optional<QString> errorMessage;

    // Given fields replace the current ones; none can be set back to none.
    struct Changes {
        std::optional<MP3Status> status{};
        std::optional<QString> mp3Url{};
        std::optional<QList<SubtitleEntryDTO>> greetingAudioSubtitle{};
        std::optional<bool> isPlaying{};
        std::optional<std::chrono::milliseconds> currentPosition{};
        std::optional<std::chrono::milliseconds> totalDuration{};
        std::optional<QString> currentLyric{};
        std::optional<QList<LyricLine>> lyrics{};
        std::optional<QString> errorMessage{};
    };
    MP3State copyWith(Changes changes) const;

    bool operator==(const MP3State &) const = default;
};

// "hh:mm:ss,mmm" to a time from the start; any other shape gives 0.
std::chrono::microseconds parseSrtTime(const QString &text);

// The line current at `position`: the first whose start has passed and whose
// next line has not started. None before the first start or without lines.
std::optional<qsizetype> currentLyricIndex(const QList<LyricLine> &lines, std::chrono::microseconds position);

class MP3Cubit : public BaseCubit<MP3State> {
public:
    MP3Cubit();
    ~MP3Cubit() override;

    // Never fails once the player is open: a failure shows as status error.
    QCoro::Task<> play(std::optional<QList<SubtitleEntryDTO>> subtitles, QString url);
    QCoro::Task<> pause();
    void close() override;

    bool isReady() const { return player_.isReady(); }

private:
    void onProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration);
    void change(MP3State::Changes changes) { emit(state().copyWith(std::move(changes))); }

    OpenedPlayer player_;
    QMetaObject::Connection progressSubscription_;
};

}  // namespace app
