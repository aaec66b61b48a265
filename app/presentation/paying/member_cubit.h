#pragma once
// One avatar's membership: read from the avatar's detail, expired or active and
// until when. A failed read is kept apart from an active membership.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PlatformAvatarRepository;
struct AvatarDO;

struct MemberState {
    bool isLoading = false;
    std::optional<QString> error{};
    bool isExpired = false;
    std::optional<QDateTime> expiryDate{};
    std::optional<QString> memberLevel{};
    bool hasDetail = false;  // a detail has arrived

    // The read failed and nothing is known about the membership.
    bool isFailed() const { return error.has_value() && !hasDetail; }
    bool operator==(const MemberState &) const = default;
};

struct MemberStatus {
    bool isExpired = false;
    QDateTime expiryDate;
    QString memberLevel;
};

class MemberCubit : public Cubit<MemberState> {
    Q_OBJECT
public:
    // `now`: the clock the expiry is judged by; the default is the device's.
    explicit MemberCubit(std::shared_ptr<PlatformAvatarRepository> repository, std::function<QDateTime()> now = {},
                         QObject *parent = nullptr);
    ~MemberCubit() override;

    QCoro::Task<> loadMemberData(QString avatarCode);
    MemberStatus calculateMemberStatus(const AvatarDO &avatar) const;

private:
    void publish(MemberState state);

    std::shared_ptr<PlatformAvatarRepository> m_repository;
    std::function<QDateTime()> m_now;
    LifetimeScope m_lifetime;
};

}  // namespace app
