#pragma once
// Today's poem of the user's current avatar and whether its full-screen card is up.
// The phone frame's tab state keeps these three fields; this holder owns the two
// operations on them so the frame can delegate.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/data/entity/soul_entity.h"
#include "app/data/repositories/soul_repository.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct DailyPoemState {
    std::optional<SoulDailyPoemVO> dailyPoem{};
    bool showDailyPoem = false;
    bool hasFetchedTodayPoem = false;

    // The card covers the screen only for an unseen poem that has a picture address
    // (an empty address still counts: it gives the plain grey card).
    bool cardVisible() const;

    bool operator==(const DailyPoemState &) const = default;
};

class DailyPoemCubit : public Cubit<DailyPoemState> {
    Q_OBJECT
public:
    explicit DailyPoemCubit(std::shared_ptr<SoulRepository> repository, QObject *parent = nullptr);
    ~DailyPoemCubit() override;

    // At most one successful fetch per holder; a failure leaves the next avatar change
    // to try again.
    QCoro::Task<> fetchTodayPoem(QString avatarCode);
    // Reports an unseen poem as seen, whatever the answer, and only then hides the card.
    QCoro::Task<> closeDailyPoem();

private:
    std::shared_ptr<SoulRepository> m_repository;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
