// Chat bubbles in each kind and state: the user's text and files, thinking, arriving,
// a finished answer with every kind of part, a failed message, share mode, and the
// typing dots.

#include "tests/gallery/gallery.h"

#include "app/presentation/chat/bubble/chat_bubble.h"
#include "app/presentation/chat/bubble/three_dots_loading.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

using namespace app;

namespace gallery_bubble {

// Lays chat bubbles out in a white column, one gallery entry for each group of states. Small
// helpers build the data from the inside out: content parts and tool calls go into a message,
// row() wraps the message with an avatar image, and page() makes a bubble for each row. For an
// image part the text argument is stored as the image's address; for other kinds it is the text
// itself. The typing dots are shown on their own, without a message.
MessageContentItem part(MessageContentType type, const QString &text)
{
    MessageContentItem item;
    item.type = type;
    if (type == MessageContentType::image)
        item.imageUrl = text;
    else
        item.text = text;
    return item;
}

// Gives the two stages of one call: running with no output, or completed with an output beside it.
// The arguments are a JSON string, not a parsed object.
MessageContentItem tool(bool withResult)
{
    MessageContentItem item;
    item.type = MessageContentType::tool;
    ToolCallEventData call;
    call.name = QStringLiteral("web_search");
    call.arguments = QStringLiteral("{\"query\": \"二次方程 求根公式\", \"limit\": 5}");
    call.status = withResult ? QStringLiteral("completed") : QStringLiteral("running");
    call.content = QStringLiteral("正在搜索网页…");
    item.toolCalls = QList<ToolCallEventData>{call};
    if (withResult) {
        ToolOutputEventData out;
        out.output = QStringLiteral("5 results");
        item.toolOutputs = QList<ToolOutputEventData>{out};
    }
    return item;
}

// Every message starts with the id g1. The share entry depends on this, and a row that must be
// told apart has to change its id.
ChatMessage msg(ChatMessageRole role, ChatMessageStatus status, const QString &content = {})
{
    ChatMessage m;
    m.id = QStringLiteral("g1");
    m.role = role;
    m.status = status;
    m.content = content;
    return m;
}

// The rows are read only while the column is built.
QWidget *page(QList<ChatBubbleData> rows)
{
    auto *page = new QWidget;
    // Without auto-fill, a widget placed inside another does not paint its palette's Window
    // colour, and the white set below would not show.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (const ChatBubbleData &row : rows) {
        // Created without a parent; adding it to the layout makes the page its owner.
        auto *bubble = new ChatBubble(nullptr);
        bubble->setData(row);
        column->addWidget(bubble);
    }
    // The stretch takes up the spare height, so short conversations stay at the top and are not
    // spread over the page.
    column->addStretch(1);
    return page;
}

// The message is moved in. User and assistant rows receive the same avatar image.
ChatBubbleData row(ChatMessage m)
{
    ChatBubbleData d;
    d.message = std::move(m);
    d.avatarUrl = gallery::imageUrl(QStringLiteral("p1"));
    return d;
}

// The plain content stays empty: what there is to show is in the parts, in the order thinking,
// tool call, text, image.
ChatMessage fullAnswer()
{
    ChatMessage m = msg(ChatMessageRole::assistant, ChatMessageStatus::completed);
    m.ratingStatus = MessageRatingStatus::liked;
    // The text part mixes a heading, inline and display formulas, a list, code and a quote.
    // Backslashes are doubled for C++, so \\frac reaches the bubble as \frac. The image address is
    // wrapped in backticks, so the bubble receives it with those marks around it.
    m.contentItems = QList<MessageContentItem>{
        part(MessageContentType::thinking, QStringLiteral("用户想知道二次方程的解法。先给出求根公式，再说明判别式的作用。")),
        tool(true),
        part(MessageContentType::text,
             QStringLiteral("## 求根公式\n对于 $ax^2+bx+c=0$：\n\n$$x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}$$\n\n"
                            "- 判别式 **$\\Delta=b^2-4ac$**\n- `Δ < 0` 时没有实根\n\n> 记住公式，多做练习。")),
        part(MessageContentType::image, QStringLiteral("`") + gallery::imageUrl(QStringLiteral("p2")) + QStringLiteral("`")),
    };
    return m;
}

// Initialising this constant registers the entries; the bubbles are made inside the lambdas, once
// a widget can exist.
const bool added = [] {
    gallery::add("bubble", "user_text", {560, 420}, [] {
        return page({row(msg(ChatMessageRole::user, ChatMessageStatus::completed, QStringLiteral("你好！"))),
                     row(msg(ChatMessageRole::user, ChatMessageStatus::completed,
                             gallery::longChinese() + QStringLiteral("\n") + gallery::longChinese()))});
    });
    gallery::add("bubble", "user_files", {900, 620}, [] {
        ChatMessage m = msg(ChatMessageRole::user, ChatMessageStatus::completed, QStringLiteral("请帮我看看这些文件"));
        // All the files share one id, and the last field keeps its default.
        const auto file = [](const QString &name, const QString &type, const QString &url) {
            return UploadedFileInfo{QStringLiteral("f"), name, type, url, {}};
        };
        // Only the photo has an address; the documents pass an empty one. Its name and type are in
        // upper case while the other files use lower case, so both spellings appear.
        m.uploadedFiles = QList<UploadedFileInfo>{
            file(QStringLiteral("photo.PNG"), QStringLiteral("PNG"), gallery::imageUrl(QStringLiteral("p3"))),
            file(QStringLiteral("2026年度季度财务报告与预算说明（最终版）.docx"), QStringLiteral("docx"), {}),
            file(QStringLiteral("slides.pptx"), QStringLiteral("pptx"), {}),
            file(QStringLiteral("data.csv"), QStringLiteral("csv"), {})};
        return page({row(m)});
    }, 400);
    gallery::add("bubble", "thinking_streaming", {900, 380}, [] {
        // The tool call has no output yet and the text stops midway. The two rows above it in the
        // page are in the thinking state and carry no text.
        ChatMessage streaming = msg(ChatMessageRole::assistant, ChatMessageStatus::streaming);
        streaming.contentItems = QList<MessageContentItem>{
            tool(false), part(MessageContentType::text, QStringLiteral("正在为你整理答案，首先"))};
        return page({row(msg(ChatMessageRole::user, ChatMessageStatus::thinking)),
                     row(msg(ChatMessageRole::assistant, ChatMessageStatus::thinking)), row(streaming)});
    });
    gallery::add("bubble", "answer_completed", {900, 900}, [] { return page({row(fullAnswer())}); }, 600);
    gallery::add("bubble", "answer_english", {640, 560}, [] {
        // Pairs a timed-out answer that still has its text with audio marked as playing.
        ChatMessage m = msg(ChatMessageRole::assistant, ChatMessageStatus::timeout,
                            QStringLiteral("**Short answer.** ") + gallery::longEnglish() + QStringLiteral("\n\n")
                                + gallery::longEnglish());
        m.audioPlaybackStatus = AudioPlaybackStatus::playing;
        return page({row(msg(ChatMessageRole::user, ChatMessageStatus::completed,
                             gallery::longEnglish() + QLatin1Char(' ') + gallery::longEnglish())),
                     row(m)});
    });
    // The last row is a completed answer with neither text nor parts, the emptiest message a
    // bubble can be given here.
    gallery::add("bubble", "error_and_empty", {900, 420}, [] {
        return page({row(msg(ChatMessageRole::user, ChatMessageStatus::error, QStringLiteral("这条消息没有发出去"))),
                     row(msg(ChatMessageRole::assistant, ChatMessageStatus::error, QStringLiteral("回答中断了。"))),
                     row(msg(ChatMessageRole::assistant, ChatMessageStatus::completed))});
    });
    gallery::add("bubble", "share_mode", {900, 300}, [] {
        ChatBubbleData selected = row(msg(ChatMessageRole::assistant, ChatMessageStatus::completed,
                                          QStringLiteral("这条回答被选中了。")));
        selected.isShareMode = true;
        // Both rows carry the same selection, g1. This row has that id from msg(), so it counts as
        // selected.
        selected.selectedMessageIds = {QStringLiteral("g1")};
        ChatMessage other = msg(ChatMessageRole::user, ChatMessageStatus::completed, QStringLiteral("这条没有选中"));
        // The new id must be set before row() takes its copy. As g2 is not in the selection, this
        // row stays unselected.
        other.id = QStringLiteral("g2");
        ChatBubbleData unselected = row(other);
        unselected.isShareMode = true;
        unselected.selectedMessageIds = {QStringLiteral("g1")};
        return page({selected, unselected});
    });
    gallery::add("bubble", "typing_dots", {120, 40}, [] {
        auto *box = new QWidget;
        box->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(box);
        // The layout makes the box the owner of the dots. This QColor constructor ignores the
        // alpha byte, so the colour is an opaque grey with 0x99 in each channel.
        layout->addWidget(new ThreeDotsLoading(6, 10, QColor(0xFF999999), 1200));
        return box;
    }, 700);
    return true;
}();

}  // namespace
