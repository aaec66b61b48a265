#pragma once
// BaseCubit: the state holder of screens that use repositories.
//
//   class ChatCubit : public BaseCubit<ChatState> {
//   public:
//       explicit ChatCubit(std::shared_ptr<ChatRepository> repo)
//           : BaseCubit(withRepositories, {repo}, ChatState{}), m_repo(std::move(repo)) {}
//   };
//
// - `emit` after `close` does nothing (an answer that arrives after the screen
//   has gone changes nothing); an equal state does nothing either.
// - `close` marks the holder closed, then disposes the repositories in order
//   (cancelling their requests in flight), then signals `closed`. Closed comes
//   first because a cancelled request may resume its coroutine at once.
// - Its LifetimeScope ends before anything else of the holder goes: coroutines
//   of subclasses copy `lifetime()` before their first co_await and check it
//   after each one. Deleting a holder that was not closed disposes its
//   repositories too.

#include "app/core/cubit/state_holder.h"
#include "app/core/disposable.h"
#include "app/core/lifetime_scope.h"

#include <memory>
#include <utility>
#include <vector>

namespace app {

struct WithRepositories {};
inline constexpr WithRepositories withRepositories{};

using Repositories = std::vector<std::shared_ptr<Disposable>>;

template <typename State>
class BaseCubit : public Cubit<State> {
public:
    explicit BaseCubit(State initialState, QObject *parent = nullptr)
        : Cubit<State>(std::move(initialState), parent)
    {
    }

    BaseCubit(WithRepositories, Repositories repositories, State initialState, QObject *parent = nullptr)
        : Cubit<State>(std::move(initialState), parent), m_repositories(std::move(repositories))
    {
    }

    ~BaseCubit() override
    {
        m_scope.end();
        if (!this->isClosed())
            disposeRepositories();
    }

    void close() override
    {
        if (this->isClosed())
            return;
        this->markClosed();
        disposeRepositories();
        this->notifyClosed();
    }

protected:
    LifetimeScope::Guard lifetime() const { return m_scope.guard(); }
    LifetimeScope &scope() { return m_scope; }

    void emitAfterClose() override {}

private:
    void disposeRepositories()
    {
        const auto repositories = std::exchange(m_repositories, {});
        for (const auto &repository : repositories) {
            if (repository)
                repository->dispose();
        }
    }

    Repositories m_repositories;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
