/*
 * Drives one audio player and turns what it does into a sequence of MP3State values. The player
 * starts opening at construction, and play() and pause() wait for that before they touch it.
 * play() converts the subtitles to timed lines, and the progress reports then pick the current
 * line by position. State changes go through change(), which copies the state with the given
 * fields replaced. Coroutines check a lifetime guard after waiting, because the cubit may be gone
 * by then.
 */
#include "app/core/services/voice_player/mp3_cubit.h"

#include "app/core/network/app_exception.h"
#include "app/core/utils/date_time_util.h"

#include <QStringList>
#include <QUrl>

namespace app {

namespace {

QString playFailedText() { return QStringLiteral("播放失败: "); }

// Tells unusable text from a real 0, which toLongLong() alone returns for both.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

MP3State MP3State::copyWith(Changes changes) const
{
    MP3State next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.mp3Url)
        next.mp3Url = std::move(changes.mp3Url);
    if (changes.greetingAudioSubtitle)
        next.greetingAudioSubtitle = std::move(changes.greetingAudioSubtitle);
    if (changes.isPlaying)
        next.isPlaying = *changes.isPlaying;
    if (changes.currentPosition)
        next.currentPosition = changes.currentPosition;
    if (changes.totalDuration)
        next.totalDuration = changes.totalDuration;
    if (changes.currentLyric)
        next.currentLyric = std::move(changes.currentLyric);
    if (changes.lyrics)
        next.lyrics = std::move(changes.lyrics);
    if (changes.errorMessage)
        next.errorMessage = std::move(changes.errorMessage);
    return next;
}

// "01:02:03,500" splits at the colons into "01", "02" and "03,500", and the last part at the
// comma, so srtTime() receives 1, 2, 3 and 500. "00:00:03.500" has no comma and gives 0, as do
// numbers that srtTime() refuses.
std::chrono::microseconds parseSrtTime(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::chrono::microseconds(0);
    const QStringList seconds = parts[2].split(QLatin1Char(','));
    if (seconds.size() != 2)
        return std::chrono::microseconds(0);
    const auto hours = wholeNumber(parts[0]);
    const auto minutes = wholeNumber(parts[1]);
    const auto wholeSeconds = wholeNumber(seconds[0]);
    const auto milliseconds = wholeNumber(seconds[1]);
    if (!hours || !minutes || !wholeSeconds || !milliseconds)
        return std::chrono::microseconds(0);
    return DateTimeUtil::srtTime(*hours, *minutes, *wholeSeconds, *milliseconds).value_or(std::chrono::microseconds(0));
}

LyricLine LyricLine::fromSubtitleEntryDTO(const SubtitleEntryDTO &entry)
{
    // A line without a begin time starts at 0, so it can be current from the first report.
    return {entry.beginTime ? parseSrtTime(*entry.beginTime) : std::chrono::microseconds(0),
            entry.text.value_or(QString())};
}

std::optional<qsizetype> currentLyricIndex(const QList<LyricLine> &lines, std::chrono::microseconds position)
{
    // With starts at 0 s, 2 s and 5 s, position 3 s gives index 1 and 5 s gives 2, since a start
    // belongs to its own line. The last line has no upper end. Of two neighbours with the same
    // start the later one wins, as the earlier one's span is empty.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (position >= lines[i].startTime && (i + 1 == lines.size() || position < lines[i + 1].startTime))
            return i;
    }
    return std::nullopt;
}

MP3Cubit::MP3Cubit()
    : BaseCubit(MP3State{}),
      player_([this](Mp3PlayerBackend &player) {
          progressSubscription_ = QObject::connect(&player, &Mp3PlayerBackend::progress, this,
                                                   [this](auto position, auto duration) { onProgress(position, duration); });
      })
{
    // Opening starts in the body, once progressSubscription_ exists: the callback given to player_
    // assigns it and may run during this call.
    player_.startOpening();
}

MP3Cubit::~MP3Cubit()
{
    // Cut before the members are destroyed, so that player_ closing its backend cannot call
    // onProgress() on a cubit being torn down.
    QObject::disconnect(progressSubscription_);
}

QCoro::Task<> MP3Cubit::play(std::optional<QList<SubtitleEntryDTO>> subtitles, QString url)
{
    const auto alive = lifetime();
    // Outside the try: a failed opening is thrown to the caller and does not become status error.
    Mp3PlayerBackend *player = co_await player_.ready();
    if (!alive)
        co_return;
    change({.status = MP3Status::loading, .mp3Url = url, .greetingAudioSubtitle = subtitles});
    try {
        if (subtitles && !subtitles->isEmpty()) {
            QList<LyricLine> lines;
            lines.reserve(subtitles->size());
            for (const SubtitleEntryDTO &entry : *subtitles)
                lines.append(LyricLine::fromSubtitleEntryDTO(entry));
            // The lines are in the state before playback starts, ready for the first progress
            // report.
            change({.lyrics = std::move(lines)});
        }
        // The backend holds this callback and may run it late, so it carries its own copy of the
        // guard.
        const auto whenFinished = [this, alive] {
            if (alive)
                change({.status = MP3Status::stopped, .isPlaying = false});
        };
        co_await player->play(QUrl(url), whenFinished);
        if (!alive)
            co_return;
        change({.status = MP3Status::playing, .isPlaying = true});
    } catch (...) {
        if (!alive)
            co_return;
        change({.status = MP3Status::error, .errorMessage = playFailedText() + errorText(std::current_exception())});
    }
}

QCoro::Task<> MP3Cubit::pause()
{
    const auto alive = lifetime();
    Mp3PlayerBackend *player = co_await player_.ready();
    if (!alive)
        co_return;
    co_await player->pause();
    if (alive)
        change({.status = MP3Status::paused, .isPlaying = false});
}

void MP3Cubit::close()
{
    // Progress is cut first, so nothing reported while the player closes turns into a state.
    QObject::disconnect(progressSubscription_);
    player_.close();
    BaseCubit::close();
}

void MP3Cubit::onProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration)
{
    change({.currentPosition = position});
    if (state().lyrics && !state().lyrics->isEmpty()) {
        // A copy, because change() replaces the state this list belongs to. QList shares its data,
        // so the copy is cheap.
        const QList<LyricLine> lines = *state().lyrics;
        if (const auto index = currentLyricIndex(lines, position)) {
            // Reports come several times within one line, so the text is emitted only when it
            // differs. Before the first start there is no index and the lyric stays as it was.
            if (state().currentLyric != lines[*index].text)
                change({.currentLyric = lines[*index].text});
        }
    }
    if (state().totalDuration != duration)
        change({.totalDuration = duration});
    // A duration of 0 must not count as the end, or a report of 0 of 0 would stop playback at
    // once. The position is set to the duration: a report of 10050 ms of 10000 ms ends at 10000
    // ms.
    if (duration.count() > 0 && position >= duration)
        change({.status = MP3Status::stopped, .isPlaying = false, .currentPosition = duration});
}

}  // namespace app
