#pragma once
// The matchmaker's proposal for one of the user's avatars: the quick match with the
// partner's profile and tags, another match on request, and the confirmation that
// creates the two avatars' group chat and finds its session.
#include "app/core/cubit/base_cubit.h"
#include "app/core/utils/countdown.h"
#include "app/data/entity/dating_entity.h"
#include "app/data/repositories/dating_repository.h"
#include "app/data/repositories/group_chat_repository.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace app {

enum class DatingMatchStatus { initial, success, failure };

struct DatingMatchState {
    DatingMatchStatus status = DatingMatchStatus::initial;
    bool isLoading = false;
    bool isChatting = false;
    std::optional<PlazaQuickMatchDetail> matchDetail{};
    std::optional<ProfilePreferenceMergedVO> matchProfile{};
    std::optional<QStringList> matchTags1{};
    std::optional<QStringList> matchTags2{};
    std::optional<QList<PlazaProfileVO>> plazaList{};

    bool operator==(const DatingMatchState &) const = default;
};

struct ChatSessionResult {
    QString groupId;
    std::optional<QString> sessionId{};
    std::optional<QString> conversationId{};
    bool operator==(const ChatSessionResult &) const = default;
};

// "A和B的相亲群".
QString datingGroupName(const QString &ownName, const QString &partnerName);

class DatingMatchCubit : public BaseCubit<DatingMatchState> {
    Q_OBJECT
public:
    // A whole number in [0, bound).
    using RandomBelow = std::function<int(int bound)>;
    // The waits before the session lookups, in order.
    static constexpr int kSessionWaitsMs[] = {100, 500, 1000};

    DatingMatchCubit(std::shared_ptr<DatingRepository> dating, std::shared_ptr<GroupChatRepository> groups,
                     std::shared_ptr<MonotonicClock> clock = MonotonicClock::system(), RandomBelow random = {},
                     QObject *parent = nullptr);

    void loadData(const QString &avatarCode, const QString &name, const QString &avatarUrl);
    void refreshMatch();
    QCoro::Task<std::optional<PlazaCreateGroupResp>> confirmChat();
    QCoro::Task<std::optional<ChatSessionResult>> confirmChatAndGetSession();
    QCoro::Task<std::optional<QString>> getSessionIdWithRetry(QString groupId, int retryCount = 0);

    // The tags shuffled and split: the first ceil(n / 2), then the rest.
    static std::pair<QStringList, QStringList> splitTags(QStringList tags, const RandomBelow &random);
    // The partner's tags in order: hobbies, then lifestyle, values and personality.
    static QStringList tagsOf(const DatingProfileVO &profile);

    QString avatarCode() const { return m_avatarCode.value_or(QString()); }
    QString avatarName() const { return m_name; }
    QString avatarUrl() const { return m_avatarUrl; }

private:
    QCoro::Task<> fetchPlazaList();
    QCoro::Task<> fetchMatch();
    QCoro::Task<> fetchMatchProfile(QString partnerCode);

    std::shared_ptr<DatingRepository> m_dating;
    std::shared_ptr<GroupChatRepository> m_groups;
    std::shared_ptr<MonotonicClock> m_clock;
    RandomBelow m_random;
    std::optional<QString> m_avatarCode;
    QString m_name;
    QString m_avatarUrl;
};

}  // namespace app
