// The desktop side bar pieces, the actions bar, the page frame and the sheet frame.

#include "tests/gallery/gallery.h"

#include "app/ui/kit/desktop_actions_bar.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/desktop_container.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/safe_gesture_detector.h"
#include "app/ui/kit/slidable_action_item.h"

#include <QDateTime>
#include <QLabel>
#include <QVBoxLayout>

using namespace app::ui;

namespace gallery_desktop {

// Registers sample widgets with the gallery while static objects are being initialised:
// barEntries, actionEntries and frameEntries exist for the gallery::add calls in their
// initialisers. An entry pairs a name and a size with a lambda that builds a widget tree and
// returns it. The side bar samples go through sideBar(), most of them with rows from
// conversations(), and the actions bar samples through actions(). The callbacks handed to the
// widgets do nothing, so a sample shows a state and leads nowhere. Row times are decimal text in
// milliseconds since the epoch and follow the clock of the run.
QString ms(const QDateTime &t) { return QString::number(t.toMSecsSinceEpoch()); }

// Returns six rows that differ in what they lack or exceed. Callers open rows by list index, so
// the order matters: index 0 is id 1, the one pinned row.
QList<ConversationBarItem> conversations()
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<ConversationBarItem> out;
    // Takes its arguments in a handier order than the fields of ConversationBarItem, where type
    // and url come before the title. Name and title are plain strings here, so an absent one has
    // to be made afterwards with reset().
    auto add = [&](qint64 id, QString name, QString title, std::optional<int> unread, QString time, bool pinned,
                   int type = 1, std::optional<QList<std::optional<QString>>> members = std::nullopt,
                   std::optional<QString> url = std::nullopt) {
        out.append({id, type, name, url, title, unread, time, pinned, members});
    };
    add(1, QStringLiteral("小助手"), QStringLiteral("今天想聊点什么？"), 3, ms(QDateTime(now.date(), QTime(9, 5))), true, 1,
        std::nullopt, gallery::imageUrl("p1"));
    add(2, gallery::longChinese(), gallery::longEnglish(), 250, ms(now.addDays(-1)), false, 1, std::nullopt,
        gallery::imageUrl("p2"));
    // Five members with no picture for the third. The date is 7 March of the running year, so its
    // distance from today changes, and early in the year it lies ahead.
    add(3, QStringLiteral("读书会"), QStringLiteral("三位分身正在讨论《红楼梦》"), 99,
        ms(QDateTime(QDate(now.date().year(), 3, 7), QTime(10, 0))), false, 2,
        QList<std::optional<QString>>{gallery::imageUrl("p3"), gallery::imageUrl("p4"), std::nullopt,
                                      gallery::imageUrl("p5"), gallery::imageUrl("p6")});
    // An unread count of 0 is a present value, unlike the nullopt of the next row. The member list
    // is present too, with two entries that have no picture.
    add(4, QStringLiteral("Study group"), gallery::longEnglish(), 0, QString(), false, 2,
        QList<std::optional<QString>>{std::nullopt, std::nullopt});
    add(5, QString(), QString(), std::nullopt, QStringLiteral("not a number"), false);
    // Index 4 is the fifth row, id 5. The add() call stored empty strings in these two optionals,
    // and reset() turns them into absent values. This has to follow the fifth add(), as index 4 is
    // out of range before it.
    out[4].avatarName.reset();
    out[4].lastSessionTitle.reset();
    add(6, QStringLiteral("旅行规划师"), QStringLiteral("下周去杭州的行程已经整理好了"), 5, ms(now.addDays(-40)), false, 1,
        std::nullopt, gallery::imageUrl("broken"));
    return out;
}

// Here openRow is a row index in the bar's model, not a conversation id. The default of -1, or an
// index past the last row, leaves the rows undragged.
QWidget *sideBar(DesktopConversationBar::Data data, int openRow = -1)
{
    auto *w = new QWidget;
    // Qt paints the palette's Window colour for a plain widget placed in another one when this
    // flag is set; otherwise the parent's background shows through.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(0xF8F8F8));
    w->setPalette(p);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DesktopHeaderBar);
    column->addWidget(new DesktopSearchBar(QStringLiteral("搜索"), {}, [] {}));
    // The callback must return a task, so the empty version is a coroutine: co_return makes it
    // one, and it finishes without waiting for anything.
    auto *bar = new DesktopConversationBar({.onRefresh = [] () -> QCoro::Task<> { co_return; }});
    bar->setData(data);
    // The row count is known after setData(), so the drag comes after it. No end of the drag is
    // sent here, which leaves the row as the update of -200 puts it.
    if (openRow >= 0 && openRow < bar->model()->rowCount())
        bar->listView()->slide(openRow)->dragUpdate(-200);
    // The list has the one stretch factor in the column, so it takes the height that the header
    // and the search bar leave.
    column->addWidget(bar, 1);
    return w;
}

// The value itself is unimportant; the initialiser runs for its calls. The order of static
// initialisation between source files is not fixed, so gallery::add must not depend on another
// file's objects being ready.
const bool barEntries = [] {
    gallery::add("desktop", "sidebar_filled", {320, 640}, [] {
        return sideBar({.conversations = conversations(), .selectedId = 2, .pagingAllowed = true, .loggedIn = true});
    }, 700);
    // In the list passed in, index 1 is id 2 while the selection is id 1, so the dragged row and
    // the selected one are different conversations.
    gallery::add("desktop", "sidebar_row_open", {320, 360}, [] {
        return sideBar({.conversations = conversations(), .selectedId = 1, .loggedIn = true}, 1);
    }, 700);
    gallery::add("desktop", "sidebar_pinned_open", {320, 360}, [] {
        return sideBar({.conversations = conversations(), .loggedIn = true}, 0);
    }, 700);
    gallery::add("desktop", "sidebar_logged_out", {320, 480}, [] { return sideBar({}); });
    gallery::add("desktop", "sidebar_loading", {320, 480}, [] { return sideBar({.loading = true, .loggedIn = true}); });
    gallery::add("desktop", "sidebar_empty", {320, 480}, [] { return sideBar({.loggedIn = true}); });
    gallery::add("desktop", "sidebar_error", {320, 480}, [] {
        return sideBar({.errorMessage = QStringLiteral("网络连接失败，请检查网络后重试"), .pagingAllowed = true,
                        .loggedIn = true});
    });
    return true;
}();

// Overwrites onGift, onHistory and onNewChat, so values a caller sets for these are lost. The
// samples vary the other options, and a callback they leave out keeps its default.
DesktopActionsBar *actions(DesktopActionsBar::Options o)
{
    auto noop = [] {};
    o.onGift = noop;
    o.onHistory = noop;
    o.onNewChat = noop;
    return new DesktopActionsBar(std::move(o));
}

// The builders copy noop because they may be called after this initialiser has returned; a
// reference to the local would dangle by then.
const bool actionEntries = [] {
    auto noop = [] {};
    gallery::add("desktop", "actions_avatar", {900, 72}, [noop] {
        return actions({.title = QStringLiteral("小助手"), .pictures = QStringList{gallery::imageUrl("p1")},
                        .liked = true, .onPin = noop, .onDelete = noop, .onLike = noop, .onEdit = noop});
    }, 600);
    gallery::add("desktop", "actions_group_pinned", {900, 72}, [noop] {
        return actions({.title = gallery::longChinese(),
                        .pictures = QStringList{gallery::imageUrl("p2"), gallery::imageUrl("p3"), gallery::imageUrl("p4")},
                        .pinned = true, .onPin = noop, .onDelete = noop, .onLike = noop});
    }, 600);
    gallery::add("desktop", "actions_no_identity", {900, 72}, [] { return actions({}); });
    gallery::add("desktop", "actions_long_english", {700, 72}, [noop] {
        return actions({.title = gallery::longEnglish(), .pictures = QStringList{gallery::imageUrl("broken")},
                        .onPin = noop});
    }, 600);
    gallery::add("desktop", "actions_compact", {700, 72}, [noop] {
        return actions({.title = QStringLiteral("小助手"), .pictures = QStringList{gallery::imageUrl("p1")},
                        .compact = true, .onPin = noop, .onBack = noop});
    }, 600);
    return true;
}();

// Returns the same widget so that the call can wrap a new expression. It edits a copy of the
// palette and sets it back, which keeps the other colour roles.
QWidget *withBackground(QWidget *w, QColor c)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    return w;
}

// A list row's one line of text, cut with an ellipsis to the width it has, as list rows are.
class ElidedRowText : public QLabel {
public:
    // The text is kept but not given to the label yet: the width is unknown here, and the first
    // resize event sets the visible text.
    explicit ElidedRowText(const QString &text) : m_full(text)
    {
        setMinimumHeight(58);
        setIndent(16);
        // With Ignored the layout disregards the text's preferred width, so a long text can't
        // widen the row, and changing the text during a resize doesn't alter the width asked for.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Takes off the indent on the left and 16 on the right: at a width of 360, 360 - 16 - 16
        // leaves 328 for the text. Below 32 the result would be negative, so it stops at 0.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width() - indent() - 16)));
    }

private:
    // Stays uncut, so a row that grows again gets back the words an earlier, narrower width
    // removed.
    QString m_full;
};

const bool frameEntries = [] {
    gallery::add("frame", "sheet_history", {824, 560}, [] {
        auto *content = new QLabel(QStringLiteral("对话历史的内容"));
        content->setAlignment(Qt::AlignCenter);
        return new BottomSheetContainer(content, QStringLiteral("对话历史"), [] {});
    });
    gallery::add("frame", "nav_bars", {420, 300}, [] {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new CustomNavigationBar({.title = QStringLiteral("设置"), .backgroundColor = Qt::white,
                                                   .bottomBorderColor = QColor(0xF3F4F6)}));
        column->addWidget(new CustomNavigationBar(
            {.title = gallery::longChinese(),
             .rightView = new NavigationItem(QStringLiteral("search")),
             .backButtonType = BackButtonType::circle}));
        column->addWidget(new CustomNavigationBar({.title = gallery::longEnglish(), .showBack = false}));
        column->addWidget(new CustomNavigationBar(
            {.title = QStringLiteral("右侧"), .rightView = new NavigationItem(QStringLiteral("close")), .showBack = false}));
        // The stretch takes the spare height, so the four bars stay at the top instead of being
        // spread out.
        column->addStretch(1);
        return new CustomBgView(w);
    });
    gallery::add("frame", "bg_bottom", {375, 400}, [] {
        auto *label = new QLabel(QStringLiteral("底部背景"));
        label->setAlignment(Qt::AlignCenter);
        return new CustomBgView(label, QString(), QColor(0xEEF2F6), BackgroundPosition::bottom);
    });
    gallery::add("frame", "slidable_rows", {360, 260}, [] {
        auto *w = withBackground(new QWidget, Qt::white);
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        auto row = [](const QString &text) { return withBackground(new ElidedRowText(text), QColor(0xFAFAFA)); };
        auto *a = SlidableActionItem::deleteAction(row(QStringLiteral("删除预设")), [] {});
        auto *b = SlidableActionItem::topWithDelete(row(QStringLiteral("置顶和删除")), [] {}, [] {}, [] {});
        auto *c = SlidableActionItem::unpinWithDelete(row(QStringLiteral("取消置顶和删除")), [] {}, [] {}, [] {});
        // Created last but added first: this row is left out of the loop below, so it stays
        // undragged above the three dragged ones and shows a long text being cut.
        auto *closed = SlidableActionItem::topWithDelete(row(gallery::longChinese()), [] {}, [] {}, [] {});
        column->addWidget(closed);
        // The drag of -400 is larger than the sample's width of 360, so it asks for more than a
        // full row of travel.
        for (SlidableActionItem *item : {a, b, c}) {
            item->controller()->dragUpdate(-400);
            column->addWidget(item);
        }
        return w;
    });
    return true;
}();

}  // namespace
