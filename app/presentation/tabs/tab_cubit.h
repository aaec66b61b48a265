#pragma once
// The phone frame's state, one holder for the whole run: the selected tab, the total
// unread count of the messages tab, a one-shot snack-bar request and today's poem.
// It is made with the service locator, so it follows the bus on the desktop too.
#include "app/core/cubit/base_cubit.h"
#include "app/core/managers/event_bus.h"
#include "app/data/entity/soul_entity.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/soul_repository.h"
#include "app/presentation/poem/daily_poem_cubit.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

// A request to show the snack bar. Every request is a new one: two requests with the
// same texts still differ, so a second refused back press shows the bar again.
struct SnackBarConfig {
    SnackBarConfig(QString message, QString actionLabel, std::function<void()> action);

    QString message;
    QString actionLabel;
    std::function<void()> action;

    bool operator==(const SnackBarConfig &other) const { return m_serial == other.m_serial; }

private:
    quint64 m_serial = 0;
};

struct TabState {
    int index = 0;
    std::optional<SnackBarConfig> config{};
    qint64 unreadCount = 0;
    std::optional<SoulDailyPoemVO> dailyPoem{};
    bool showDailyPoem = false;
    bool hasFetchedTodayPoem = false;

    struct Changes {
        std::optional<int> index{};
        std::optional<SnackBarConfig> config{};
        std::optional<qint64> unreadCount{};
        std::optional<std::optional<SoulDailyPoemVO>> dailyPoem{};
        std::optional<bool> showDailyPoem{};
        std::optional<bool> hasFetchedTodayPoem{};
    };
    // Keeps what is not given, except the snack-bar request: a copy carries one only
    // when it is given, so a request lives in exactly one state.
    TabState copyWith(Changes changes) const;

    // The poem card covers the screen (same rule as the poem holder's).
    bool poemCardVisible() const;

    bool operator==(const TabState &) const = default;
};

class TabCubit : public BaseCubit<TabState> {
    Q_OBJECT
public:
    TabCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatarRepository,
             std::shared_ptr<SoulRepository> soulRepository, EventBus *eventBus, QObject *parent = nullptr);
    ~TabCubit() override;

    void setIndex(int index);
    void showSnackBar(SnackBarConfig config);
    // A failure publishes nothing; overlapping fetches each publish, the last wins.
    QCoro::Task<> fetchUnreadCount();
    void clearUnreadCount();
    QCoro::Task<> fetchTodayPoem(QString avatarCode);
    QCoro::Task<> closeDailyPoem();

    void close() override;

private:
    void onEvent(const AppEventPtr &event);
    void takePoemState();

    std::shared_ptr<PersonalityUserAvatarRepository> m_avatarRepository;
    std::shared_ptr<SoulRepository> m_soulRepository;
    EventBus *m_eventBus = nullptr;
    // The poem's two operations live in their own holder; its state is mirrored here.
    std::unique_ptr<DailyPoemCubit> m_poem;
    EventBus::Subscription m_subscription;
};

}  // namespace app
