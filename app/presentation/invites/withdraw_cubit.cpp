/*
 * Runs withdrawals between the repository and the views: it loads the summary and the paged
 * records, cancels, checks an identity card, uploads an invoice and applies, publishing progress
 * and failures as new WithdrawState values. Each request copies the repository pointer and takes a
 * lifetime guard before its co_await, then tests the guard before touching the object again. The
 * pager decides which record answers still count. A successful cancellation or application reloads
 * the summary. The form checks at the end use no cubit state and count money in whole cents, which
 * keeps comparisons exact.
 */
#include "app/presentation/invites/withdraw_cubit.h"

#include "app/core/auth/account_guard.h"

#include "app/data/repositories/withdraw_repository.h"

#include <QRegularExpression>

#include <cmath>

namespace app {

namespace {

// These prefixes go before the text of a caught exception; a failure the repository returns as a
// Result is shown with its own message alone.
QString summaryFailedPrefix() { return QStringLiteral("加载数据失败: "); }
QString recordsFailedPrefix() { return QStringLiteral("加载记录失败: "); }
QString cancelFailedPrefix() { return QStringLiteral("撤销失败: "); }
QString verifyFailedPrefix() { return QStringLiteral("身份证校验失败: "); }
QString uploadFailedPrefix() { return QStringLiteral("发票上传失败: "); }
QString applyFailedPrefix() { return QStringLiteral("提现申请失败: "); }
// Said when the service gives no reason: a red bar without words tells the user nothing.
QString idCardMismatchText() { return QStringLiteral("身份证校验失败，请检查姓名与身份证号是否匹配"); }
QString noInvoiceUploadedText() { return QStringLiteral("发票上传失败，请重试"); }

bool matchesPattern(const QString &text, const QRegularExpression &pattern) { return pattern.match(text).hasMatch(); }

}  // namespace

// Fields left out of `c` keep their old value, apart from error and cancellingId. The summary,
// isLoading and isRefreshing cannot be changed here; they pass from the old state unchanged.
WithdrawState WithdrawState::copyWith(Changes c) const
{
    WithdrawState next = *this;
    if (c.records)
        next.records = *c.records;
    if (c.totalRecords)
        next.totalRecords = *c.totalRecords;
    if (c.currentPage)
        next.currentPage = *c.currentPage;
    if (c.totalPages)
        next.totalPages = *c.totalPages;
    if (c.isRecordsLoading)
        next.isRecordsLoading = *c.isRecordsLoading;
    if (c.isLoadingMore)
        next.isLoadingMore = *c.isLoadingMore;
    if (c.isSubmitting)
        next.isSubmitting = *c.isSubmitting;
    if (c.isCancelling)
        next.isCancelling = *c.isCancelling;
    // Taken over even when empty, so each copyWith that doesn't name them clears the message and
    // the id. clearError relies on this, and a caller that wants to keep either must pass it
    // again.
    next.error = c.error;
    next.cancellingId = c.cancellingId;
    return next;
}

namespace {

// A form with every flag down and no message; the list and its paging kept.
WithdrawState keepingRecords(const WithdrawState &from)
{
    // Starts from a default state, so the summary is dropped too; success and refreshing put one
    // back.
    WithdrawState next;
    next.records = from.records;
    next.totalRecords = from.totalRecords;
    next.currentPage = from.currentPage;
    next.totalPages = from.totalPages;
    return next;
}

}  // namespace

WithdrawState WithdrawState::loading() const
{
    WithdrawState next = keepingRecords(*this);
    next.isLoading = true;
    return next;
}

WithdrawState WithdrawState::success(WithdrawSummary summary) const
{
    WithdrawState next = keepingRecords(*this);
    next.summary = summary;
    return next;
}

WithdrawState WithdrawState::failed(QString message) const
{
    WithdrawState next = keepingRecords(*this);
    next.error = std::move(message);
    return next;
}

WithdrawState WithdrawState::refreshing() const
{
    WithdrawState next = keepingRecords(*this);
    next.isRefreshing = true;
    // No parameter hides the member here, so this is the summary already on show, kept while the
    // new one is fetched.
    next.summary = summary;
    return next;
}

// The base is initialised before m_repository, so it copies the pointer before the move empties
// the parameter.
WithdrawCubit::WithdrawCubit(std::shared_ptr<WithdrawRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {repository}, WithdrawState{}, parent), m_repository(std::move(repository))
{
}

QCoro::Task<> WithdrawCubit::loadSummary()
{
    const AccountGuard alive(lifetime(), m_summaryLoads);
    // The local copy keeps the repository alive across the co_await even if the cubit goes
    // meanwhile.
    const std::shared_ptr<WithdrawRepository> repository = m_repository;
    emit(state().loading());
    // An answer that lands after its account has gone leaves nothing of that account.
    const auto forget = [this] {
        // The pager is reset along with the state, or its paging would go on from a list that is
        // no longer there.
        m_pager.reset();
        emit(WithdrawState{});
    };
    try {
        const Result<CommissionSummaryEntity> result = co_await repository->getCommissionSummary();
        // Must come before any use of state(): a dropped answer must not be published as a result.
        if (alive.drops(forget))
            co_return;
        if (result.isSuccess())
            emit(state().success(WithdrawSummary{result.data().availableAmount.value}));
        else
            emit(state().failed(result.error().message));
    } catch (...) {
        if (!alive.drops(forget))
            emit(state().failed(summaryFailedPrefix() + exceptionText(std::current_exception())));
    }
}

QCoro::Task<> WithdrawCubit::loadAllRecords(bool refresh)
{
    // The pager hands out a ticket only when this load may start; without one, nothing is emitted
    // and no request goes out.
    const std::optional<Pager::Ticket> ticket = m_pager.begin(refresh ? PageLoad::refresh : PageLoad::more);
    if (!ticket)
        co_return;
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_repository;
    // Both flags are read from the pager rather than set by hand, so the state can't disagree with
    // it. Leaving out the error also clears the message of an earlier attempt.
    emit(state().copyWith({.isRecordsLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore()}));
    std::optional<WithdrawRecordsPageEntity> page;
    QString failure;
    try {
        const WithdrawRecordsRequestEntity request{ticket->page()};
        const Result<WithdrawRecordsPageEntity> result = co_await repository->getWithdrawRecords(request);
        if (result.isSuccess())
            page = result.data();
        else
            failure = result.error().message;
    } catch (...) {
        failure = recordsFailedPrefix() + exceptionText(std::current_exception());
    }
    // Up to here only locals were touched after the wait, in the catch block too; from here on
    // members are used.
    if (!alive)
        co_return;
    // The ticket is checked before success or failure is looked at, so an outdated answer changes
    // neither the list nor the message. When the account has signed out, the whole state is
    // emptied first.
    const Pager::Answer answer = m_pager.accept(*ticket);
    if (answer == Pager::Answer::signedOut)
        emit(WithdrawState{});
    if (answer != Pager::Answer::apply)
        co_return;
    if (!page) {
        // Has to precede the emit, which reads the loading flags from the pager. The records
        // already shown stay.
        m_pager.fail(*ticket);
        emit(state().copyWith({.isRecordsLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore(), .error = failure}));
        co_return;
    }
    // The last argument says whether more pages follow: page 2 of 3 gives true, page 3 of 3 gives
    // false, and so does a service reporting 0 pages.
    QList<WithdrawRecord> records = m_pager.land(*ticket, state().records.value_or(QList<WithdrawRecord>{}), withdrawRecordsOf(*page),
                                                 ticket->page() < page->pages);
    emit(state().copyWith({.records = std::optional(std::move(records)),
                           .totalRecords = std::optional(page->total),
                           .currentPage = std::optional<qint64>(m_pager.currentPage()),
                           .totalPages = std::optional(page->pages),
                           .isRecordsLoading = m_pager.isRefreshing(),
                           .isLoadingMore = m_pager.isLoadingMore()}));
}

QCoro::Task<> WithdrawCubit::refreshRecords() { return loadAllRecords(true); }

QCoro::Task<> WithdrawCubit::loadMoreRecords() { return loadAllRecords(false); }

QCoro::Task<> WithdrawCubit::refresh()
{
    emit(state().refreshing());
    return loadSummary();
}

void WithdrawCubit::clearError() { emit(state().copyWith({})); }

// Returns true once the service has accepted the cancellation and the cubit still lives after the
// summary reload. A reload that fails reports through the state and does not turn the result into
// false.
QCoro::Task<bool> WithdrawCubit::cancelWithdraw(qint64 id)
{
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_repository;
    try {
        emit(state().copyWith({.isCancelling = true, .cancellingId = id}));
        const Result<bool> result = co_await repository->cancelWithdraw(id);
        if (!alive)
            co_return false;
        // Omitting cancellingId here clears it as well, so the flag and the id go down together.
        emit(state().copyWith({.isCancelling = false}));
        if (result.isFailure()) {
            emit(state().copyWith({.error = result.error().message}));
            co_return false;
        }
        // The list is updated in place through withCancelled, without asking for its pages again.
        emit(state().copyWith({.records = withCancelled(state().records.value_or(QList<WithdrawRecord>{}), id)}));
        co_await loadSummary();
        co_return bool(alive);
    } catch (...) {
        if (alive)
            emit(state().copyWith({.isCancelling = false, .error = cancelFailedPrefix() + exceptionText(std::current_exception())}));
        co_return false;
    }
}

// `check` is taken by value because the coroutine may still need it after the caller's object has
// gone.
QCoro::Task<bool> WithdrawCubit::verifyIdCard(IdCardCheck check)
{
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_repository;
    try {
        const Result<VerifyIdCardEntity> result = co_await repository->verifyIdCard(check.name, check.idNumber);
        if (!alive)
            co_return false;
        if (result.isFailure()) {
            emit(state().copyWith({.error = result.error().message}));
            co_return false;
        }
        // A mismatch arrives as a successful Result with verified false, so it needs its own
        // message apart from the failure branch above.
        if (!result.data().verified) {
            const QString message = result.data().message;
            emit(state().copyWith({.error = message.isEmpty() ? idCardMismatchText() : message}));
        }
        co_return result.data().verified;
    } catch (...) {
        if (alive)
            emit(state().copyWith({.error = verifyFailedPrefix() + exceptionText(std::current_exception())}));
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> WithdrawCubit::uploadInvoiceFile(QString filePath)
{
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_repository;
    try {
        const Result<QList<UploadInvoiceFileEntity>> result = co_await repository->uploadInvoiceFile(filePath);
        if (!alive)
            co_return std::nullopt;
        if (result.isFailure()) {
            emit(state().copyWith({.error = result.error().message}));
            co_return std::nullopt;
        }
        // Tested before first(), which must not be called on an empty list.
        if (result.data().isEmpty()) {
            emit(state().copyWith({.error = noInvoiceUploadedText()}));
            co_return std::nullopt;
        }
        co_return result.data().first().cosUrl;
    } catch (...) {
        if (alive)
            emit(state().copyWith({.error = uploadFailedPrefix() + exceptionText(std::current_exception())}));
        co_return std::nullopt;
    }
}

// Sends the values as given and wraps the single invoice link in a list. As with cancelWithdraw,
// true means the service accepted the request, whatever becomes of the summary reload that
// follows.
QCoro::Task<bool> WithdrawCubit::applyWithdraw(JsonNumber amount, BankCardInfo info, QString invoiceUrl)
{
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_repository;
    try {
        emit(state().copyWith({.isSubmitting = true}));
        WithdrawApplyRequestEntity request{.accountName = info.accountName,
                                           .bankName = info.bankName,
                                           .bankCardNumber = info.accountNumber,
                                           .invoiceUrls = QStringList{invoiceUrl},
                                           .withdrawalAmount = amount,
                                           .idCardNumber = info.idCardNumber,
                                           .bankNumber = info.bankNumber};
        const Result<QString> result = co_await repository->applyWithdraw(request);
        if (!alive)
            co_return false;
        // Lowered before the result is examined, so success and refusal both release the form.
        emit(state().copyWith({.isSubmitting = false}));
        if (result.isFailure()) {
            emit(state().copyWith({.error = result.error().message}));
            co_return false;
        }
        co_await loadSummary();
        co_return bool(alive);
    } catch (...) {
        if (alive)
            emit(state().copyWith({.isSubmitting = false, .error = applyFailedPrefix() + exceptionText(std::current_exception())}));
        co_return false;
    }
}

// Fills in at most one message per field and checks every field, so the form can mark them all at
// once; nothing is returned when no field has an error.
std::optional<BankCardErrors> WithdrawCubit::validateBankCardInfo(const BankCardInfo &info)
{
    static const QRegularExpression bankNumberPattern(QStringLiteral("^\\d{12}$"));
    // Either 15 digits, or 17 digits followed by a digit or X in either case.
    static const QRegularExpression idCardPattern(QStringLiteral("^(\\d{15}|\\d{17}[\\dXx])$"));
    static const QRegularExpression digitsPattern(QStringLiteral("^\\d+$"));
    BankCardErrors errors;
    if (info.bankName.isEmpty())
        errors.bankNameError = QStringLiteral("请输入开户行");
    else if (info.bankName.size() < 2)
        errors.bankNameError = QStringLiteral("开户行名称至少2个字符");
    if (info.bankNumber.isEmpty())
        errors.bankNumberError = QStringLiteral("请输入开户银行联行号");
    else if (!matchesPattern(info.bankNumber, bankNumberPattern))
        errors.bankNumberError = QStringLiteral("联行号应为12位数字");
    if (info.accountName.isEmpty())
        errors.accountNameError = QStringLiteral("请输入账户名");
    else if (info.accountName.size() < 2)
        errors.accountNameError = QStringLiteral("账户名至少2个字符");
    if (info.idCardNumber.isEmpty())
        errors.idCardNumberError = QStringLiteral("请输入身份证号");
    else if (!matchesPattern(info.idCardNumber, idCardPattern))
        errors.idCardNumberError = QStringLiteral("身份证号格式不正确");
    // Spaces are removed only from this copy, so a number typed in groups of four passes while
    // `info` stays as typed.
    QString card = info.accountNumber;
    card.remove(QLatin1Char(' '));
    const bool cardValid = card.size() >= 16 && card.size() <= 19 && matchesPattern(card, digitsPattern);
    if (info.accountNumber.isEmpty())
        errors.accountNumberError = QStringLiteral("请输入银行卡号");
    else if (!cardValid && (info.accountNumber.size() < 16 || info.accountNumber.size() > 19))
        errors.accountNumberError = QStringLiteral("银行卡号应为16-19位数字");
    else if (!cardValid)
        errors.accountNumberError = QStringLiteral("银行卡号格式不正确");
    if (errors == BankCardErrors::empty())
        return std::nullopt;
    return errors;
}

namespace {

// A decimal text read exactly: its whole cents, whether digits beyond the cents are not
// all zero, and whether it goes past the largest amount taken.
struct TypedAmount {
    bool negative = false;
    qint64 cents = 0;
    bool subCent = false;
    // When the whole part runs too long, reading stops with cents still 0, so look at this before
    // relying on cents.
    bool tooLarge = false;
};

std::optional<TypedAmount> readTypedAmount(const QString &text)
{
    // Accepts "12", "12.", ".5" and "+3.10"; refuses an empty text, a lone ".", "1e3" and "1,000".
    // `\d` matches only ASCII digits here, which the subtraction of u'0' below depends on.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!matchesPattern(text, decimal))
        return std::nullopt;
    TypedAmount amount;
    qsizetype at = 0;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        amount.negative = text.at(0) == QLatin1Char('-');
        at = 1;
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype wholeEnd = point < 0 ? text.size() : point;
    constexpr qint64 kWholeLimit = WithdrawCubit::kMaxAmountCents / 100 + 1;
    qint64 whole = 0;
    for (; at < wholeEnd; ++at) {
        whole = whole * 10 + (text.at(at).unicode() - u'0');
        // Stopping at the first digit past the limit keeps `whole` and the later multiplication by
        // 100 from overflowing, however long the text is.
        if (whole > kWholeLimit) {
            amount.tooLarge = true;
            return amount;
        }
    }
    amount.cents = whole * 100;
    // "12.345" starts at 1200, adds 30 and 4 to reach 1234, and the 5 sets subCent; in "12.3400"
    // the trailing zeros change nothing.
    for (qsizetype i = 0; point >= 0 && point + 1 + i < text.size(); ++i) {
        const int digit = text.at(point + 1 + i).unicode() - u'0';
        if (i == 0)
            amount.cents += digit * 10;
        else if (i == 1)
            amount.cents += digit;
        else if (digit != 0)
            amount.subCent = true;
    }
    amount.tooLarge = amount.cents > WithdrawCubit::kMaxAmountCents;
    return amount;
}

// The available amount in cents, as it reads with two decimals.
qint64 availableCents(double available)
{
    if (std::isnan(available) || available <= 0)
        return 0;
    // One cent above the largest amount taken, so this limit never refuses an accepted amount, and
    // a huge or infinite value never reaches the rounding.
    if (available >= double(WithdrawCubit::kMaxAmountCents) / 100)
        return WithdrawCubit::kMaxAmountCents + 1;
    // Rounds because the product can fall just short: 0.29 * 100 is slightly below 29 as a double,
    // and truncating would lose a cent.
    return qRound64(available * 100);
}

}  // namespace

QString WithdrawCubit::amountTooLargeText() { return QStringLiteral("提现金额超出可提交的范围"); }

// Never rounds: "100.50" gives 10050, while "100.505" gives nothing. Zero is returned as 0, since
// the minimum is validateAmount's concern.
std::optional<qint64> WithdrawCubit::amountInCents(const QString &text)
{
    const std::optional<TypedAmount> amount = readTypedAmount(text);
    if (!amount || amount->negative || amount->subCent || amount->tooLarge)
        return std::nullopt;
    return amount->cents;
}

std::optional<QString> WithdrawCubit::validateAmount(const QString &text, double available)
{
    if (text.isEmpty())
        return QStringLiteral("请输入提现金额");
    const std::optional<TypedAmount> amount = readTypedAmount(text);
    if (!amount)
        return QStringLiteral("请输入有效的数字");
    // "0.004" has 0 cents but is not zero, so subCent sends it on to the minimum check. tooLarge
    // is tested for the same reason: an overlong number also carries 0 cents.
    if (amount->negative || (amount->cents == 0 && !amount->subCent && !amount->tooLarge))
        return QStringLiteral("提现金额必须大于0");
    // 10000 cents are ¥100, so "99.99" is refused and "100" passes.
    if (!amount->tooLarge && amount->cents < 10000)
        return QStringLiteral("最低提现金额为 ¥100");
    if (amount->tooLarge)
        return amountTooLargeText();
    const qint64 limit = availableCents(available);
    // With 150.00 available the limit is 15000: "150.00" passes, while "150.001" has equal cents
    // and is refused for its remainder.
    if (amount->cents > limit || (amount->cents == limit && amount->subCent))
        return QStringLiteral("提现金额不能超过可提现金额 ¥") + QString::number(available, 'f', 2);
    return std::nullopt;
}

}  // namespace app
