#pragma once
// The hub of one avatar ("分身管理"): its picture, name and introduction, sharing when
// the avatar may be shared, a new chat, and for its creator the editor and the decoration.
// At "/avatar_management" and as the profile page's 400 x 700 dialog.
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace app {
class AuthCubit;
namespace profile {
class ProfileCubit;
}

class AvatarManagementScreen : public QWidget {
    Q_OBJECT
public:
    // Loads the avatar's record at once.
    AvatarManagementScreen(QString avatarCode, bool isFromChat, QWidget *parent = nullptr);
    // With a holder (tests, gallery) that has been told what to load, and the sign-in state.
    AvatarManagementScreen(QString avatarCode, bool isFromChat, std::unique_ptr<profile::ProfileCubit> cubit,
                           std::shared_ptr<AuthCubit> auth, QWidget *parent = nullptr);
    ~AvatarManagementScreen() override;

    profile::ProfileCubit *cubit() const { return m_cubit.get(); }
    // The creator test: the signed-in user's id equals the avatar's creator.
    bool isCreator() const;
    // The entries' labels, in order.
    QStringList entryLabels() const;
    // Taps the entry with `label`; false when there is none.
    bool tapEntry(const QString &label);

private:
    void apply();
    void startNewChat();
    QWidget *buildHub();

    QString m_avatarCode;
    bool m_isFromChat;
    std::unique_ptr<profile::ProfileCubit> m_cubit;
    std::shared_ptr<AuthCubit> m_auth;
    bool m_shownAsCreator = false;  // the entries shown are the creator's
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};

}  // namespace app
