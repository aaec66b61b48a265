#pragma once
// "/edit_voice": read the sample text aloud, record it with a live wave, save it as a
// new personal voice. The page closes with true once saved.
#include "app/presentation/voice/edit_voice_cubit.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace app::voice {

class TextAction;

// The live level: one bar per sample, 46 px high.
class CloneWave : public QWidget {
    Q_OBJECT
public:
    explicit CloneWave(QWidget *parent = nullptr);
    void setSamples(const QList<double> &samples);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_samples;
};

class EditVoiceScreen : public QWidget {
    Q_OBJECT
public:
    static QString sampleText();

    // Takes the holder (a new one from the locator without) and closes it when it goes.
    explicit EditVoiceScreen(EditVoiceCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~EditVoiceScreen() override;

    EditVoiceCubit *cubit() const { return m_cubit; }
    QString headline() const;
    QWidget *recordButton() const { return m_record; }
    TextAction *saveButton() const { return m_save; }
    QCoro::Task<> tapRecord();
    QCoro::Task<> tapSave();

Q_SIGNALS:
    void saved();

private:
    void render();

    QPointer<EditVoiceCubit> m_cubit;
    TextAction *m_save;
    QLabel *m_heading;
    QWidget *m_hint;
    QLabel *m_time;
    CloneWave *m_wave;
    QWidget *m_record;
};

}  // namespace app::voice
