/*
 * Pairs one comparable state value with the cubit that changes it. A change is written as a
 * `Changes` value naming the fields to replace, from which copyWith gives a new state. The screen
 * calls init first, because it reads the mode while building itself; after that it sends search
 * text, domain, taps and paging here and reads the outcome back from the state. The three awaited
 * requests answer with a bool, while details such as the created group's id stay in the state.
 */
#pragma once
// The member picker's state: public avatars searched page by page (creating a group,
// adding members) or the group's current members filtered locally (removing), the
// choice in the order made, and the create, invite and remove requests.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/data/entity/code_table_entity.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/routes/route_args.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

class AuthCubit;

// The list is told it is loading only for `loading` with no rows yet, so a new search over rows
// already shown leaves them in place.
enum class SelectMemberLoadingStatus { initial, loading, loadingMore, success, empty, failure };

// Equal by id.
struct MemberItem {
    QString id;
    QString name;
    QString avatarUrl;
    QString introduction;
    QStringList tags;

    static MemberItem fromAvatar(const AvatarDO &avatar);
    static MemberItem fromMember(const GroupMemberResp &member);
    bool operator==(const MemberItem &other) const { return id == other.id; }
};

struct SelectMemberState {
    QList<MemberItem> allMembers{};
    QList<MemberItem> originalMembers{};
    // Goes together with selectedMembersDetail: the ids mark the cards and enable the confirm
    // button, the details feed the bar and the group's name. Both must change in the same step or
    // the two disagree on screen.
    QStringList selectedMemberIds{};
    QList<MemberItem> selectedMembersDetail{};
    QString searchKeyword{};
    int currentPage = 1;
    int totalPages = 0;
    bool hasMore = false;
    SelectMemberLoadingStatus loadingStatus = SelectMemberLoadingStatus::initial;
    std::optional<QString> error{};
    SelectMemberMode mode = SelectMemberMode::createGroup;
    std::optional<QString> groupId{};
    QStringList existingMemberIds{};
    bool isCreatingGroup = false;
    std::optional<QString> createdGroupId{};
    std::optional<QString> selectedDomain{};
    QList<CodeTableRespVO> domainList{};

    // `error` takes the given value on every call, so leaving it out clears it.
    struct Changes {
        std::optional<QList<MemberItem>> allMembers{};
        std::optional<QList<MemberItem>> originalMembers{};
        std::optional<QStringList> selectedMemberIds{};
        std::optional<QList<MemberItem>> selectedMembersDetail{};
        std::optional<QString> searchKeyword{};
        std::optional<int> currentPage{};
        std::optional<int> totalPages{};
        std::optional<bool> hasMore{};
        std::optional<SelectMemberLoadingStatus> loadingStatus{};
        std::optional<QString> error{};
        std::optional<SelectMemberMode> mode{};
        std::optional<QString> groupId{};
        std::optional<QStringList> existingMemberIds{};
        std::optional<bool> isCreatingGroup{};
        std::optional<QString> createdGroupId{};
        std::optional<QString> selectedDomain{};
        std::optional<QList<CodeTableRespVO>> domainList{};
        // An empty `selectedDomain` already means "not given", so going back to no domain needs a
        // flag of its own.
        bool clearSelectedDomain = false;
    };
    SelectMemberState copyWith(Changes c) const;
    // Member lists inside are compared through MemberItem, thus by id: two states that differ only
    // in a member's name are equal.
    bool operator==(const SelectMemberState &) const = default;
};

// "A、B、C 等5人" from the first three names; "群聊" for none.
QString generatedGroupName(const QList<MemberItem> &chosen);

class SelectMemberCubit : public Cubit<SelectMemberState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    SelectMemberCubit(std::shared_ptr<PlatformAvatarRepository> avatars, std::shared_ptr<GroupChatRepository> groups,
                      std::shared_ptr<CodeTableRepository> codeTables, std::shared_ptr<AuthCubit> auth,
                      QObject *parent = nullptr);
    ~SelectMemberCubit() override;

    void init(SelectMemberMode mode, std::optional<QString> groupId = std::nullopt, QStringList existingMemberIds = {});
    void search(const QString &keyword);
    QCoro::Task<> searchAvatars(bool refresh);
    QCoro::Task<> loadMore();
    QCoro::Task<> refreshSearch();
    void selectDomain(std::optional<QString> value);
    void toggleMember(const MemberItem &item);
    // Taken by value, like the name in createGroup: a coroutine's reference parameter could dangle
    // once the caller has gone on after the first suspension.
    QCoro::Task<> loadExistingMembers(QString groupId);
    QCoro::Task<> loadDomainList();

    QCoro::Task<bool> createGroup(AuthCubit *auth, QString name);
    QCoro::Task<bool> addMembers();
    QCoro::Task<bool> removeMembers();

private:
    void publish(SelectMemberState::Changes changes);
    void filterLocally();

    std::shared_ptr<PlatformAvatarRepository> m_avatars;
    std::shared_ptr<GroupChatRepository> m_groups;
    std::shared_ptr<CodeTableRepository> m_codeTables;
    std::shared_ptr<AuthCubit> m_auth;
    // Each first-page search is numbered; an answer to an older one is dropped.
    quint64 m_searchSerial = 0;
    // Declared last, so it is destroyed first, while the repositories above still exist.
    LifetimeScope m_lifetime;
};

}  // namespace app
