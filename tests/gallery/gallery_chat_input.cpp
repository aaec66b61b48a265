// The phone chat input: the plain and typed field, voice mode, streaming, signed out,
// attachment tiles in each state, and the recording overlay inside and outside.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/core/utils/text_controller.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/presentation/chat/input/chat_input.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"

#include <QVBoxLayout>

using namespace app;

namespace gallery_chat_input {

// Each entry describes one state of the chat input as a Setup, and inputPage turns it into cubits,
// a ChatInput at the bottom of a page, and cubit calls that bring about that state. Upload tasks
// are emitted before the view is built, while text, voice mode and recording are applied to the
// input cubit after it. The entries are registered while the program's static objects are
// initialised, and each passes a lambda that builds its page, not a finished widget.
std::shared_ptr<AuthCubit> signedInAuth(bool signedIn)
{
    auto auth = std::make_shared<AuthCubit>();
    UserInfo user;
    user.userId = QStringLiteral("u1");
    auth->emit(signedIn ? AuthState::authenticated(QStringLiteral("t"), user) : AuthState::unauthenticated());
    return auth;
}

UploadTask task(QString id, QString name, QString kind, UploadStatus status, double progress = 0)
{
    UploadTask t;
    t.id = std::move(id);
    t.fileName = std::move(name);
    t.fileKind = std::move(kind);
    t.fileSize = QStringLiteral("1.2 MB");
    t.status = status;
    t.progress = progress;
    return t;
}

// The defaults describe a signed-in, idle, empty field, so an entry names only what differs.
// Designated initialisers must follow declaration order, which is why .streaming comes before
// .text in the entries; reordering the fields breaks them.
struct Setup {
    bool signedIn = true;
    bool streaming = false;
    QString text{};
    bool voiceMode = false;
    bool tasks = false;
    // Three cases: no value means no recording, false means recording inside the button, true
    // means recording outside it.
    std::optional<bool> recordingOutside{};
    bool simple = false;
};

// A page-coloured frame with the input at its bottom; it owns the holders.
QWidget *inputPage(const Setup &setup)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF6));
    page->setPalette(p);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    ChatInputCubit *input = setup.simple ? ChatInputCubit::simple(page) : ChatInputCubit::desktop(page);
    auto *upload = new ChatUploadCubit(QStringLiteral("a1"),
                                       std::make_shared<AiChatRepositoryImpl>(std::make_shared<HttpClient>(QStringLiteral("http://127.0.0.1:9"))),
                                       page);
    if (setup.tasks) {
        ChatUploadState s = upload->state();
        // Built on its own because task() has no parameter for an error message.
        UploadTask failed = task(QStringLiteral("t2"), QStringLiteral("季度报告终稿（修订版）.pdf"), QStringLiteral("pdf"), UploadStatus::failed);
        failed.errorMessage = QStringLiteral("上传失败");
        // One tile uploading, one failed and two finished, of which one is an image and one a
        // document.
        s.tasks = {task(QStringLiteral("t1"), QStringLiteral("合同草案.docx"), QStringLiteral("word"), UploadStatus::uploading, 0.45),
                   failed,
                   task(QStringLiteral("t3"), QStringLiteral("picture.bmp"), QStringLiteral("image"), UploadStatus::success),
                   task(QStringLiteral("t4"), QStringLiteral("data.xlsx"), QStringLiteral("excel"), UploadStatus::success)};
        upload->emit(s);
    }
    ChatInputArgs args;
    args.onSend = [] {};
    args.onStop = [] {};
    args.onAddAttachment = [] {};
    args.isStreaming = setup.streaming;
    args.auth = signedInAuth(setup.signedIn);
    auto *view = new ChatInput(input, upload, std::move(args), page);
    column->addWidget(view);
    if (!setup.text.isEmpty())
        input->textController()->setText(setup.text);
    // This flips the mode rather than setting it, so a single call relies on the cubit starting
    // with voice mode off.
    if (setup.voiceMode)
        input->toggleVoiceMode();
    // Tests whether a value is present, not the value itself, so false also enters this branch.
    if (setup.recordingOutside) {
        QList<double> levels;
        // A fixed curve instead of random levels, so the bars are the same on every run. The
        // values stay between 0.4 and 1.5: i = 0 gives 0.4, and i = 2 gives 0.4 + 1.1 * sin(1.4),
        // about 1.48.
        for (int i = 0; i < 18; ++i)
            levels.append(0.4 + 1.1 * std::abs(std::sin(i * 0.7)));
        // Voice mode is set in the same state as the recording, so the recording entries leave
        // Setup::voiceMode alone. Setting both would be redundant.
        input->emit(input->state().copyWith({.isRecording = true,
                                             .isRecordingOutsideButton = *setup.recordingOutside,
                                             .recordingVolumeHistory = levels,
                                             .isVoiceMode = true}));
    }
    return page;
}

// The lambda is called on the spot, and the bool exists only to give that call a place at
// namespace scope.
const bool chatInputEntries = [] {
    const QSize size(390, 240);
    gallery::add("chat_input", "empty", size, [] { return inputPage({}); }, 100);
    gallery::add("chat_input", "typed", size, [] {
        return inputPage({.text = QStringLiteral("帮我把这份合同的要点整理成表格，并标出风险条款 — and summarise it in English too")});
    }, 100);
    gallery::add("chat_input", "voice_mode", size, [] { return inputPage({.voiceMode = true}); }, 100);
    gallery::add("chat_input", "streaming", size, [] { return inputPage({.streaming = true, .text = QStringLiteral("继续")}); }, 100);
    gallery::add("chat_input", "signed_out", size, [] { return inputPage({.signedIn = false}); }, 100);
    gallery::add("chat_input", "simple", size, [] { return inputPage({.simple = true}); }, 100);
    gallery::add("chat_input", "attachments", size, [] { return inputPage({.tasks = true}); }, 300);
    gallery::add("chat_input", "recording", size, [] { return inputPage({.recordingOutside = false}); }, 400);
    gallery::add("chat_input", "recording_outside", size, [] { return inputPage({.recordingOutside = true}); }, 400);
    return true;
}();

}  // namespace gallery_chat_input
