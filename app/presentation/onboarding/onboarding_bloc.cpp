/*
 * Works out where a first run goes from the sign-in check and one stored flag, and sets that flag
 * when the introduction ends. add() hands back the task of the matching coroutine, which computes
 * one result and emits it as its last step. Both coroutines take a guard from m_scope before their
 * first co_await and test it before touching a member afterwards, since the object may be
 * destroyed while they are suspended.
 */
#include "app/presentation/onboarding/onboarding_bloc.h"

#include "app/core/services/token_service.h"
#include "app/core/storage/kv_storage.h"

#include <QString>

#include <exception>

namespace app {

namespace {
QString onboardingCompletedKey() { return QStringLiteral("onboarding_completed"); }
}  // namespace

OnboardingBloc::OnboardingBloc(std::shared_ptr<KVStorage> storage, QObject *parent)
    : Cubit(OnboardingState::OnboardingInitial, parent), m_storage(std::move(storage))
{
}

OnboardingBloc::~OnboardingBloc() = default;

QCoro::Task<> OnboardingBloc::add(OnboardingEvent event)
{
    if (event == OnboardingEvent::CheckOnboardingStatus)
        return checkStatus();
    return complete();
}

QCoro::Task<> OnboardingBloc::checkStatus()
{
    auto alive = m_scope.guard();
    OnboardingState next = OnboardingState::OnboardingError;
    try {
        const bool loggedIn = co_await TokenService::isLoggedIn();
        if (!alive)
            co_return;
        // Sign-in outranks the flag: a signed-in user goes home even if the introduction was never
        // completed. A flag with no stored value counts as not completed.
        const bool completed = m_storage && m_storage->getBool(onboardingCompletedKey()).value_or(false);
        if (!m_storage)
            next = OnboardingState::OnboardingError;
        else if (loggedIn)
            next = OnboardingState::OnboardingNavigateToHome;
        else if (completed)
            next = OnboardingState::OnboardingNavigateToLogin;
        else
            next = OnboardingState::OnboardingInProgress;
    } catch (const std::exception &) {
        next = OnboardingState::OnboardingError;
    }
    if (alive && !isClosed())
        emit(next);
}

QCoro::Task<> OnboardingBloc::complete()
{
    auto alive = m_scope.guard();
    bool stored = false;
    try {
        // A write the storage could not keep counts as a failure, not as done.
        if (m_storage)
            stored = co_await m_storage->setBool(onboardingCompletedKey(), true);
    } catch (const std::exception &) {
        stored = false;
    }
    if (alive && !isClosed())
        emit(stored ? OnboardingState::OnboardingNavigateToLogin : OnboardingState::OnboardingError);
}

}  // namespace app
