#pragma once
// The create-group form's state: name, introduction and chosen members as typed and
// picked. Submitting is a one-second step that sends nothing.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace app {

struct CreateGroupState {
    bool isLoading = false;
    std::optional<QString> error{};
    QString groupName{};
    QString groupDescription{};
    QStringList selectedMembers{};  // each also a picture URL

    bool canSubmit() const { return !groupName.isEmpty() && !selectedMembers.isEmpty(); }
    bool operator==(const CreateGroupState &) const = default;
};

class CreateGroupCubit : public Cubit<CreateGroupState> {
    Q_OBJECT
public:
    static constexpr int kSubmitMs = 1000;

    explicit CreateGroupCubit(QObject *parent = nullptr);
    ~CreateGroupCubit() override;

    void updateGroupName(const QString &name);
    void updateGroupDescription(const QString &description);
    // Appends the texts not chosen yet, in order.
    void addMembers(const QStringList &members);
    QCoro::Task<> createGroup();

private:
    void publish(CreateGroupState state);
    LifetimeScope m_lifetime;
};

}  // namespace app
