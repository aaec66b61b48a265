/*
 * Holds the form's state and changes it by copying the current state, editing the copy and
 * publishing it through publish(), the one place that emits.
 */
#include "app/presentation/group/create_group_cubit.h"

#include "app/core/utils/signal_wait.h"

#include <chrono>

namespace app {

CreateGroupCubit::CreateGroupCubit(QObject *parent) : Cubit({}, parent) {}

CreateGroupCubit::~CreateGroupCubit() = default;

void CreateGroupCubit::publish(CreateGroupState state)
{
    // Drops changes that arrive after closing, such as the end of a createGroup() still waiting.
    if (!isClosed())
        emit(std::move(state));
}

void CreateGroupCubit::updateGroupName(const QString &name)
{
    CreateGroupState s = state();
    s.groupName = name;
    publish(std::move(s));
}

void CreateGroupCubit::updateGroupDescription(const QString &description)
{
    CreateGroupState s = state();
    s.groupDescription = description;
    publish(std::move(s));
}

void CreateGroupCubit::addMembers(const QStringList &members)
{
    // The state is read again for each text, so repeats within the input are skipped too: with [a]
    // chosen, adding [a, b, b] gives [a, b].
    for (const QString &m : members) {
        if (state().selectedMembers.contains(m))
            continue;
        CreateGroupState s = state();
        s.selectedMembers.append(m);
        publish(std::move(s));
    }
}

QCoro::Task<> CreateGroupCubit::createGroup()
{
    auto alive = m_lifetime.guard();
    CreateGroupState busy = state();
    busy.isLoading = true;
    publish(std::move(busy));
    co_await waitForSignal<QObject>(nullptr, &QObject::destroyed, std::chrono::milliseconds(kSubmitMs));
    if (!alive)
        co_return;
    // Starts from the current state, not the copy made before the wait, so edits typed meanwhile
    // survive.
    CreateGroupState done = state();
    done.isLoading = false;
    publish(std::move(done));
}

}  // namespace app
