// The desktop main window (signed out, with conversations, with an empty list) and its
// dialogs, at the default and the minimum window size.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/core/utils/page_dialog.h"
#include "app/presentation/frame/conversation_hover_actions.h"
#include "app/presentation/frame/empty_avatar_dialog.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/frame/version_update_dialog.h"
#include "fakeservice/fake_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>

using namespace app;

namespace gallery_frame {

// Registers preview entries for the main window and its dialogs at two window sizes. Unlike a
// hand-set state, the conversation list here travels the real path: a loopback service answers
// with JSON rows, the repository fetches them, and the cubit's change signal then triggers the
// selection or hover an entry asks for. Sign-in is set directly on an AuthCubit parented to the
// window, and the settings entries find it again there. Dialog entries build a main window first
// and open a dialog page over it.
const QSize kDefault(1200, 800);
const QSize kMinimum(900, 600);

// Builds one row as the service would send it. The time is given as an age in minutes and turned
// into milliseconds before now: 60 * 26 is 1,560 minutes, or 93,600,000 ms. The time shown
// therefore stays relative to the day the gallery runs.
QJsonObject conversation(qint64 id, const QString &name, const QString &title, int unread, qint64 ageMinutes,
                         bool pinned, int type = 1, const QString &picture = QString())
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("conversationType"), type},
                  {QStringLiteral("avatarCode"), QStringLiteral("AV%1").arg(id)},
                  {QStringLiteral("avatarName"), name},
                  {QStringLiteral("lastSessionTitle"), title},
                  {QStringLiteral("unreadCount"), unread},
                  {QStringLiteral("lastConversationTime"),
                   QString::number(QDateTime::currentMSecsSinceEpoch() - ageMinutes * 60000)},
                  {QStringLiteral("isPinned"), pinned}};
    // Without a picture the avatarUrl key is left out altogether rather than sent empty, so the
    // row without an avatar address is covered as well.
    if (!picture.isEmpty())
        o.insert(QStringLiteral("avatarUrl"), gallery::imageUrl(picture));
    // Type 2 rows carry a group id and three member pictures in place of a single avatar; the id
    // for row 3 becomes G3.
    if (type == 2) {
        o.insert(QStringLiteral("groupId"), QStringLiteral("G%1").arg(id));
        o.insert(QStringLiteral("groupMembers"),
                 QJsonArray{QJsonObject{{QStringLiteral("avatarUrl"), gallery::imageUrl(QStringLiteral("p3"))}},
                            QJsonObject{{QStringLiteral("avatarUrl"), gallery::imageUrl(QStringLiteral("p4"))}},
                            QJsonObject{{QStringLiteral("avatarUrl"), gallery::imageUrl(QStringLiteral("p5"))}}});
    }
    return o;
}

// Five rows chosen for their extremes: pinned and not, unread counts of 0, 1, 3 and 120, long
// names and titles in both languages, a group, and a row with no picture. Their ages run from five
// minutes to 40 days. The ids are 1 to 5 in list order, which the select and hoverRow options
// below depend on.
QJsonArray sampleRows()
{
    return {conversation(1, QStringLiteral("小助手"), QStringLiteral("今天想聊点什么？"), 3, 5, true, 1, QStringLiteral("p1")),
            conversation(2, gallery::longChinese(), gallery::longEnglish(), 120, 30, false, 1, QStringLiteral("p2")),
            conversation(3, QStringLiteral("读书会"), QStringLiteral("三位分身正在讨论《红楼梦》"), 0, 60 * 26, false, 2),
            conversation(4, gallery::longEnglish(), gallery::longChinese(), 0, 60 * 24 * 40, false, 1,
                         QStringLiteral("p6")),
            conversation(5, QStringLiteral("旅行规划师"), QStringLiteral("下周去杭州的行程已经整理好了"), 1, 60 * 24 * 3, false)};
}

// Wraps rows in the paging envelope. The total is the number of rows given, and with a page size
// of 20 the five samples fit on page 1.
fakeservice::Response pageOf(const QJsonArray &rows)
{
    return fakeservice::Response::envelope(QJsonObject{{QStringLiteral("records"), rows},
                                                       {QStringLiteral("total"), rows.size()},
                                                       {QStringLiteral("size"), 20},
                                                       {QStringLiteral("current"), 1}});
}

// One loopback service per list: the frame loads its list as it starts.
QString serviceFor(bool withRows)
{
    // Both services live until the program ends. They are kept in statics because windows from
    // several entries share them.
    static fakeservice::FakeService *filled = nullptr;
    static fakeservice::FakeService *empty = nullptr;
    // A reference to the chosen pointer, so the assignment below stores the new service in the
    // static and the next call with the same flag finds it.
    fakeservice::FakeService *&service = withRows ? filled : empty;
    if (!service) {
        service = new fakeservice::FakeService;
        // Started before baseUrl is read at the end; the routes are added once, together with the
        // service.
        service->start();
        service->route("POST", QStringLiteral("/api/v2/personality/conversation/page"),
                       pageOf(withRows ? sampleRows() : QJsonArray{}));
        service->route("GET", QStringLiteral("/api/v2/pc-version/latest"),
                       fakeservice::Response::envelope(QJsonObject{{QStringLiteral("versionValue"), 100}}));
    }
    // The routes above are registered with their full path, while the clients get a base that
    // already ends in /api/v2. The prefix has to match in both places.
    return service->baseUrl().toString() + QStringLiteral("/api/v2");
}

// What an entry can vary in the main window. Entries use designated initialisers, which must
// follow the order of these members, so reordering them breaks the calls below.
struct Options {
    bool signedIn = true;
    bool withRows = true;
    // A conversation id, not a position in the list; unset means nothing is selected.
    std::optional<qint64> select{};
    // A zero-based row, or -1 for none. In the row_hover entries select = 1 is the first sample
    // row and hoverRow = 1 the second, so the hovered row is not the selected one.
    int hoverRow = -1;
    QString userName = QStringLiteral("小镜");
};

// Builds a plain window with a MainPage filling it. The selection and the hover cannot be applied
// at once, because the rows arrive later from the service, so both wait for the conversation cubit
// to change.
QWidget *mainWindow(Options o)
{
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Parented to the window, both for its lifetime and so that findChild can get it from the
    // finished window.
    auto *auth = new AuthCubit(window);
    if (o.signedIn) {
        UserInfo user;
        user.nickname = o.userName;
        user.avatar = gallery::imageUrl(QStringLiteral("p2"));
        // Emitted before MainPage is constructed, so the page starts out already signed in or
        // signed out.
        auth->emit(AuthState::authenticated(QStringLiteral("gallery"), user));
    } else {
        auth->emit(AuthState::unauthenticated());
    }
    const QString base = serviceFor(o.withRows);
    auto *conversations = new ConversationCubit(
        std::make_shared<PersonalityUserAvatarRepositoryImpl>(std::make_shared<HttpClient>(base)));
    auto *main = new MainPageCubit(std::make_shared<DeviceRepository>(std::make_shared<HttpClient>(base)));
    auto *page = new MainPage(conversations, main, auth);
    layout->addWidget(page);
    if (o.select) {
        const qint64 id = *o.select;
        // Using page as the context object ends the connection when the page is destroyed, so the
        // lambda is not called after that. The id is copied out first because o is gone by then.
        QObject::connect(conversations, &StateHolder::changed, page, [conversations, main, id] {
            // Waits until there are rows, then acts while nothing is selected. The second test
            // also stops the handler from selecting again when its own selection makes the cubit
            // report another change.
            if (!conversations->state().conversations.isEmpty() && !conversations->state().selectedConversationId) {
                conversations->selectConversation(id);
                main->setContentType();
            }
        });
    }
    if (o.hoverRow >= 0) {
        const int row = o.hoverRow;
        QObject::connect(conversations, &StateHolder::changed, page, [page, conversations, row] {
            // Checks that the row exists, then defers with a zero timer, so the actions are shown
            // after the other receivers of this change have had their turn to update the list.
            if (conversations->state().conversations.size() > row)
                QTimer::singleShot(0, page, [page, row] { page->hoverActions()->showFor(row); });
        });
    }
    return window;
}

// The window with a dialog page over it.
QWidget *withDialog(QWidget *window, QWidget *dialogPage, QSize box)
{
    // The dialog is opened on the window, and the window is what gets returned, so the entry shows
    // both together.
    auto *dialog = new PageDialog(window, dialogPage, box);
    dialog->show();
    return window;
}

// Builds the release data for the update dialog. Passing nullopt as notes leaves the update text
// unset, which the forced entry uses.
PcVersionResponse version(bool forced, std::optional<QString> notes)
{
    PcVersionResponse v;
    v.versionValue = 120;
    v.version = QStringLiteral("v1.2.0");
    v.forceUpdate = forced;
    v.updateContent = std::move(notes);
    v.downloadUrl = QStringLiteral("https://example.com/download");
    return v;
}

QString longNotes()
{
    // These breaks are the two characters backslash and n, not real line breaks, so the dialog
    // gets them in escaped form. Six of them separate seven pieces, two of which are long texts.
    return QStringLiteral("全新的分身世界，发现更多有趣的分身\\n对话列表支持置顶与搜索\\n") + gallery::longChinese()
           + QStringLiteral("\\n") + gallery::longEnglish() + QStringLiteral("\\n修复了若干问题\\n提升了启动速度\\n优化了内存占用");
}

// Nine entries are registered for both window sizes, then two more for the update dialog by
// itself, 20 in total.
const bool entries = [] {
    // The factories capture nothing: suffix and size end with the loop, while the factories are
    // run later.
    for (const auto &[suffix, size] : {std::pair{QStringLiteral("default"), kDefault}, std::pair{QStringLiteral("min"), kMinimum}}) {
        gallery::add("main_window", QStringLiteral("signed_out_") + suffix, size,
                     [] { return mainWindow({.signedIn = false}); }, 600);
        gallery::add("main_window", QStringLiteral("conversations_") + suffix, size,
                     [] { return mainWindow({.userName = gallery::longChinese()}); }, 900);
        gallery::add("main_window", QStringLiteral("chat_selected_") + suffix, size,
                     [] { return mainWindow({.select = 2, .userName = gallery::longEnglish()}); }, 900);
        gallery::add("main_window", QStringLiteral("row_hover_") + suffix, size,
                     [] { return mainWindow({.select = 1, .hoverRow = 1}); }, 900);
        gallery::add("main_window", QStringLiteral("empty_list_") + suffix, size,
                     [] { return mainWindow({.withRows = false}); }, 600);
        gallery::add("main_window", QStringLiteral("version_dialog_") + suffix, size, [] {
            return withDialog(mainWindow({}), new VersionUpdateDialog(version(false, longNotes()), currentVersionText()),
                              {VersionUpdateDialog::kWidth, VersionUpdateDialog::kHeight});
        }, 900);
        gallery::add("main_window", QStringLiteral("settings_signed_in_") + suffix, size, [] {
            auto *window = mainWindow({});
            // Picks up the AuthCubit that mainWindow parented to the window, so the settings page
            // and the window behind it share one sign-in state.
            auto *auth = window->findChild<AuthCubit *>();
            return withDialog(window, new SettingPage(auth), {SettingPage::kWidth, SettingPage::kHeight});
        }, 900);
        gallery::add("main_window", QStringLiteral("settings_signed_out_") + suffix, size, [] {
            auto *window = mainWindow({.signedIn = false});
            auto *auth = window->findChild<AuthCubit *>();
            return withDialog(window, new SettingPage(auth), {SettingPage::kWidth, SettingPage::kHeight});
        }, 600);
        gallery::add("main_window", QStringLiteral("empty_avatar_dialog_") + suffix, size, [] {
            return withDialog(mainWindow({}), new EmptyAvatarDialog,
                              {EmptyAvatarDialog::kWidth, EmptyAvatarDialog::cardHeight()});
        }, 900);
    }
    // A forced update with no notes at all, at the dialog's own size and without a window behind
    // it.
    gallery::add("main_window", "version_forced_short", {VersionUpdateDialog::kWidth, VersionUpdateDialog::kHeight},
                 [] { return new VersionUpdateDialog(version(true, std::nullopt), currentVersionText()); });
    gallery::add("main_window", "version_long_english",
                 {VersionUpdateDialog::kWidth, VersionUpdateDialog::kHeight}, [] {
                     // The second line starts with spaces, to show what the dialog does with
                     // indentation in the notes.
                     PcVersionResponse v = version(false, gallery::longEnglish() + QStringLiteral("\\n  indented line"));
                     // Clears the version text that version() filled in, so the dialog is also
                     // drawn without one.
                     v.version.reset();
                     return new VersionUpdateDialog(v, currentVersionText());
                 });
    return true;
}();

}  // namespace
