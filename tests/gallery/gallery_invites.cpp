// The settings dialog's invitations page (both tabs: loading, failed, empty, filled,
// a further page loading, a cancel on its way) and the withdrawal dialogs (the form
// empty, with errors, submitting and confirmed; the detail in each banner state), with
// long Chinese and English texts.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/withdraw_repository.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/invites/invites_page.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/invites/withdraw_dialogs.h"
#include "fakeservice/fake_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>

using namespace app;

namespace gallery_invites {

// Every request goes to a service that never answers, so the states shown are the ones set.
QString silentService()
{
    // The patterns cover three, four and five segments after /api/v2, for GET and POST alike. The
    // withdrawal calls need the deeper ones: user/withdrawal/application/create has four segments
    // and user/withdrawal/application/commission/summary has five. A request of another depth has
    // no pattern here.
    static const QString base = gallery::stallingService({
        {"GET", "/api/v2/*/*/*"},  {"GET", "/api/v2/*/*/*/*"},  {"GET", "/api/v2/*/*/*/*/*"},
        {"POST", "/api/v2/*/*/*"}, {"POST", "/api/v2/*/*/*/*"}, {"POST", "/api/v2/*/*/*/*/*"}});
    return base;
}

// A service that takes every application, so the form reaches its confirmation.
QString agreeingService()
{
    // Made on the first call and kept for the rest of the run, so the address given to earlier
    // cubits stays valid.
    static fakeservice::FakeService *service = nullptr;
    if (!service) {
        service = new fakeservice::FakeService;
        service->start();
        using fakeservice::Response;
        // An application needs both the identity check and the create call to succeed. The two
        // routes after them answer the record list and the commission summary with nothing in
        // them.
        service->route("POST", QStringLiteral("/api/v2/user/withdrawal/application/verify-idcard"),
                       Response::envelope(QJsonObject{{QStringLiteral("verified"), true}}));
        service->route("POST", QStringLiteral("/api/v2/user/withdrawal/application/create"), Response::envelope(QStringLiteral("ok")));
        service->route("POST", QStringLiteral("/api/v2/user/withdrawal/application/page"),
                       Response::envelope(QJsonObject{{QStringLiteral("records"), QJsonArray{}}}));
        service->route("GET", QStringLiteral("/api/v2/user/withdrawal/application/commission/summary"), Response::envelope(QJsonObject{}));
    }
    // The routes are registered with their full path, so the base handed to the client has to end
    // in /api/v2 as well.
    return service->baseUrl().toString() + QStringLiteral("/api/v2");
}

// Silent by default only: the cubit talks to whatever base is passed, which is how applyDialog()
// points it at agreeingService(). Both repositories share one client, so they reach the same
// service. The caller receives a bare pointer and decides who owns the cubit.
InviteCubit *silentCubit(const QString &base = silentService())
{
    const auto client = std::make_shared<HttpClient>(base);
    return new InviteCubit(std::make_shared<AuthUserRepository>(client), std::make_shared<WithdrawRepositoryImpl>(client));
}

// Gives a moment in December 2026 as a string of milliseconds since the epoch: day 10, hour 9 is
// 10 December at 09:08:30. The time is local, so the number depends on the machine's time zone
// while the clock time it stands for does not. The day must be one that December has.
QString stamp(int day, int hour) { return QString::number(QDateTime(QDate(2026, 12, day), QTime(hour, 8, 30)).toMSecsSinceEpoch()); }

// The state of a record is the pair of approved and payment. As the detail entries below name
// them, 0/0 is under review, 1/0 awaiting payment, 1/1 paying, 1/2 paid, 1/3 payment failed, 2/0
// refused and 3/0 cancelled.
WithdrawRecord withdrawal(qint64 id, double amount, qint64 approved, qint64 payment, std::optional<QString> remark = std::nullopt,
                          bool longTexts = false)
{
    WithdrawRecord r;
    r.id = id;
    r.amount = amount;
    r.isApproved = approved;
    r.paymentStatus = payment;
    r.remark = std::move(remark);
    r.bankName = longTexts ? gallery::longChinese() : QStringLiteral("招商银行北京分行营业部");
    r.accountName = longTexts ? gallery::longEnglish() : QStringLiteral("张三");
    r.cardNumber = QStringLiteral("6225880123456789");
    r.bankNumber = QStringLiteral("308100005019");
    // The day comes from the id, so the dates are the same on every run. Id 9 is created on the
    // 10th, approved on the 11th and paid on the 12th. The remainder is at most 19, so the latest
    // day possible is the 22nd and the month never overflows.
    r.createdAt = stamp(int(id % 20) + 1, 9);
    // Times are set only for steps the record has been through: approval once it is approved or
    // refused, payment only when it is approved and paid. A cancelled record therefore has
    // neither.
    if (approved == 1 || approved == 2)
        r.approvalTime = stamp(int(id % 20) + 2, 10);
    if (approved == 1 && payment == 2)
        r.paymentTime = stamp(int(id % 20) + 3, 15);
    return r;
}

QList<WithdrawRecord> sampleRecords(bool longTexts)
{
    // Seven records, one for each pair of states, with ids falling from 9 to 3 and so creation
    // dates falling from the 10th to the 4th. With longTexts the first record gets long bank and
    // account names, and records 7 and 6 get long remarks. The cancelling entry relies on id 9
    // being in this list.
    return {withdrawal(9, 128.5, 0, 0, std::nullopt, longTexts),
            withdrawal(8, 300, 1, 1),
            withdrawal(7, 4800.75, 1, 2, longTexts ? std::optional(gallery::longEnglish()) : QStringLiteral("季度推广奖励")),
            withdrawal(6, 200, 2, 0, longTexts ? gallery::longChinese() : QStringLiteral("发票抬头与账户名不一致，请重新开具发票后再申请")),
            withdrawal(5, 100, 1, 3, QStringLiteral("收款账户已冻结")),
            withdrawal(4, 120, 3, 0),
            withdrawal(3, 150, 1, 0)};
}

InviteCodeInfo inviteCode(const QString &name, std::optional<QString> code, int users, bool longTexts)
{
    InviteCodeInfo info;
    info.avatarName = name;
    info.inviteCode = std::move(code);
    info.invitedUserCount = users;
    // Integer division: three invited users give one paid avatar, and none give none.
    info.paidAvatarCount = users / 2;
    info.firstLevelCommission = 4800;
    info.secondLevelCommission = 800.5;
    QList<InviteDetail> details;
    // The remainders vary which fields are present. With three users, the first has a name and a
    // phone, the second only a name, the third only a phone; a sixth would have neither. Each user
    // takes the next day of December, so users must stay at 31 or below for the dates to be valid.
    for (int i = 0; i < users; ++i) {
        InviteDetail d;
        if (i % 3 != 2)
            d.createdAvatarName = longTexts && i == 0 ? gallery::longChinese() : QStringLiteral("阿青的读书分身");
        if (i % 2 == 0)
            d.userPhone = QStringLiteral("138****%1").arg(1000 + i);
        d.createdTime = double(QDateTime(QDate(2026, 12, 1 + i), QTime(8, 7, 9)).toMSecsSinceEpoch());
        details.append(d);
    }
    info.inviteDetails = details;
    return info;
}

InviteState filledState(bool longTexts)
{
    InviteState s;
    s.commissionSummary = CommissionSummary{12345.5, 4745.5, 779, 2475.5};
    // The first code has three invited users. The second has no code and no users, so the absent
    // code and the empty detail list appear beside a filled one.
    s.inviteCodes = QList<InviteCodeInfo>{
        inviteCode(longTexts ? gallery::longEnglish() : QStringLiteral("小镜的分身"), QStringLiteral("INV8K2Q"), 3, longTexts),
        inviteCode(longTexts ? gallery::longChinese() : QStringLiteral("旅行规划助手"), std::nullopt, 0, longTexts)};
    s.commissionRecords = QList<CommissionRecord>{};
    return s;
}

// The page over a silent service, in the state `shape` makes of the loading state.
InvitesPage *invitesPage(int tab, const std::function<InviteState(InviteState)> &shape)
{
    auto *page = new InvitesPage(silentCubit());
    page->resize(668, 560);
    // The tab is chosen before the state is emitted, so shape receives whatever state the page has
    // reached by then, and what it returns is emitted last. A shape may adjust that state or
    // ignore it and return one of its own.
    if (tab == 1)
        page->selectTab(1);
    page->cubit()->emit(shape(page->cubit()->state()));
    return page;
}

// Adds the earnings tab's data to a state; filledState() leaves these fields alone. A page below
// pages, such as 1 of 3, means there is more to load, while 3 of 3 is the end of the list. The
// loading flag is cleared here so that a state passed in while loading does not keep it.
InviteState withRecords(InviteState s, QList<WithdrawRecord> records, qint64 page, qint64 pages)
{
    s.withdrawRecords = std::move(records);
    s.withdrawCurrentPage = page;
    s.withdrawTotalPages = pages;
    s.withdrawRecordsLoading = false;
    return s;
}

// Once laid out, the earnings list goes to its end.
void scrollToEnd(InvitesPage *page)
{
    // The scroll bar's maximum is known only after layout, hence the delay and the reading of it
    // inside the callback. With page as the context object, the timer does nothing if the page is
    // destroyed first.
    QTimer::singleShot(30, page, [page] {
        QScrollBar *bar = page->earningsTab()->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

QWidget *applyDialog(double available, const std::function<void(WithdrawApplyDialog &)> &steps, bool agreeing = false)
{
    InviteCubit *cubit = silentCubit(agreeing ? agreeingService() : silentService());
    auto *dialog = new WithdrawApplyDialog(cubit, available);
    // The dialog becomes the cubit's parent, so deleting the dialog deletes the cubit with it.
    cubit->setParent(dialog);
    dialog->resize(WithdrawApplyDialog::kWidth, WithdrawApplyDialog::kHeight);
    // The steps run before the dialog is returned, so the caller gets it already filled in or
    // submitted.
    steps(*dialog);
    return dialog;
}

void fillForm(WithdrawApplyDialog &d, const QStringList &values)
{
    // Values go in by position: the first string lands in Field(0), the second in Field(1) and so
    // on. A list must therefore follow the order of the enum and be no longer than it; a shorter
    // one leaves the remaining fields untouched.
    for (int f = 0; f < values.size(); ++f)
        d.field(WithdrawApplyDialog::Field(f))->setText(values.at(f));
}

}  // namespace gallery_invites

namespace {

using namespace gallery_invites;

const bool invitesEntries = [] {
    const QSize page(668, 560);
    // The shape returns the state unchanged, so this entry shows what a new page holds before a
    // reply arrives.
    gallery::add("invites", "tab_detail_loading", page, [] { return invitesPage(0, [](InviteState s) { return s; }); });
    gallery::add("invites", "tab_detail_failed", page, [] {
        return invitesPage(0, [](InviteState s) { return s.failed(QStringLiteral("加载数据失败: 网络连接失败，请检查网络设置后重试")); });
    });
    gallery::add("invites", "tab_detail_empty", page, [] {
        return invitesPage(0, [](InviteState s) { return s.success({}, CommissionSummary{}, {}); });
    });
    gallery::add("invites", "tab_detail_filled", page, [] { return invitesPage(0, [](InviteState) { return filledState(false); }); });
    gallery::add("invites", "tab_detail_long_texts", page, [] { return invitesPage(0, [](InviteState) { return filledState(true); }); });
    // refreshing() is applied to a filled state, so the entry shows a reload over existing data,
    // unlike the first load above.
    gallery::add("invites", "tab_detail_refreshing", page,
                 [] { return invitesPage(0, [](InviteState) { return filledState(false).refreshing(); }); });

    gallery::add("invites", "tab_earnings_first_page_loading", page, [] {
        return invitesPage(1, [](InviteState s) {
            s.withdrawRecordsLoading = true;
            return s;
        });
    });
    gallery::add("invites", "tab_earnings_empty_after_failure", page, [] {
        return invitesPage(1, [](InviteState s) {
            InviteState failed = s.failed(QStringLiteral("加载数据失败: 服务繁忙"));
            // The records have a loading flag of their own. It is cleared by hand so that the tab
            // shows an empty list and not the loading of its first page.
            failed.withdrawRecordsLoading = false;
            return failed;
        });
    });
    gallery::add("invites", "tab_earnings_filled", page,
                 [] { return invitesPage(1, [](InviteState) { return withRecords(filledState(false), sampleRecords(false), 1, 3); }); });
    gallery::add("invites", "tab_earnings_long_texts", page,
                 [] { return invitesPage(1, [](InviteState) { return withRecords(filledState(true), sampleRecords(true), 3, 3); }); });
    gallery::add("invites", "tab_earnings_cancelling", page, [] {
        return invitesPage(1, [](InviteState) {
            InviteState s = withRecords(filledState(false), sampleRecords(false), 1, 3);
            // Must be the id of a sample record; 9 is the first one, which is still under review.
            s.cancellingId = 9;
            return s;
        });
    }, 100);
    gallery::add("invites", "tab_earnings_end_of_list", page, [] {
        auto *p = invitesPage(1, [](InviteState) { return withRecords(filledState(false), sampleRecords(false), 3, 3); });
        scrollToEnd(p);
        return static_cast<QWidget *>(p);
    }, 150);
    gallery::add("invites", "tab_earnings_loading_more", page, [] {
        auto *p = invitesPage(1, [](InviteState) {
            InviteState s = withRecords(filledState(false), sampleRecords(false), 1, 3);
            // Page 1 of 3 together with this flag puts the loading of a further page at the end of
            // the list, which is why the list is scrolled there.
            s.isLoadingMoreWithdraw = true;
            return s;
        });
        scrollToEnd(p);
        return static_cast<QWidget *>(p);
    }, 150);

    const QSize apply(WithdrawApplyDialog::kWidth, WithdrawApplyDialog::kHeight);
    gallery::add("invites", "dialog_apply_empty", apply, [] { return applyDialog(4745.5, [](WithdrawApplyDialog &) {}); });
    gallery::add("invites", "dialog_apply_errors", apply, [] {
        // Submitted with nothing filled in and the agreement not ticked by the steps, which brings
        // up the form's errors.
        return applyDialog(50, [](WithdrawApplyDialog &d) { d.submit(); });
    });
    gallery::add("invites", "dialog_apply_filled_long", apply, [] {
        return applyDialog(123456789.5, [](WithdrawApplyDialog &d) {
            fillForm(d, {QStringLiteral("12345.67"), gallery::longEnglish(), gallery::longChinese(), QStringLiteral("6225880123456789012"),
                         QStringLiteral("308100005019"), QStringLiteral("11010119900307451X")});
            d.agreementBox()->setChecked(true);
        });
    });
    gallery::add("invites", "dialog_apply_submitting", apply, [] {
        return applyDialog(4745.5, [](WithdrawApplyDialog &d) {
            fillForm(d, {QStringLiteral("120"), QStringLiteral("张三"), QStringLiteral("招商银行"), QStringLiteral("6225880123456789"),
                         QStringLiteral("308100005019"), QStringLiteral("110101199003074518")});
            d.agreementBox()->setChecked(true);
            // Submitting comes last, once the fields and the agreement are in place. The silent
            // service leaves the request pending, so the dialog stays in its submitting state.
            d.submit();
        });
    }, 100);
    gallery::add("invites", "dialog_apply_confirmed", apply, [] {
        // The same steps as the submitting entry; only the final true differs. It selects the
        // agreeing service, whose replies carry the form on to its confirmation.
        return applyDialog(
            4745.5,
            [](WithdrawApplyDialog &d) {
                fillForm(d, {QStringLiteral("120"), QStringLiteral("张三"), QStringLiteral("招商银行"), QStringLiteral("6225880123456789"),
                             QStringLiteral("308100005019"), QStringLiteral("110101199003074518")});
                d.agreementBox()->setChecked(true);
                d.submit();
            },
            true);
    }, 400);

    gallery::add("invites", "dialog_cancel_confirmation", QSize(668, 560), [] {
        auto *root = new QWidget;
        root->resize(668, 560);
        // showConfirmDialog() is given no parent, so the root has to be set before it is called.
        PlatformUtils::setRootWidget(root);
        showConfirmDialog(QStringLiteral("撤销申请"), QStringLiteral("确认撤销该提现申请吗？撤销后金额将退回到您的可提现余额。"),
                          QStringLiteral("取消"), QStringLiteral("确认撤销"), ui::palette::reviewRed);
        return root;
    }, 50);

    const QSize detail(WithdrawDetailDialog::kWidth, WithdrawDetailDialog::kHeight);
    const struct {
        const char *name;
        WithdrawRecord record;
    } details[] = {{"dialog_detail_under_review", withdrawal(1, 128.5, 0, 0)},
                   {"dialog_detail_awaiting_payment", withdrawal(2, 300, 1, 0)},
                   {"dialog_detail_paying", withdrawal(3, 300, 1, 1)},
                   {"dialog_detail_paid", withdrawal(4, 4800.75, 1, 2)},
                   {"dialog_detail_payment_failed", withdrawal(5, 100, 1, 3, QString())},
                   {"dialog_detail_refused_long", withdrawal(6, 200, 2, 0, gallery::longChinese(), true)},
                   {"dialog_detail_cancelled_long_english", withdrawal(7, 120, 3, 0, std::nullopt, true)}};
    for (const auto &entry : details) {
        // Copied and captured by value, because the table is gone once this initialiser returns
        // and the builder may run later.
        const WithdrawRecord record = entry.record;
        gallery::add("invites", QString::fromLatin1(entry.name), detail, [record] { return new WithdrawDetailDialog(record); });
    }
    return true;
}();

}  // namespace
