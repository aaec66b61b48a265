#pragma once
// The recorder of both "添加音频" sheets (a voice sample, a voice note): the round record,
// stop and play button, the time, the level meter, and "重新录制" beside "提交". The
// sheets keep the recording; the panel only shows it and reports taps.
#include <QList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace app {

namespace account {
class AccountButton;
}

// 24 bars following the smoothed input level.
class VoiceNoteMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int bars = 24;
    explicit VoiceNoteMeter(QWidget *parent = nullptr);

    // The level's input of one report: (dB + 60) / 60 clamped, or the 800 ms rise without a level.
    static double levelInput(std::optional<double> levelDb, std::chrono::milliseconds elapsed);
    void push(std::optional<double> levelDb, std::chrono::milliseconds elapsed);
    void setRecording(bool recording);
    void clear();
    double level() const { return m_level; }
    const QList<double> &values() const { return m_values; }
    // The drawn height of bar i.
    double barHeight(int i) const;
    QSize sizeHint() const override { return {bars * 8, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
    double m_level = 0;
    bool m_recording = false;
};

namespace voice {

class GlyphButton;

class RecorderPanel : public QWidget {
    Q_OBJECT
public:
    enum class Look { empty, recording, recorded, playing };

    explicit RecorderPanel(QWidget *parent = nullptr);

    // `canRerecord`, `canSubmit`: whether those buttons take a tap.
    void showState(Look look, int seconds, bool canRerecord, bool canSubmit, bool submitting);

    GlyphButton *mainButton() const { return m_main; }
    QLabel *timeLabel() const { return m_time; }
    VoiceNoteMeter *meter() const { return m_meter; }
    account::AccountButton *rerecordButton() const { return m_rerecord; }
    account::AccountButton *submitButton() const { return m_submit; }

Q_SIGNALS:
    void mainTapped();
    void rerecordTapped();
    void submitTapped();

private:
    GlyphButton *m_main;
    QLabel *m_time;
    VoiceNoteMeter *m_meter;
    account::AccountButton *m_rerecord;
    account::AccountButton *m_submit;
};

// The header of the sheets: the title in the middle, the close button at the right.
QHBoxLayout *sheetHeader(const QString &title, QWidget *receiver, std::function<void()> close);

}  // namespace voice
}  // namespace app
