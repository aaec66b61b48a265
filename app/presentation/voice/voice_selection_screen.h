#pragma once
// The avatar editor's voice picker page: a tap selects, the round button previews, "完成"
// returns the choice; back returns nothing.
#include "app/data/entity/voice_resource_entity.h"
#include "app/presentation/voice/voice_selection_cubit.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

namespace app::voice {

class TextAction;
class VoiceCard;
class VoiceListArea;

class VoiceSelectionScreen : public QWidget {
    Q_OBJECT
public:
    // Takes the holder and closes it when it goes.
    VoiceSelectionScreen(VoiceSelectionCubit *cubit, std::optional<AvatarBoundVoiceVO> initialVoice, QWidget *parent = nullptr);
    ~VoiceSelectionScreen() override;

    VoiceSelectionCubit *cubit() const { return m_cubit; }
    std::optional<PersonalVoiceData> selected() const { return m_selected; }
    QList<VoiceCard *> cards() const;
    QWidget *doneButton() const;
    // "完成": the choice, or nothing (with the toast) without one.
    std::optional<AvatarBoundVoiceVO> confirm();

Q_SIGNALS:
    // The page is done: with the chosen voice, or nothing for back.
    void finished(std::optional<app::AvatarBoundVoiceVO> voice);

private:
    void render();

    QPointer<VoiceSelectionCubit> m_cubit;
    std::optional<PersonalVoiceData> m_selected;
    std::optional<QString> m_lastError;
    TextAction *m_done;
    VoiceListArea *m_list;
};

// Shows the picker over the window; the chosen voice, or nothing when left by back.
QCoro::Task<std::optional<AvatarBoundVoiceVO>> pickVoice(std::optional<AvatarBoundVoiceVO> initialVoice);

}  // namespace app::voice
