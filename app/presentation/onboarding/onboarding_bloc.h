#pragma once
// Where a first run goes: the introduction, the login screen or home, and the record
// that the introduction was completed.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

class KVStorage;

enum class OnboardingEvent { CheckOnboardingStatus, CompleteOnboarding };

enum class OnboardingState {
    OnboardingInitial,
    OnboardingInProgress,
    OnboardingNavigateToHome,
    OnboardingNavigateToLogin,
    OnboardingError,
};

class OnboardingBloc : public Cubit<OnboardingState> {
    Q_OBJECT
public:
    explicit OnboardingBloc(std::shared_ptr<KVStorage> storage, QObject *parent = nullptr);
    ~OnboardingBloc() override;

    // Handles the event without the caller waiting; the task ends when it is handled.
    QCoro::Task<> add(OnboardingEvent event);

private:
    QCoro::Task<> checkStatus();
    QCoro::Task<> complete();

    std::shared_ptr<KVStorage> m_storage;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
