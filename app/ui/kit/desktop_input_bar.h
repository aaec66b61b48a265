#pragma once
// The composer at the bottom of a desktop chat: upload chips, the text field, the
// feature toggles, the attach menu, speech input and send or stop, over a disclaimer.
// Text, toggles and speech belong to the ChatInputCubit, attachments to the
// ChatUploadCubit; sending, stopping and uploading are the page's callbacks.

#include "app/data/entity/memory_entity.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace app {

class AuthCubit;
class ChatInputCubit;
class ChatUploadCubit;
class InputTextEdit;
class InputIconButton;
class InputTogglePill;
class AttachMenuLayer;

using ResourceSelection = std::variant<ResourceFileRespVO, ChatSessionFileRespVO>;

struct DesktopInputBarArgs {
    std::function<void()> onSend;
    std::function<void()> onAttach;  // empty: no attach
    std::function<void()> onStop;
    bool isStreaming = false;
    std::function<void(const ResourceSelection &)> onResourceSelected;
    std::optional<QString> avatarCode;
    // Whose avatars decide the avatar-resource item; null: the app's login.
    AuthCubit *auth = nullptr;
    // Opens the picker of an attach menu item and hands back what was chosen, in order;
    // empty: the resource select page.
    std::function<void(bool avatarResources, std::function<void(QList<ResourceSelection>)> done)> pickResources;
};

class DesktopInputBar : public QWidget {
    Q_OBJECT
public:
    enum class MenuItemType { avatarResource, recentFiles, uploadFile };

    DesktopInputBar(ChatInputCubit *input, ChatUploadCubit *upload /* null on group pages */, DesktopInputBarArgs args,
                    QWidget *parent = nullptr);
    ~DesktopInputBar() override;

    void setStreaming(bool streaming);
    bool isStreaming() const { return m_args.isStreaming; }
    // Puts the keyboard in the text field, when the field is shown and enabled; while voice
    // input has it, on the voice button.
    void focusField();

    bool isAttachMenuOpen() const;
    void setAttachMenuOpen(bool open);
    // The items the attach menu offers now, top to bottom.
    QList<MenuItemType> attachMenuItems() const;
    void chooseMenuItem(MenuItemType item);

    static QString disclaimerText();
    static QString hintText();
    // By the text after the name's last ".", lower-cased.
    static bool isImageFileName(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyInput();
    void applyUploads();
    void applyStreaming();
    void applySendBlock();
    // Why the attachments keep the question from going, or nothing.
    std::optional<QString> sendBlockedReason() const;
    void send();
    void openResourcePicker(bool avatarResources);
    bool ownsAvatar() const;

    QPointer<ChatInputCubit> m_input;
    QPointer<ChatUploadCubit> m_upload;
    DesktopInputBarArgs m_args;

    QWidget *m_box = nullptr;
    QScrollArea *m_chipsArea = nullptr;
    QWidget *m_chipsRow = nullptr;
    QHBoxLayout *m_chipsLayout = nullptr;
    InputTextEdit *m_field = nullptr;
    InputTogglePill *m_thinking = nullptr;
    InputTogglePill *m_network = nullptr;
    InputTogglePill *m_agent = nullptr;
    InputIconButton *m_attach = nullptr;
    InputIconButton *m_voice = nullptr;
    InputIconButton *m_send = nullptr;
    InputIconButton *m_stop = nullptr;
    QLabel *m_disclaimer = nullptr;
    AttachMenuLayer *m_menu = nullptr;
    bool m_applyingText = false;
};

}  // namespace app
