// The desktop input bar in its states: empty, long text, upload chips, streaming,
// speech input, toggles, the group form and the attach menu.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/text_controller.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/desktop_input_bar.h"

#include <QPalette>
#include <QVBoxLayout>

using namespace app;

namespace gallery_input {

// Describes one scene, with everything off or empty by default, so a scene sets only what it
// shows. inputBar() copies just five fields of state; setting another one here has no effect until
// it is copied there too.
struct InputScene {
    ChatInputState state;
    QString text;
    QList<UploadTask> tasks;
    bool streaming = false;
    bool group = false;
    bool menuOpen = false;
};

UploadTask uploadTask(QString id, QString name, UploadStatus status, double progress, QString url = QString())
{
    UploadTask task;
    task.id = std::move(id);
    task.fileName = std::move(name);
    task.status = status;
    task.progress = progress;
    // File information is attached only when there is an address. A task can therefore be
    // successful and have none, as the .docx chip does.
    if (!url.isEmpty()) {
        UploadFileInfo info;
        info.fileUrl = url;
        task.fileInfo = info;
    }
    return task;
}

// The cubits and the bar are all created with the page as parent, so deleting the returned page
// frees the lot.
QWidget *inputBar(InputScene scene)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, QColor(ui::palette::pageBackgroundLight));
    page->setPalette(p);
    ChatInputCubit *input = scene.group ? ChatInputCubit::group(page) : ChatInputCubit::desktop(page);
    auto *upload = new ChatUploadCubit(QStringLiteral("gallery"), nullptr, page);
    auto *auth = new AuthCubit(page);
    AuthState signedIn;
    UserAvatarBriefResponse mine;
    // Has to equal args.avatarCode below, so that the avatar the bar is opened for is among the
    // signed-in user's own.
    mine.avatarCode = QStringLiteral("mine");
    signedIn.avatars = QList<UserAvatarBriefResponse>{mine};
    auth->emit(signedIn);

    input->textController()->setText(scene.text);
    // Starts from the cubit's current state, taken after the text was set, so what the group or
    // desktop factory and the text change put there survives. Only the fields listed are
    // overwritten.
    ChatInputState s = input->state();
    s.isThinking = scene.state.isThinking;
    s.isNetworkEnabled = scene.state.isNetworkEnabled;
    s.isAgentEnabled = scene.state.isAgentEnabled;
    s.isDesktopVoiceRecording = scene.state.isDesktopVoiceRecording;
    s.recognitionStatus = scene.state.recognitionStatus;
    input->emit(s);
    ChatUploadState uploads;
    uploads.tasks = scene.tasks;
    upload->emit(uploads);

    DesktopInputBarArgs args;
    args.onSend = [] {};
    args.onStop = [] {};
    // A group scene gets no attach callback and, further down, no upload cubit. The two belong
    // together, so tasks in a group scene would not reach the bar.
    if (!scene.group)
        args.onAttach = [] {};
    args.isStreaming = scene.streaming;
    args.avatarCode = QStringLiteral("mine");
    args.auth = auth;
    auto *bar = new DesktopInputBar(input, scene.group ? nullptr : upload, args, page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 12);
    // The stretch takes up the spare height and keeps the bar at the bottom of the page, leaving
    // room above it.
    column->addStretch(1);
    column->addWidget(bar);
    // Done last, when the bar already has its arguments and its place in the column.
    if (scene.menuOpen)
        bar->setAttachMenuOpen(true);
    return page;
}

// Registers the scenes during static initialisation; the constant's value itself carries no
// information.
const bool added = [] {
    const QSize size(760, 240);
    gallery::add("input", "empty", size, [] { return inputBar({}); });
    gallery::add("input", "text_four_lines_chinese", {760, 300}, [] {
        InputScene scene;
        // The long text is followed by four more lines, so there are at least five in all, one
        // more than the scene's name mentions.
        scene.text = gallery::longChinese() + QStringLiteral("\n第二行\n第三行\n第四行\n第五行");
        return inputBar(scene);
    });
    gallery::add("input", "text_long_english", {760, 300}, [] {
        InputScene scene;
        scene.text = gallery::longEnglish() + QLatin1Char(' ') + gallery::longEnglish();
        return inputBar(scene);
    });
    gallery::add(
        "input", "chips", {760, 320},
        [] {
            InputScene scene;
            scene.text = QStringLiteral("帮我看看这些文件");
            // The six chips cover the waiting, uploading, success and failed states. Success
            // appears three times: with an image address, without any address, and with an address
            // made from the name "broken". Two of the names are long enough to test shortening.
            scene.tasks = {uploadTask("1", QStringLiteral("季度报告.pdf"), UploadStatus::uploading, 0.35),
                           uploadTask("2", QStringLiteral("photo.PNG"), UploadStatus::success, 1.0,
                                      gallery::imageUrl("p1")),
                           uploadTask("3", QStringLiteral("flaky.txt"), UploadStatus::failed, 0.0),
                           uploadTask("4", gallery::longEnglish() + QStringLiteral(".docx"), UploadStatus::success, 1.0),
                           uploadTask("5", gallery::longChinese() + QStringLiteral(".txt"), UploadStatus::waiting, 0.0),
                           uploadTask("6", QStringLiteral("broken.jpg"), UploadStatus::success, 1.0,
                                      gallery::imageUrl("broken"))};
            return inputBar(scene);
        },
        600);
    gallery::add("input", "streaming", size, [] {
        InputScene scene;
        scene.streaming = true;
        return inputBar(scene);
    });
    gallery::add("input", "voice_recording", size, [] {
        InputScene scene;
        scene.text = QStringLiteral("我想问一下");
        // The recording flag and the recognition status are separate fields, and inputBar() copies
        // each one, so the scene sets both.
        scene.state.isDesktopVoiceRecording = true;
        scene.state.recognitionStatus = SpeechRecognitionStatus::listening;
        return inputBar(scene);
    });
    gallery::add("input", "toggles_on", size, [] {
        InputScene scene;
        scene.text = QStringLiteral("Search the web and think it through");
        scene.state.isThinking = true;
        scene.state.isNetworkEnabled = true;
        scene.state.isAgentEnabled = true;
        return inputBar(scene);
    });
    gallery::add("input", "group", size, [] {
        InputScene scene;
        scene.group = true;
        scene.state.isNetworkEnabled = true;
        return inputBar(scene);
    });
    gallery::add("input", "attach_menu_open", {760, 280}, [] {
        InputScene scene;
        scene.menuOpen = true;
        return inputBar(scene);
    });
    return true;
}();

}  // namespace
