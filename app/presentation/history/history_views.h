#pragma once
// The history screens: the desktop chat page's history panels (an avatar's, a group's),
// the chat history's content search, the avatar's history screen and its search, the key
// memories, and the desktop history and key-memory pages of the avatar page.
#include "app/presentation/history/chat_history_cubit.h"
#include "app/presentation/history/history_cubit.h"
#include "app/presentation/history/history_search_cubits.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace app {

namespace ui {
class BaseListView;
class CircularProgress;
class DesktopContainer;
class ErrorView;
}

class HistoryCardModel;
class RouteScope;
class SessionRowModel;
class SessionRowListView;

// A search entry that is not a field: a grey pill with the search symbol and a hint; a
// click, Enter or Space opens the search.
class HistorySearchPill : public QWidget {
    Q_OBJECT
public:
    HistorySearchPill(const QString &hint, int height, QRgb fill, std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_hint;
    QRgb m_fill;
    std::function<void()> m_onTap;
};

// The search screens' top bar: back arrow, the field in a grey pill, and the clear
// button while the field holds text. The field edits `controller`; a cursor or
// selection move is reported through `onMoved`.
class HistorySearchBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onBack{};
        std::function<void()> onMoved{};
        std::function<void()> onClear{};
    };
    HistorySearchBar(const QString &hint, TextController *controller, Callbacks callbacks, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QWidget *clearButton() const { return m_clear; }
    QWidget *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TextController> m_controller;
    QLineEdit *m_field;
    QWidget *m_clear;
    QWidget *m_back;
};

// The avatar chat history panel's body.
class ChatHistoryContent : public QWidget {
    Q_OBJECT
public:
    explicit ChatHistoryContent(ChatHistoryCubit *cubit, QWidget *parent = nullptr);

    ui::BaseListView *list() const { return m_list; }
    SessionRowListView *rows() const { return m_rows; }
    HistorySearchPill *searchEntry() const { return m_search; }

private:
    void render();
    QCoro::Task<> deleteRow(QString sessionId);
    QCoro::Task<> openSearch();

    QPointer<ChatHistoryCubit> m_cubit;
    HistorySearchPill *m_search;
    SessionRowModel *m_model;
    SessionRowListView *m_rows;
    ui::BaseListView *m_list;
    bool m_emptyHeader = false;
};

// The desktop chat page's history panel for one avatar; closes its dialog with the
// picked session's id, or with nothing from its close button.
class ChatHistoryView : public QWidget {
    Q_OBJECT
public:
    // Without a holder the view makes its own (signed-in flag read now) and starts loading.
    explicit ChatHistoryView(QString avatarCode, std::unique_ptr<ChatHistoryCubit> cubit = {}, QWidget *parent = nullptr);
    ~ChatHistoryView() override;

    ChatHistoryCubit *cubit() const { return m_cubit.get(); }
    ChatHistoryContent *content() const { return m_content; }
    ui::DesktopContainer *frame() const { return m_frame; }

private:
    std::unique_ptr<ChatHistoryCubit> m_cubit;
    ChatHistoryContent *m_content;
    ui::DesktopContainer *m_frame;
};

class GroupChatHistoryContent : public QWidget {
    Q_OBJECT
public:
    explicit GroupChatHistoryContent(GroupChatHistoryCubit *cubit, QWidget *parent = nullptr);

    ui::BaseListView *list() const { return m_list; }
    SessionRowListView *rows() const { return m_rows; }

private:
    void render();
    QCoro::Task<> deleteRow(QString sessionId);

    QPointer<GroupChatHistoryCubit> m_cubit;
    SessionRowModel *m_model;
    SessionRowListView *m_rows;
    ui::BaseListView *m_list;
};

// A group's history sheet (824 x 560); closes with the picked session's id.
class GroupChatHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit GroupChatHistoryScreen(QString groupId, std::unique_ptr<GroupChatHistoryCubit> cubit = {},
                                    QWidget *parent = nullptr);
    ~GroupChatHistoryScreen() override;

    GroupChatHistoryCubit *cubit() const { return m_cubit.get(); }
    GroupChatHistoryContent *content() const { return m_content; }
    ui::DesktopContainer *frame() const { return m_frame; }

private:
    std::unique_ptr<GroupChatHistoryCubit> m_cubit;
    GroupChatHistoryContent *m_content;
    ui::DesktopContainer *m_frame;
};

// The chat history's content search ("/chat/history_search").
class HistoryChatSearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChatSearchScreen(QString avatarCode, std::unique_ptr<HistoryChatSearchCubit> cubit = {},
                                     QWidget *parent = nullptr);
    ~HistoryChatSearchScreen() override;

    HistoryChatSearchCubit *cubit() const { return m_cubit.get(); }
    HistorySearchBar *bar() const { return m_bar; }
    HistoryCardModel *cards() const { return m_cards; }
    // What the body shows: "loading", "error", "results", "noMatch" or "hint".
    QString shown() const;
    QLabel *message() const { return m_message; }
    ui::ErrorView *failureView() const { return m_failure; }

private:
    void render();

    std::unique_ptr<HistoryChatSearchCubit> m_cubit;
    HistorySearchBar *m_bar;
    QStackedLayout *m_body;
    ui::CircularProgress *m_spinner;
    QLabel *m_message;
    ui::ErrorView *m_failure;
    QWidget *m_listPage;
    HistoryCardModel *m_cards;
};

// The avatar history's search ("/search_memory", and a dialog on the desktop).
class HistorySearchView : public QWidget {
    Q_OBJECT
public:
    // Without a holder the view takes one from the service locator.
    explicit HistorySearchView(QString avatarCode, std::unique_ptr<HistorySearchCubit> cubit = {},
                               QWidget *parent = nullptr);
    ~HistorySearchView() override;

    HistorySearchCubit *cubit() const { return m_cubit.get(); }
    HistorySearchBar *bar() const { return m_bar; }
    ui::BaseListView *list() const { return m_list; }
    HistoryCardModel *cards() const { return m_cards; }

private:
    void render();

    std::unique_ptr<HistorySearchCubit> m_cubit;
    HistorySearchBar *m_bar;
    HistoryCardModel *m_cards;
    ui::BaseListView *m_list;
};

// The avatar's history, phone layout ("/avatar_history"); the holder is the route's.
class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    HistoryScreen(QString avatarCode, HistoryCubit *cubit, QWidget *parent = nullptr);

    ui::BaseListView *list() const { return m_list; }
    HistoryCardModel *cards() const { return m_cards; }

private:
    void render();

    QString m_avatarCode;
    QPointer<HistoryCubit> m_cubit;
    HistoryCardModel *m_cards;
    ui::BaseListView *m_list;
};

// "/avatar_history": the screen over a holder its route scope owns, loading at once.
QWidget *buildHistoryScreen(const QString &avatarCode, RouteScope &scope);

// The avatar's key memories, phone layout ("/key_memory").
class KeyMemoryView : public QWidget {
    Q_OBJECT
public:
    explicit KeyMemoryView(QString avatarCode, std::unique_ptr<KeyMemoryCubit> cubit = {}, QWidget *parent = nullptr);
    ~KeyMemoryView() override;

    KeyMemoryCubit *cubit() const { return m_cubit.get(); }
    ui::BaseListView *list() const { return m_list; }
    HistoryCardModel *cards() const { return m_cards; }

private:
    void render();

    std::unique_ptr<KeyMemoryCubit> m_cubit;
    HistoryCardModel *m_cards;
    ui::BaseListView *m_list;
};

// The desktop avatar page's history: built anew for each selected avatar.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPage(std::optional<QString> selectedAvatarCode, std::unique_ptr<HistoryCubit> cubit = {},
                         QWidget *parent = nullptr);
    ~HistoryPage() override;

    HistoryCubit *cubit() const { return m_cubit.get(); }
    ui::BaseListView *list() const { return m_list; }
    HistoryCardModel *cards() const { return m_cards; }
    HistorySearchPill *searchEntry() const { return m_search; }

private:
    void render();

    std::optional<QString> m_code;
    std::unique_ptr<HistoryCubit> m_cubit;
    HistorySearchPill *m_search = nullptr;
    HistoryCardModel *m_cards;
    ui::BaseListView *m_list;
};

// The desktop avatar page's key memories; a tap shows a memory whole.
class KeyMemoryPage : public QWidget {
    Q_OBJECT
public:
    explicit KeyMemoryPage(std::optional<QString> selectedAvatarCode, std::unique_ptr<KeyMemoryCubit> cubit = {},
                           QWidget *parent = nullptr);
    ~KeyMemoryPage() override;

    KeyMemoryCubit *cubit() const { return m_cubit.get(); }
    ui::BaseListView *list() const { return m_list; }
    HistoryCardModel *cards() const { return m_cards; }

private:
    void render();

    std::unique_ptr<KeyMemoryCubit> m_cubit;
    HistoryCardModel *m_cards;
    ui::BaseListView *m_list;
};

// A memory whole: its name (or "记忆详情"), "类型: " and its kind, its content, "关闭".
class MemoryDetailCard : public QWidget {
    Q_OBJECT
public:
    explicit MemoryDetailCard(const MemoryItem &memory, QWidget *parent = nullptr);
    QString title() const;
    QString typeLine() const;  // empty when the memory has no kind

    // The height the card wants at its width.
    static int preferredHeight(const MemoryItem &memory);

private:
    QLabel *m_title;
    QLabel *m_type = nullptr;
};

QCoro::Task<> showMemoryDetail(MemoryItem memory);

// Opens a session as a history row does (the completion chat or the chat page), after
// closing the dialogs shown over the window.
void openHistorySession(const AiChatSession &session, const std::optional<QString> &code);

// The row texts: the age of a chat panel's session, and the time line of the avatar
// history (M/D and the time, 24-hour on the desktop, with AM/PM on the phone).
QString historyTimeLine(const std::optional<QString> &createTime, bool desktop);

}  // namespace app
