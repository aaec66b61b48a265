#pragma once
// The user's voice samples at "/my_voice": the list with one sample playing at a time,
// deletion after a confirmation, and the add-voice sheet. Leaving stops the shared player.
#include "app/presentation/voice/my_voice_cubit.h"
#include "app/routes/app_router.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace app {
namespace voice {

class VoiceCard;
class VoiceListArea;

class MyVoiceScreen : public QWidget {
    Q_OBJECT
public:
    // The holder belongs to the route's scope, not to the screen.
    explicit MyVoiceScreen(MyVoiceCubit *cubit, QWidget *parent = nullptr);
    ~MyVoiceScreen() override;

    MyVoiceCubit *cubit() const { return m_cubit; }
    QList<VoiceCard *> cards() const;
    VoiceListArea *listArea() const { return m_list; }
    QWidget *addButton() const { return m_add; }
    // The upload with its progress dialog; true when the last attempt succeeded.
    QCoro::Task<bool> uploadWithProgress(QString file);

private:
    void render();
    QCoro::Task<> confirmDelete(int index);
    void openAddSheet();

    QPointer<MyVoiceCubit> m_cubit;
    std::shared_ptr<VoicePlayerService> m_player;
    QWidget *m_add;
    VoiceListArea *m_list;
};

// Installs "/my_voice" and "/edit_voice" through `replace` (path, builder).
void addVoiceRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace voice
}  // namespace app
