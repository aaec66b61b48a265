/*
 * Loads coupons page by page, redeems codes and publishes what the views show as a CouponState. A
 * load takes a ticket from m_pager, awaits the repository and lets the pager judge whether the
 * answer still counts; the loading flags, hasMore and the page number are then read back from the
 * pager. A successful redemption clears the input and runs a refresh, so its result reaches the
 * list by the same path. Both coroutines keep a lifetime guard across their waits.
 */
#include "app/presentation/orders/coupon_cubit.h"

#include "app/core/network/http_client.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/text_controller.h"
#include "app/data/repositories/payment_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/invites/withdraw_records.h"
#include "app/routes/route_args.h"

namespace app {

namespace {

QString couponLoadFailedText() { return QStringLiteral("加载卡券异常: "); }
QString bindFailedText() { return QStringLiteral("兑换异常: "); }
QString blankCodeText() { return QStringLiteral("请输入兑换码"); }
QString boundText() { return QStringLiteral("兑换成功"); }

}  // namespace

CouponState CouponState::copyWith(Changes c) const
{
    // An empty optional means "keep the old value", so passing no error cannot remove one;
    // clearError exists for that. It is applied last and wins over an error given in the same
    // call.
    CouponState next = *this;
    if (c.isLoading)
        next.isLoading = *c.isLoading;
    if (c.isLoadingMore)
        next.isLoadingMore = *c.isLoadingMore;
    if (c.coupons)
        next.coupons = std::move(*c.coupons);
    if (c.hasMore)
        next.hasMore = *c.hasMore;
    if (c.currentPage)
        next.currentPage = *c.currentPage;
    if (c.error)
        next.error = std::move(c.error);
    if (c.clearError)
        next.error.reset();
    return next;
}

CouponCubit::CouponCubit(std::shared_ptr<PaymentRepository> repository, QObject *parent)
    : BaseCubit(CouponState{}, parent), m_repository(std::move(repository)), m_code(new TextController(this))
{
}

CouponCubit *CouponCubit::create(QObject *parent)
{
    ServiceLocator &locator = serviceLocator();
    // Without the application's set-up (tests), a repository of its own.
    std::shared_ptr<PaymentRepository> repository = locator.isRegistered<PaymentRepository>()
                                                        ? std::shared_ptr<PaymentRepository>(locator.make<PaymentRepository>())
                                                        : std::make_shared<PaymentRepository>(std::make_shared<HttpClient>());
    auto *cubit = new CouponCubit(std::move(repository), parent);
    // The load starts at once and may emit before the caller has connected, so a view must also
    // read state() once, as CouponList does by rendering in its constructor.
    cubit->loadCoupons(true);
    return cubit;
}

void CouponCubit::close()
{
    // Makes a second close() do nothing.
    if (isClosed())
        return;
    m_code->clear();
    BaseCubit::close();
}

QCoro::Task<> CouponCubit::loadCoupons(bool refresh)
{
    // Without a ticket no request is sent and no state is emitted.
    const std::optional<Pager::Ticket> ticket = m_pager.begin(refresh ? PageLoad::refresh : PageLoad::more);
    if (!ticket)
        co_return;
    auto alive = lifetime();
    // The local copy keeps the repository alive for the awaited call even if this object is
    // destroyed meanwhile.
    const std::shared_ptr<PaymentRepository> repository = m_repository;
    emit(state().copyWith({.isLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore(), .clearError = true}));
    std::optional<IPage<Coupon>> page;
    QString failure;
    try {
        RedemptionCodeQueryDTO query;
        // The page comes from the ticket and not from the state, because the pager decides what a
        // refresh or a further load asks for.
        query.pageNum = ticket->page();
        const Result<IPage<Coupon>> result = co_await repository->getAvailableRedemptionCodes(query);
        if (result.isSuccess())
            page = result.data();
        else
            failure = result.error().message;
    } catch (...) {
        failure = couponLoadFailedText() + exceptionText(std::current_exception());
    }
    if (!alive)
        co_return;
    // Reached only after the guard is tested, since m_pager is a member. After a sign-out the
    // state goes back to its defaults; any answer other than apply is then dropped without using
    // the page or the error.
    const Pager::Answer answer = m_pager.accept(*ticket);
    if (answer == Pager::Answer::signedOut)
        emit(CouponState{});
    if (answer != Pager::Answer::apply)
        co_return;
    if (!page) {
        // The pager is told first because the flags emitted next are read from it. Coupons already
        // in the state stay there beside the error.
        m_pager.fail(*ticket);
        emit(state().copyWith({.isLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore(), .error = failure}));
        co_return;
    }
    // Missing numbers count as page 1 of 1, so nothing more is offered. Page 2 of 3 gives true,
    // page 3 of 3 false.
    const bool more = page->current.value_or(1) < page->pages.value_or(1);
    // Must come before the emit, which reads the flags, hasMore and the page number that follow
    // from landing this page.
    QList<Coupon> coupons = m_pager.land(*ticket, state().coupons, page->records.value_or(QList<Coupon>()), more);
    emit(state().copyWith({.isLoading = m_pager.isRefreshing(),
                           .isLoadingMore = m_pager.isLoadingMore(),
                           .coupons = std::move(coupons),
                           .hasMore = m_pager.hasMore(),
                           .currentPage = m_pager.currentPage()}));
}

QCoro::Task<> CouponCubit::refreshCoupons() { co_await loadCoupons(true); }

QCoro::Task<> CouponCubit::loadMoreCoupons() { co_await loadCoupons(false); }

QCoro::Task<> CouponCubit::bindRedemptionCode()
{
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        ToastUtil::showInfo(blankCodeText());
        co_return;
    }
    if (m_redeeming)
        co_return;
    // Raised before the wait and lowered on each path that resumes with the object alive; a path
    // that left it set would block all later redemptions.
    m_redeeming = true;
    auto alive = lifetime();
    const std::shared_ptr<PaymentRepository> repository = m_repository;
    try {
        const Result<RedemptionCodeRespDTO> result = co_await repository->bindRedemptionCode(code);
        if (!alive)
            co_return;
        // Lowered before the refresh, so another code can be redeemed while the list reloads.
        m_redeeming = false;
        if (result.isFailure()) {
            ToastUtil::showError(result.error().message);
            co_return;
        }
        m_code->clear();
        ToastUtil::showSuccess(boundText());
        co_await refreshCoupons();
    } catch (...) {
        if (alive) {
            m_redeeming = false;
            ToastUtil::showError(bindFailedText() + exceptionText(std::current_exception()));
        }
    }
}

std::optional<QString> CouponCubit::useLocation(const Coupon &coupon)
{
    // A coupon without a type counts as 0 and has no place to go. For type 1, a missing code is
    // passed as an empty string.
    if (coupon.type.value_or(0) != 1)
        return std::nullopt;
    return routeLocation(QStringLiteral("/create_empty_avatar"), {{QStringLiteral("code"), coupon.avatarInviteCode.value_or(QString())},
                                                                   {QStringLiteral("redeemCode"), coupon.code.value_or(QString())}});
}

QString CouponCubit::titleOf(const Coupon &coupon)
{
    return coupon.type.value_or(0) == 1 ? QStringLiteral("创建分身兑换券") : QStringLiteral("新卡券");
}

QString CouponCubit::validityOf(const Coupon &coupon)
{
    if (!coupon.expiryTime)
        return QStringLiteral("长期有效");
    return QStringLiteral("有效期至") + DateTimeUtil::formatFullDateTime(DateTimeUtil::timestampToDateTime(coupon.expiryTime));
}

}  // namespace app
