// The phone's money pages: the withdrawal form (loading, failed, empty, filled, with
// messages under the fields), the records (loading, empty, cards in every state), the
// cancel dialog, the detail sheet in each banner state, the invite screen (filled,
// empty, failed) and the points page (signed out, empty, filled), with long Chinese and
// English texts.

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/data/repositories/withdraw_repository.h"
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "app/presentation/money/invite_screen.h"
#include "app/presentation/money/money_widgets.h"
#include "app/presentation/money/points_detail_screen.h"
#include "app/presentation/money/withdraw_records_view.h"
#include "app/presentation/money/withdraw_screen.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/presentation/invites/invites_widgets.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTimer>

using namespace app;
using namespace app::money;

namespace gallery_invites {
// Registers the phone's money pages in fixed states. Helpers build each screen over a service that
// stalls, then push a state into its cubit; since no reply comes, that state stays in place. Most
// of the sample data comes from the two gallery_invites functions declared here, which record()
// and inviteCode() adapt for the phone. The entries at the end combine these helpers, and some
// also act on the finished screen, by filling in fields, scrolling or confirming.
WithdrawRecord withdrawal(qint64 id, double amount, qint64 approved, qint64 payment, std::optional<QString> remark, bool longTexts);
// Declared by hand rather than through a header, so a parameter list changed at the definition
// shows up only when linking.
InviteCodeInfo inviteCode(const QString &name, std::optional<QString> code, int users, bool longTexts);
}

namespace gallery_money {

const QSize kPhone(375, 760);

// The static starts one service on first use, and every client shares its address. A request
// outside these methods and path lengths is not covered by the patterns.
QString quietService()
{
    static const QString base = gallery::stallingService({
        {"GET", "/api/v2/*/*"}, {"GET", "/api/v2/*/*/*"},  {"GET", "/api/v2/*/*/*/*"},  {"GET", "/api/v2/*/*/*/*/*"},
        {"POST", "/api/v2/*/*/*"}, {"POST", "/api/v2/*/*/*/*"}, {"POST", "/api/v2/*/*/*/*/*"}});
    return base;
}

std::shared_ptr<HttpClient> quietClient() { return std::make_shared<HttpClient>(quietService()); }

// An application in a state, as the desktop pages' entries make it, with one invoice.
WithdrawRecord record(qint64 id, double amount, qint64 approved, qint64 payment, std::optional<QString> remark = std::nullopt,
                      bool longTexts = false)
{
    WithdrawRecord r = gallery_invites::withdrawal(id, amount, approved, payment, std::move(remark), longTexts);
    // Replaces whatever invoices the shared helper set.
    r.invoiceUrls = {QStringLiteral("https://files.mirelo.example/invoices/a.pdf")};
    return r;
}

// Each pair of numbers is the approval and the payment state, as in the `sheets` table further
// down: 1 and 2 is paid, 2 and 0 refused, 3 and 0 cancelled. `longTexts` reaches rows 9, 6 and 5;
// without it, row 5 has no remark at all. Id 9 must stay in the list, because the list entry marks
// that row as being cancelled.
QList<WithdrawRecord> sampleRecords(bool longTexts)
{
    return {record(9, 128.5, 0, 0, std::nullopt, longTexts),
            record(8, 300, 1, 1),
            record(7, 4800.75, 1, 2),
            record(6, 200, 2, 0, longTexts ? gallery::longChinese() : QStringLiteral("发票抬头与账户名不一致，请重新开具发票后再申请")),
            record(5, 100, 1, 3, longTexts ? std::optional(gallery::longEnglish()) : std::nullopt),
            record(4, 120, 3, 0, QStringLiteral("用户主动撤销")),
            record(3, 150, 1, 0)};
}

// The screen over a service that never answers, then in the state `shape` makes.
WithdrawScreen *withdrawScreen(int tab, const std::function<WithdrawState(WithdrawState)> &shape)
{
    auto *cubit = new WithdrawCubit(std::make_shared<WithdrawRepositoryImpl>(quietClient()));
    auto *screen = new WithdrawScreen(cubit);
    cubit->setParent(screen);
    screen->resize(kPhone);
    // Needs a TabController among the screen's children. The tab is switched before the state is
    // emitted, so the state set below comes last.
    if (tab == 1)
        screen->findChild<ui::TabController *>()->setIndex(1);  // at once, not sliding
    // `shape` gets the cubit's current state and returns the one to show, so an entry changes only
    // the parts it cares about. Emitting after the screen is built also lets this state replace
    // anything the constructor started.
    cubit->emit(shape(cubit->state()));
    return screen;
}

// Has the signature `shape` needs, so entries pass it by name when the balance is all they want.
WithdrawState loaded(const WithdrawState &s) { return s.success(WithdrawSummary{4745.5}); }

// Values go to the fields by position, so they must follow the order of the Field enum and not
// outnumber it. A shorter list leaves the remaining fields untouched.
void fill(WithdrawApplyTab *tab, const QStringList &values)
{
    for (int f = 0; f < values.size(); ++f) {
        QLineEdit *field = tab->field(WithdrawApplyTab::Field(f));
        field->setText(values.at(f));
        // setText() does not send textEdited, which Qt keeps for typing by the user. Sending it by
        // hand runs the handlers that typing would run.
        Q_EMIT field->textEdited(values.at(f));
    }
}

// The sheet gets a bare host and a record, with no cubit behind it. The host has its final size
// before the sheet is created.
QWidget *sheetOver(const WithdrawRecord &r)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("WithdrawScreen"));
    host->resize(kPhone);
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
    host->setPalette(palette);
    new WithdrawDetailSheet(r, host);
    return host;
}

// The desktop pages' invite code, possibly without a name, its second user without a time.
InviteCodeInfo inviteCode(std::optional<QString> name, int users, bool longTexts)
{
    // The shared helper takes a plain string, so a missing name goes in as an empty one. The next
    // line puts the optional back, which keeps "no name" distinct from an empty name; the move
    // must come after this read.
    InviteCodeInfo info = gallery_invites::inviteCode(name.value_or(QString()), QStringLiteral("INV8K2Q"), users, longTexts);
    info.avatarName = std::move(name);
    // With no list, or with fewer than two users, there is no second user to change.
    if (info.inviteDetails && info.inviteDetails->size() > 1)
        (*info.inviteDetails)[1].createdTime.reset();
    return info;
}

// Both repositories share one client. As in withdrawScreen(), the state is emitted once the screen
// stands.
InviteScreen *inviteScreen(const std::function<InviteState(InviteState)> &shape)
{
    const auto client = quietClient();
    auto *cubit = new InviteCubit(std::make_shared<AuthUserRepository>(client), std::make_shared<WithdrawRepositoryImpl>(client));
    auto *screen = new InviteScreen(cubit);
    cubit->setParent(screen);
    screen->resize(kPhone);
    cubit->emit(shape(cubit->state()));
    return screen;
}

// Odd rows earn and even rows spend: n = 1 gives +50 of type 1, n = 2 gives -20 of type 2. Each
// optional text drops out at its own interval, so the gaps fall on different rows: the name at 3,
// 7 and 11, the remark at 4 and 9, the time at 5 and 11.
UserPointsTransactionResponse transaction(int n, bool longTexts)
{
    UserPointsTransactionResponse t;
    t.pointsType = n % 2 ? 1 : 2;
    t.pointsAmount = n % 2 ? 50 * n : -10 * n;
    if (n % 4 != 3)
        t.avatarName = longTexts && n == 1 ? gallery::longEnglish() : QStringLiteral("小镜的分身");
    if (n % 5 != 4)
        t.remark = longTexts && n == 2 ? gallery::longChinese() : (n % 2 ? QStringLiteral("邀请奖励") : QStringLiteral("打赏分身"));
    // The time comes in two forms, a formatted text for odd rows and epoch milliseconds for even
    // ones. The text pads the day to two digits, so 7 becomes 07. Since n is used as a day in
    // December, it must lie between 1 and 31.
    if (n % 6 != 5)
        t.createTime = n % 2 ? QStringLiteral("2026-12-%1 09:00:00").arg(n, 2, 10, QLatin1Char('0'))
                             : QString::number(QDateTime(QDate(2026, 12, n), QTime(18, 30)).toMSecsSinceEpoch());
    return t;
}

QWidget *pointsScreen(bool signedIn, const std::function<PointsDetailState(PointsDetailState)> &shape)
{
    auto *auth = new AuthCubit;
    UserInfo me;
    me.userId = QStringLiteral("1001");
    // Set before the screen is made, so the screen starts with the right login.
    auth->emit(signedIn ? AuthState::authenticated(QStringLiteral("t"), me) : AuthState::unauthenticated());
    // The screen gets a function that makes the cubit instead of a cubit, so the code below has to
    // reach it through content().
    auto *screen = new PointsDetailScreen(auth, [] { return new PointsDetailCubit(std::make_shared<PointRepositoryImpl>(quietClient())); });
    auth->setParent(screen);
    screen->resize(kPhone);
    // Without content there is no cubit to shape, and `shape` is then not called.
    if (screen->content())
        screen->content()->cubit()->emit(shape(screen->content()->cubit()->state()));
    return screen;
}

// Works on its own copy of the state and appends rows numbered from 1. `more` sets two pages in
// total with the first one current; otherwise the first page is also the last.
PointsDetailState withRows(PointsDetailState s, int count, bool more, bool longTexts)
{
    UserPointsBalanceResponse balance;
    balance.remainingPoints = 12680;
    s.balance = balance;
    s.isInitialLoading = false;
    for (int n = 1; n <= count; ++n)
        s.records.append(transaction(n, longTexts));
    s.currentPage = 1;
    s.totalPages = more ? 2 : 1;
    return s;
}

}  // namespace gallery_money

namespace {

using namespace gallery_money;

// The lambda runs while `moneyEntries` is initialised and only registers; each screen is built by
// the inner lambda passed with its entry.
const bool moneyEntries = [] {
    // The withdrawal form.
    gallery::add("money", "withdraw_apply_loading", kPhone, [] { return withdrawScreen(0, [](WithdrawState s) { return s; }); });
    gallery::add("money", "withdraw_apply_failed", kPhone, [] {
        return withdrawScreen(0, [](WithdrawState s) { return s.failed(QStringLiteral("网络连接失败")); });
    });
    gallery::add("money", "withdraw_apply_empty", kPhone, [] { return withdrawScreen(0, loaded); });
    gallery::add("money", "withdraw_apply_filled", kPhone, [] {
        WithdrawScreen *screen = withdrawScreen(0, loaded);
        WithdrawApplyTab *tab = screen->applyTab();
        // Six values, one for each field in enum order.
        fill(tab, {QStringLiteral("1200.50"), QStringLiteral("招商银行北京分行营业部"), QStringLiteral("308100005019"), QStringLiteral("张三"),
                   QStringLiteral("11010119900307451X"), QStringLiteral("6225880123456789")});
        // 1572864 bytes are exactly 1.5 MiB, a size with a fraction to show.
        tab->takeInvoice({.path = QStringLiteral("/tmp/invoice.pdf"), .name = gallery::longChinese() + QStringLiteral(".pdf"), .size = 1572864});
        tab->agreementBox()->setChecked(true);
        // Delayed because the screen has not been returned yet, so its layout is not final. With
        // `screen` as context, the call is dropped if the screen is deleted first. The 200 is the
        // vertical margin kept around the button.
        QTimer::singleShot(30, screen, [tab] {
            if (auto *scroll = tab->findChild<QScrollArea *>())
                scroll->ensureWidgetVisible(tab->submitButton(), 0, 200);
        });
        return screen;
    }, 80);
    gallery::add("money", "withdraw_apply_errors", kPhone, [] {
        WithdrawScreen *screen = withdrawScreen(0, loaded);
        WithdrawApplyTab *tab = screen->applyTab();
        fill(tab, {QStringLiteral("99"), QStringLiteral("招"), QStringLiteral("30810000"), QStringLiteral("张"), QStringLiteral("1101011990"),
                   QStringLiteral("622588")});
        // The amount is raised to 100 for submit() and put back to 99 afterwards. submit()
        // therefore sees short values in the other fields but never the low amount, which arrives
        // as a later edit.
        tab->field(WithdrawApplyTab::amount)->setText(QStringLiteral("100"));
        Q_EMIT tab->field(WithdrawApplyTab::amount)->textEdited(QStringLiteral("100"));
        tab->takeInvoice({.path = QStringLiteral("/tmp/invoice.pdf"), .name = QStringLiteral("invoice.pdf"), .size = 2048});
        tab->agreementBox()->setChecked(true);
        tab->submit();
        tab->field(WithdrawApplyTab::amount)->setText(QStringLiteral("99"));
        Q_EMIT tab->field(WithdrawApplyTab::amount)->textEdited(QStringLiteral("99"));
        return screen;
    });
    gallery::add("money", "withdraw_apply_long_english", kPhone, [] {
        WithdrawScreen *screen = withdrawScreen(0, loaded);
        // Four values only, so the last two fields stay empty.
        fill(screen->applyTab(), {QStringLiteral("300"), gallery::longEnglish(), QStringLiteral("308100005019"), gallery::longEnglish()});
        screen->snackArea()->showMessage(gallery::longEnglish(), SnackArea::Kind::error, 60000);
        return screen;
    });

    // The records.
    gallery::add("money", "withdraw_records_loading", kPhone, [] {
        return withdrawScreen(1, [](WithdrawState s) { return loaded(s).copyWith({.isRecordsLoading = true}); });
    });
    gallery::add("money", "withdraw_records_empty", kPhone, [] {
        // An explicit empty list, whereas the loading entry above leaves the records as they were.
        return withdrawScreen(1, [](WithdrawState s) { return loaded(s).copyWith({.records = QList<WithdrawRecord>{}}); });
    });
    for (bool longTexts : {false, true}) {
        // `longTexts` is captured by value because the loop variable is gone by the time a stored
        // lambda could run.
        gallery::add("money", longTexts ? "withdraw_records_long_texts" : "withdraw_records_list", kPhone, [longTexts] {
            return withdrawScreen(1, [longTexts](WithdrawState s) {
                // Both variants have a cancellation under way. Id 9 is the first sample record,
                // while 0 matches none, so the long list has no row that is being cancelled.
                return loaded(s).copyWith({.records = sampleRecords(longTexts), .currentPage = qint64(1), .totalPages = qint64(2),
                                           .isCancelling = true, .cancellingId = qint64(longTexts ? 0 : 9)});
            });
        }, 100);
    }
    // Halfway through a swipe from the form to the records: the pages and the indicator.
    gallery::add("money", "withdraw_swiping", kPhone, [] {
        WithdrawScreen *screen = withdrawScreen(0, [](WithdrawState s) {
            return loaded(s).copyWith({.records = sampleRecords(false), .currentPage = qint64(1), .totalPages = qint64(1)});
        });
        // Tab 0 is the form and tab 1 the records, so 0.5 stops midway between them.
        screen->findChild<ui::TabController *>()->setAnimationValue(0.5);
        return screen;
    }, 100);
    gallery::add("money", "withdraw_records_scrolled", kPhone, [] {
        WithdrawScreen *screen = withdrawScreen(1, [](WithdrawState s) {
            return loaded(s).copyWith({.records = sampleRecords(false), .currentPage = qint64(1), .totalPages = qint64(1)});
        });
        // The scroll bar's maximum depends on the laid out rows, so it is read inside the timer
        // and not here.
        QTimer::singleShot(40, screen, [screen] {
            PaintedRowList *list = screen->recordsTab()->list();
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        });
        return screen;
    }, 100);

    // The cancel dialog and the detail sheet.
    gallery::add("money", "cancel_dialog", {WithdrawCancelDialog::kWidth, WithdrawCancelDialog::kHeight}, [] {
        auto *cubit = new WithdrawCubit(std::make_shared<WithdrawRepositoryImpl>(quietClient()));
        auto *dialog = new WithdrawCancelDialog(cubit, record(9, 128.5, 0, 0));
        cubit->setParent(dialog);
        return dialog;
    });
    gallery::add("money", "cancel_dialog_busy", {WithdrawCancelDialog::kWidth, WithdrawCancelDialog::kHeight}, [] {
        auto *cubit = new WithdrawCubit(std::make_shared<WithdrawRepositoryImpl>(quietClient()));
        auto *dialog = new WithdrawCancelDialog(cubit, record(9, 128.5, 0, 0));
        cubit->setParent(dialog);
        // Confirms at once. The service does not reply, so the dialog stays in the state that
        // confirming puts it in.
        dialog->confirm();
        return dialog;
    }, 60);
    // Payment 7 in the last row lies outside the 0 to 3 used by the others, to show the sheet with
    // a state it has no name for.
    const struct {
        const char *name;
        qint64 approved, payment;
        bool remark;
    } sheets[] = {{"sheet_review", 0, 0, false},   {"sheet_approved", 1, 0, false}, {"sheet_paying", 1, 1, false},
                  {"sheet_paid", 1, 2, false},     {"sheet_pay_failed", 1, 3, true}, {"sheet_refused", 2, 0, false},
                  {"sheet_refused_reason", 2, 0, true}, {"sheet_cancelled", 3, 0, true}, {"sheet_unknown", 1, 7, false}};
    for (const auto &entry : sheets) {
        // Copied out of the row because `sheets` is a local array that ends with this initialiser;
        // a reference kept in the lambda would dangle.
        const qint64 approved = entry.approved, payment = entry.payment;
        const bool remark = entry.remark;
        gallery::add("money", entry.name, kPhone, [approved, payment, remark] {
            WithdrawRecord r = record(11, 2600, approved, payment, remark ? std::optional(gallery::longChinese()) : std::nullopt);
            // The cancelled sheet gets four invoice entries, one of them just a space, so three
            // carry an address.
            if (approved == 3)
                r.invoiceUrls = {QStringLiteral("https://files.mirelo.example/a.pdf"), QStringLiteral(" "),
                                 QStringLiteral("https://files.mirelo.example/b.pdf"), QStringLiteral("https://files.mirelo.example/c.pdf")};
            // Puts the long bank name on the sheet_paying entry alone.
            if (approved == 1 && payment == 1)
                r.bankName = gallery::longEnglish();
            return sheetOver(r);
        }, 60);
    }

    // The invite screen.
    gallery::add("money", "invite_loading", kPhone, [] { return inviteScreen([](InviteState s) { return s; }); });
    gallery::add("money", "invite_filled", kPhone, [] {
        return inviteScreen([](InviteState s) {
            // The second code has neither a name nor users. The first has three users, and the
            // second of them lacks a time.
            return s.success({}, CommissionSummary{}, {inviteCode(QStringLiteral("小镜的分身"), 3, false), inviteCode(std::nullopt, 0, false)});
        });
    }, 60);
    gallery::add("money", "invite_long_texts", kPhone, [] {
        return inviteScreen([](InviteState s) {
            // Four users against one: only the first code has a second user, and so a missing
            // time.
            return s.success({}, CommissionSummary{}, {inviteCode(gallery::longEnglish(), 4, true), inviteCode(gallery::longChinese(), 1, true)});
        });
    }, 60);
    gallery::add("money", "invite_empty", kPhone,
                 [] { return inviteScreen([](InviteState s) { return s.success({}, CommissionSummary{}, {}); }); });
    gallery::add("money", "invite_failed", kPhone, [] {
        // failed() is applied to the initial state, so no codes were loaded before the error.
        return inviteScreen([](InviteState s) { return s.failed(QStringLiteral("加载数据失败: 网络连接失败，请检查网络设置后重试")); });
    });

    // The points page.
    gallery::add("money", "points_signed_out", kPhone, [] { return pointsScreen(false, [](PointsDetailState s) { return s; }); });
    gallery::add("money", "points_loading", kPhone, [] { return pointsScreen(true, [](PointsDetailState s) { return s; }); });
    gallery::add("money", "points_empty", kPhone, [] {
        // Ends the initial loading without adding rows or a balance.
        return pointsScreen(true, [](PointsDetailState s) { return s.copyWith({.isInitialLoading = false}); });
    });
    gallery::add("money", "points_failed", kPhone, [] {
        return pointsScreen(true, [](PointsDetailState s) {
            return s.copyWith({.isInitialLoading = false, .error = QStringLiteral("加载数据失败: 网络连接失败")});
        });
    });
    // Twelve rows are enough to reach every gap in transaction(), including row 11, which lacks
    // both name and time.
    gallery::add("money", "points_filled", kPhone,
                 [] { return pointsScreen(true, [](PointsDetailState s) { return withRows(s, 12, true, false); }); });
    // Opened over the window, as a page dialog holds it.
    gallery::add("money", "points_in_dialog", gallery::kPhoneWindow, [] {
        // The entry has the size of the whole window, while the page inside keeps kPhone.
        return gallery::overPhoneWindow(pointsScreen(true, [](PointsDetailState s) { return withRows(s, 12, true, false); }),
                                        kPhone, PageDialogForm::page);
    });
    gallery::add("money", "points_last_page", kPhone, [] {
        // Six rows still include one without a name, one without a remark and one without a time;
        // the long texts sit in rows 1 and 2.
        QWidget *screen = pointsScreen(true, [](PointsDetailState s) { return withRows(s, 6, false, true); });
        return screen;
    }, 60);
    return true;
}();

}  // namespace
