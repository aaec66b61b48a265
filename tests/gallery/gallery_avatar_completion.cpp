// The avatar completion chat: the avatar thinking, an answer streaming, a stopped turn and
// a failed one, with long Chinese and English texts.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/presentation/avatar_completion/avatar_completion_cubit.h"
#include "app/presentation/avatar_completion/avatar_completion_screen.h"

using namespace app;

namespace gallery_avatar_completion {

// Registers gallery entries that show the chat screen frozen in chosen states. Each entry's lambda
// builds a message list on top of opening() and passes it to completionScreen(), which emits it
// into the cubit the screen already owns. That cubit's HTTP client points at the base address kept
// here in a function-local static, so the stalling service is started on first use and shared by
// the later screens.
QString stalling()
{
    static const QString base = gallery::stallingService({{"POST", "/api/v2/personality/soul-forge/chat/stream"}});
    return base;
}

// The braces fill the message by position (id, text, user flag, status), so the order must follow
// the type's own. Both strings come in by value and are moved on.
AvatarCompletionMessage said(QString id, QString text, bool user, ChatMessageStatus status = ChatMessageStatus::completed)
{
    return {std::move(id), std::move(text), user, status};
}

// Ends on the user's turn, so an answer appended by the caller follows naturally. The ids are
// fixed, so a list that takes this twice holds duplicates until it renumbers them.
QList<AvatarCompletionMessage> opening()
{
    return {said(QStringLiteral("a1"),
                 QStringLiteral("你好！我是你的新分身。我们先来聊聊 **Ta 的性格**：\n\n- 说话风格是温和还是直接？\n- 平时喜欢聊哪些话题？"),
                 false),
            said(QStringLiteral("u1"), gallery::longChinese(), true)};
}

AvatarCompletionScreen *completionScreen(QList<AvatarCompletionMessage> messages, bool streaming, int step)
{
    AvatarCompletionHolders holders;
    holders.completion = std::make_unique<AvatarCompletionCubit>(
        std::make_shared<PersonalityUserAvatarRepositoryImpl>(std::make_shared<HttpClient>(stalling())));
    holders.initialize = false;
    auto *screen = new AvatarCompletionScreen(QStringLiteral("AV1002"), QString(), std::move(holders));
    // The holders were moved into the screen, so the cubit can be reached only through the screen
    // from here on.
    AvatarCompletionCubit *cubit = screen->cubit();
    cubit->emit(cubit->state().copyWith({.avatarCode = QStringLiteral("AV1002"), .userIntent = QString(),
                                         .isStreaming = streaming, .messages = std::move(messages),
                                         .currentStep = step}));
    return screen;
}

// Registration is a side effect of initialising this constant; the returned true only gives it a
// value. Widgets need a running application, so the builders are passed as lambdas and not called
// here.
const bool completionEntries = [] {
    const QSize phone(390, 844);
    gallery::add("avatar_completion", "thinking", phone, [] {
        QList<AvatarCompletionMessage> m = opening();
        m.append(said(QStringLiteral("a2"), QString(), false, ChatMessageStatus::thinking));
        return completionScreen(m, true, 2);
    }, 400);
    gallery::add("avatar_completion", "streaming", phone, [] {
        QList<AvatarCompletionMessage> m = opening();
        // The partial answer joins prose, an image marker and a last sentence that breaks off
        // midway.
        m.append(said(QStringLiteral("a2"),
                      QStringLiteral("明白了。") + gallery::longEnglish()
                          + QStringLiteral("\n\n[IMAGE]https://img.example/sf.png[/IMAGE]\n\n接下来，Ta 遇到陌生人时会"),
                      false, ChatMessageStatus::streaming));
        return completionScreen(m, true, 2);
    }, 400);
    gallery::add("avatar_completion", "stopped", phone, [] {
        QList<AvatarCompletionMessage> m = opening();
        // One stopped turn keeps partial text above the pause line; a3 below has the pause line
        // alone.
        m.append(said(QStringLiteral("a2"), QStringLiteral("好的，我先整理一下你说的内容\n\n已暂停"), false,
                      ChatMessageStatus::cancelled));
        m.append(said(QStringLiteral("u2"), gallery::longEnglish(), true));
        m.append(said(QStringLiteral("a3"), QStringLiteral("已暂停"), false, ChatMessageStatus::cancelled));
        return completionScreen(m, false, 1);
    }, 400);
    gallery::add("avatar_completion", "failed", phone, [] {
        QList<AvatarCompletionMessage> m = opening();
        m.append(said(QStringLiteral("a2"), QStringLiteral("说到一半\n\n网络连接失败，请检查网络设置"), false,
                      ChatMessageStatus::error));
        return completionScreen(m, false, 1);
    }, 400);
    // Scrolled to its end: the last answer clears the input.
    gallery::add("avatar_completion", "long_dialogue", phone, [] {
        QList<AvatarCompletionMessage> m;
        for (int i = 0; i < 4; ++i) {
            m.append(opening());
            m.last().id += QString::number(i);
            m.first().id += QString::number(i);
            m.append(said(QStringLiteral("b%1").arg(i), gallery::longEnglish(), false));
        }
        // Each of the four rounds adds three messages, with opening() repeating its ids, so all
        // twelve are renumbered by position, m0 to m11, to make them unique.
        for (int i = 0; i < m.size(); ++i)
            m[i].id = QStringLiteral("m%1").arg(i);
        AvatarCompletionScreen *screen = completionScreen(m, false, 4);
        screen->resize(390, 844);
        return screen;
    }, 800);
    return true;
}();

}  // namespace gallery_avatar_completion
