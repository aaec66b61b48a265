#pragma once
// An avatar's public profile: its picture as the backdrop, name, counts and greeting, the
// "about" sheet, follow (or "编辑" for the user's own avatar) and "对话", and the more
// menu with tipping and sharing. At "/profile" and as a 400 x 700 dialog.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace app {
class AuthCubit;
class MP3Cubit;
class RewardCubit;
class RewardPopup;
namespace ui {
class CircularProgress;
class CustomNetImage;
class IconView;
class StateHandlerWidget;
}  // namespace ui
}  // namespace app

namespace app::profile {

class PillButton;
class ProfileCubit;

// Holders a test or the gallery hands in; those left empty are made as the page needs them.
struct ProfileHolders {
    ProfileHolders();
    ~ProfileHolders();
    ProfileHolders(ProfileHolders &&) noexcept;
    ProfileHolders &operator=(ProfileHolders &&) noexcept;

    std::unique_ptr<ProfileCubit> profile;
    std::unique_ptr<RewardCubit> reward;
    std::unique_ptr<MP3Cubit> mp3;
    std::shared_ptr<AuthCubit> auth;  // default: the locator's
};

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogWidth = 400;
    static constexpr int kDialogHeight = 700;
    static constexpr int kBackdropHeight = 614;

    // Starts loading the avatar's record and its greeting.
    ProfileScreen(QString avatarCode, bool isFromChat, QWidget *parent = nullptr);
    ProfileScreen(QString avatarCode, bool isFromChat, ProfileHolders holders, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    const QString &avatarCode() const { return m_avatarCode; }
    bool isFromChat() const { return m_isFromChat; }

    ProfileCubit *profileCubit() const { return m_profile.get(); }
    RewardCubit *rewardCubit() const { return m_reward.get(); }
    // Made on first read.
    MP3Cubit *mp3Cubit();

    // The user's own avatar shows "编辑" instead of the follow button.
    bool isOwnAvatar() const;
    PillButton *leftButton() const { return m_left; }
    PillButton *chatButton() const { return m_chat; }
    QWidget *menu() const { return m_menu; }
    // Shown in place of the page when its record could not be loaded.
    ui::StateHandlerWidget *failureView() const { return m_failure; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void apply();
    void applyGreeting();
    void layoutOverlays();
    void onLeftTapped();
    void onChatTapped();
    void onGreetingTapped();
    void share();

    QString m_avatarCode;
    bool m_isFromChat;
    std::unique_ptr<ProfileCubit> m_profile;
    std::unique_ptr<RewardCubit> m_reward;
    std::unique_ptr<MP3Cubit> m_mp3;
    std::shared_ptr<AuthCubit> m_auth;

    QWidget *m_loading = nullptr;
    ui::StateHandlerWidget *m_failure = nullptr;
    ui::CustomNetImage *m_backdrop = nullptr;
    QWidget *m_veil = nullptr;
    QWidget *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    ui::CustomNetImage *m_picture = nullptr;
    QLabel *m_name = nullptr;
    ui::IconView *m_gender = nullptr;
    QLabel *m_follows = nullptr;
    QWidget *m_greeting = nullptr;
    QLabel *m_lyric = nullptr;
    ui::IconView *m_playIcon = nullptr;
    QLabel *m_duration = nullptr;
    QWidget *m_tagChip = nullptr;
    QLabel *m_tag = nullptr;
    QLabel *m_intro = nullptr;
    QWidget *m_buttons = nullptr;
    PillButton *m_left = nullptr;
    PillButton *m_chat = nullptr;
    QWidget *m_menu = nullptr;
    QWidget *m_menuBox = nullptr;
    RewardPopup *m_rewardPopup = nullptr;
};

}  // namespace app::profile

namespace app {
using profile::ProfileScreen;
}  // namespace app
