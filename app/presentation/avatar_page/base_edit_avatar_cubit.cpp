/*
 * Loads one avatar for editing, collects the edits and saves only the differences. A successful
 * load fills the visible fields and two equal request copies, the original and the current one. An
 * edit changes a visible field and, through applyEdit, the current copy; a save sends what differs
 * from the original and then lays the sent fields over it, so the next save starts from there. The
 * loads and the save test the lifetime token after their waits, before touching the cubit again,
 * and work on local copies of the repository pointers. Listeners elsewhere hear of a save and of
 * the close through the event bus.
 */
#include "app/presentation/avatar_page/base_edit_avatar_cubit.h"

#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/network/app_exception.h"
#include "app/core/utils/trace_log.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"

#include <QJsonObject>

#include <exception>

namespace app::base_editor {

namespace {

// Texts are built outside the coroutines (g++ 12 and literals in coroutine bodies).
QString loadFailedText(const QString &message) { return QStringLiteral("数据加载失败: ") + message; }
QString saveFailedText(const QString &message) { return QStringLiteral("保存失败: ") + message; }
QString boundVoiceFailedText(const QString &message) { return QStringLiteral("获取绑定音色失败: ") + message; }
// Meant for a state that has failed isValid: a filled name leaves the description as the cause.
// With both blank the name is reported first.
QString invalidText(const EditAvatarState &state)
{
    return state.name.trimmed().isEmpty() ? QStringLiteral("分身名称不能为空") : QStringLiteral("分身描述不能为空");
}
QString unchangedText() { return QStringLiteral("没有检测到任何更改"); }
QString fsTypeCode() { return QStringLiteral("fs_type"); }
// Stands in when the behaviour answer carries no settings of its own.
QJsonObject defaultResponseSettings() { return QJsonObject{{QStringLiteral("length"), 1000}}; }

// An empty result means "unchanged, do not send". A cleared text still counts as a change:
// original "Hi" and current "" give "", not an empty optional.
template <typename T>
std::optional<T> changedField(const std::optional<T> &current, const std::optional<T> &original)
{
    return current == original ? std::nullopt : current;
}

// Missing texts become empty strings, the same value a field has after the user clears it. A
// greeting absent on load is "", so typing "Hi" and deleting it again gives "" and changedField
// finds nothing to send.
UserAvatarUpdateV2Request loadedRequest(const UserAvatarDetailResponse &detail, const BehaviorResponse &behavior,
                                        const QString &voiceId, RolePermission permission)
{
    UserAvatarUpdateV2Request r;
    const QString none;
    r.avatarCode = detail.avatarCode.value_or(none);
    r.name = detail.name.value_or(none);
    r.role = detail.role.value_or(none);
    r.domain = detail.domain.value_or(none);
    r.definition = detail.definition.value_or(none);
    r.detail = detail.detail.value_or(none);
    r.gender = detail.gender.value_or(none);
    r.briefIntroduction = detail.briefIntroduction.value_or(none);
    r.tags = detail.tags.value_or(none);
    r.avatarUrl = detail.avatarUrl.value_or(none);
    r.purposeAndInstructions = behavior.purposeAndInstructions.value_or(none);
    r.speakingStyle = behavior.speakingStyle.value_or(none);
    r.greeting = behavior.greeting.value_or(none);
    r.responseSettings = behavior.responseSettings ? *behavior.responseSettings : defaultResponseSettings();
    r.documentIds = QStringList{};
    r.mcpCodeList = QStringList{};
    r.voiceId = voiceId;
    // Mapped back from the permission instead of copied from the loaded number. buildUpdateRequest
    // maps the same way, so an untouched permission compares equal.
    r.isPublic = RolePermissionMapper::getIsPublicValue(permission);
    return r;
}

// The fields actually sent laid over the old reference: what the service now holds.
UserAvatarUpdateV2Request mergedOriginal(UserAvatarUpdateV2Request original, const UserAvatarUpdateV2Request &sent)
{
    // An empty optional in the sent request means the field was not sent, so the old reference
    // value must stay.
    auto take = [](auto &into, const auto &from) {
        if (from)
            into = from;
    };
    take(original.name, sent.name);
    take(original.role, sent.role);
    take(original.domain, sent.domain);
    take(original.definition, sent.definition);
    take(original.detail, sent.detail);
    take(original.gender, sent.gender);
    take(original.briefIntroduction, sent.briefIntroduction);
    take(original.tags, sent.tags);
    take(original.avatarUrl, sent.avatarUrl);
    take(original.purposeAndInstructions, sent.purposeAndInstructions);
    take(original.speakingStyle, sent.speakingStyle);
    take(original.greeting, sent.greeting);
    take(original.voiceId, sent.voiceId);
    take(original.isPublic, sent.isPublic);
    return original;
}

// Covers the same fields that mergedOriginal carries over. Keep the two lists and
// buildUpdateRequest in step: a field missing here would let an edit made during a save drop out
// of hasChanges.
bool sameEdits(const UserAvatarUpdateV2Request &a, const UserAvatarUpdateV2Request &b)
{
    return a.name == b.name && a.role == b.role && a.domain == b.domain && a.definition == b.definition && a.detail == b.detail
        && a.gender == b.gender && a.briefIntroduction == b.briefIntroduction && a.tags == b.tags && a.avatarUrl == b.avatarUrl
        && a.purposeAndInstructions == b.purposeAndInstructions && a.speakingStyle == b.speakingStyle
        && a.greeting == b.greeting && a.voiceId == b.voiceId && a.isPublic == b.isPublic;
}

}  // namespace

// Text of blanks alone counts as empty. Both fields start empty and the name is filled only by a
// load, so a save before a successful load stops at this test.
bool EditAvatarState::isValid() const
{
    return !name.trimmed().isEmpty() && !description.trimmed().isEmpty();
}

// Splits at commas, trims each piece and keeps those that match a category. With categories a and
// b, "a, b,,x" gives a and b: the empty piece and the unknown x are dropped. A missing or empty
// domain gives an empty list.
QStringList EditAvatarState::parseDomainSelection(const std::optional<QString> &domain, const QList<CodeTableRespVO> &categories)
{
    QStringList selected;
    if (!domain || domain->isEmpty())
        return selected;
    for (const QString &piece : domain->split(u',')) {
        const QString value = piece.trimmed();
        if (value.isEmpty())
            continue;
        for (const CodeTableRespVO &category : categories) {
            if (category.value == value) {
                selected << value;
                // One hit per piece is enough; categories sharing a value must not add it twice.
                break;
            }
        }
    }
    return selected;
}

std::unique_ptr<EditAvatarCubit> EditAvatarCubit::initial(std::shared_ptr<PersonalityUserAvatarRepository> avatars,
                                                          std::shared_ptr<CodeTableRepository> codeTables,
                                                          std::shared_ptr<ResourceRepository> resources,
                                                          std::shared_ptr<MemoryRepository> memory)
{
    return std::make_unique<EditAvatarCubit>(std::move(avatars), std::move(codeTables), std::move(resources), std::move(memory));
}

// The base takes copies of the pointers before the members move them. m_saver is built from
// m_avatars, because the parameter has been moved from by then; this relies on m_avatars being
// declared first. The saver is a second repository over the same HTTP client, or null when there
// is no avatar repository.
EditAvatarCubit::EditAvatarCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars,
                                 std::shared_ptr<CodeTableRepository> codeTables, std::shared_ptr<ResourceRepository> resources,
                                 std::shared_ptr<MemoryRepository> memory)
    : BaseCubit(withRepositories, {avatars, codeTables, resources, memory}, EditAvatarState{}),
      m_avatars(std::move(avatars)),
      m_codeTables(std::move(codeTables)),
      m_resources(std::move(resources)),
      m_saver(m_avatars ? std::make_shared<PersonalityUserAvatarRepositoryImpl>(m_avatars->httpClient()) : nullptr)
{
}

// A missing or empty code changes nothing. On failure the fields already in the state stay and
// only the error and the loading flag change.
QCoro::Task<> EditAvatarCubit::loadInitialData(std::optional<QString> avatarCode)
{
    if (!avatarCode || avatarCode->isEmpty())
        co_return;
    // The first code given is kept, even if this call then returns because something is running.
    // saveAvatar and close name it in their events.
    if (!m_currentAvatarCode)
        m_currentAvatarCode = avatarCode;
    // A running save raises the same flag, so a load asked for during a save is dropped as well.
    if (state().isLoading)
        co_return;
    const auto alive = lifetime();
    EditAvatarState loading = state();
    loading.isLoading = true;
    loading.error.reset();
    emit(std::move(loading));

    // Local owners keep the repositories alive across the waits; the members may be gone when the
    // coroutine resumes.
    const std::shared_ptr<PersonalityUserAvatarRepository> avatars = m_avatars;
    const std::shared_ptr<CodeTableRepository> codeTables = m_codeTables;
    const std::shared_ptr<ResourceRepository> resources = m_resources;
    const QString code = *avatarCode;
    const QString tableCode = fsTypeCode();
    QString thrown;
    bool failed = false;
    EditAvatarState next;
    try {
        // Eager tasks: the four requests are out before the first wait.
        auto avatarTask = avatars->getUserAvatar(code);
        auto behaviorTask = avatars->getBehavior(code);
        auto categoriesTask = codeTables->getV2CodeTablesByCode(tableCode);
        auto voiceTask = resources->getAvatarBoundVoice(code);
        Result<UserAvatarDetailResponse> avatar = co_await std::move(avatarTask);
        Result<BehaviorResponse> behavior = co_await std::move(behaviorTask);
        Result<QList<CodeTableRespVO>> categories = co_await std::move(categoriesTask);
        Result<AvatarBoundVoiceResponse> voice = co_await std::move(voiceTask);
        if (!alive)
            co_return;
        // Read afresh after the waits, so that voices brought in meanwhile by loadAvailableVoices
        // are not overwritten.
        next = state();
        next.isLoading = false;
        // The first failure in this order is the one shown. The bound voice is not among them,
        // since the editor works without it.
        if (!avatar.isSuccess()) {
            next.error = loadFailedText(avatar.error().message);
        } else if (!behavior.isSuccess()) {
            next.error = loadFailedText(behavior.error().message);
        } else if (!categories.isSuccess()) {
            next.error = loadFailedText(categories.error().message);
        } else {
            QString voiceId;
            if (voice.isSuccess()) {
                const AvatarBoundVoiceResponse &answer = voice.data();
                // A request that succeeded can still carry a non-zero code or no voice; the id
                // then stays empty and no voice is selected.
                if (answer.code == 0 && answer.data && answer.data->voiceId)
                    voiceId = *answer.data->voiceId;
            } else {
                qCWarning(lcTrace).noquote() << boundVoiceFailedText(voice.error().message);
            }
            const UserAvatarDetailResponse &detail = avatar.data();
            const BehaviorResponse &settings = behavior.data();
            const RolePermission permission = RolePermissionMapper::getRolePermissionByIsPublic(detail.isPublic.value_or(0));
            const UserAvatarUpdateV2Request request = loadedRequest(detail, settings, voiceId, permission);
            next.avatar = detail;
            next.name = detail.name.value_or(QString());
            next.description = detail.detail.value_or(QString());
            next.avatarUrl = detail.avatarUrl.value_or(QString());
            next.gender = detail.gender.value_or(QString());
            next.briefIntroduction = detail.briefIntroduction.value_or(QString());
            next.purpose = settings.purposeAndInstructions.value_or(QString());
            next.styleDescription = settings.speakingStyle.value_or(QString());
            next.greeting = settings.greeting.value_or(QString());
            next.availableDomains = categories.data();
            // Needs availableDomains from the line above, as only codes known there are kept.
            next.domains = EditAvatarState::parseDomainSelection(detail.domain, next.availableDomains);
            next.selectedVoiceId = voiceId;
            next.permission = permission;
            // Both copies start equal, so the difference a save sends consists of later edits.
            next.originalRequest = request;
            next.currentRequest = request;
            next.isDataInitialized = true;
        }
    } catch (...) {
        failed = true;
        thrown = errorText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (failed) {
        // Starts again from the current state, which discards anything half filled in before the
        // exception.
        next = state();
        next.isLoading = false;
        next.error = loadFailedText(thrown);
    }
    emit(std::move(next));
}

// Failures are silent: a throw, an error result, a non-zero code or missing data all leave the
// earlier list in place. The loading flag and the error are not touched, so it can run beside
// loadInitialData.
QCoro::Task<> EditAvatarCubit::loadAvailableVoices()
{
    const auto alive = lifetime();
    const std::shared_ptr<ResourceRepository> resources = m_resources;
    std::optional<Result<PersonalVoiceListResponse>> answer;
    try {
        answer.emplace(co_await resources->getPersonalVoiceList());
    } catch (...) {
        co_return;
    }
    if (!alive || !answer->isSuccess())
        co_return;
    const PersonalVoiceListResponse &list = answer->data();
    if (list.code != 0 || !list.data)
        co_return;
    EditAvatarState next = state();
    next.availableVoices = *list.data;
    emit(std::move(next));
}

// The caller has already set the visible field in `next`; this makes the same change in the
// request copy and emits both as one state. Before a load there is no request copy, so only the
// visible field changes. hasChanges rises even when the text is typed back to its loaded value.
template <typename Edit>
void EditAvatarCubit::applyEdit(EditAvatarState next, Edit edit)
{
    if (next.currentRequest)
        edit(*next.currentRequest);
    next.hasChanges = true;
    emit(std::move(next));
}

void EditAvatarCubit::updateGreeting(const QString &text)
{
    EditAvatarState next = state();
    next.greeting = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.greeting = text; });
}

void EditAvatarCubit::updateGender(const QString &gender)
{
    EditAvatarState next = state();
    next.gender = gender;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.gender = gender; });
}

// From a and b, toggling a leaves "b"; toggling it again gives "b,a", as a new choice goes to the
// end. removeAll also clears a code that the loaded text held twice.
void EditAvatarCubit::toggleDomain(const QString &value)
{
    EditAvatarState next = state();
    if (next.domains.contains(value))
        next.domains.removeAll(value);
    else
        next.domains << value;
    // Built before `next` is moved into applyEdit.
    const QString joined = next.domains.join(u',');
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.domain = joined; });
}

void EditAvatarCubit::updateDescription(const QString &text)
{
    // The description was loaded from `detail`, so it goes back there.
    EditAvatarState next = state();
    next.description = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.detail = text; });
}

void EditAvatarCubit::updateBriefIntroduction(const QString &text)
{
    EditAvatarState next = state();
    next.briefIntroduction = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.briefIntroduction = text; });
}

void EditAvatarCubit::selectVoice(const QString &voiceId)
{
    EditAvatarState next = state();
    next.selectedVoiceId = voiceId;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.voiceId = voiceId; });
}

// Both places are needed: buildUpdateRequest reads the visible permission, while sameEdits
// compares the number in the request.
void EditAvatarCubit::updatePermission(RolePermission permission)
{
    EditAvatarState next = state();
    next.permission = permission;
    applyEdit(std::move(next),
              [&](UserAvatarUpdateV2Request &r) { r.isPublic = RolePermissionMapper::getIsPublicValue(permission); });
}

// The avatar code goes along unconditionally to name the target. With an original greeting "Hi"
// and gender "1", and a current "Hello" and "1", the greeting is sent and the gender stays empty.
UserAvatarUpdateV2Request EditAvatarCubit::buildUpdateRequest() const
{
    const UserAvatarUpdateV2Request current = state().currentRequest.value_or(UserAvatarUpdateV2Request{});
    const UserAvatarUpdateV2Request original = state().originalRequest.value_or(UserAvatarUpdateV2Request{});
    UserAvatarUpdateV2Request r;
    r.avatarCode = current.avatarCode;
    r.name = changedField(current.name, original.name);
    r.role = changedField(current.role, original.role);
    r.domain = changedField(current.domain, original.domain);
    r.definition = changedField(current.definition, original.definition);
    r.detail = changedField(current.detail, original.detail);
    r.gender = changedField(current.gender, original.gender);
    r.briefIntroduction = changedField(current.briefIntroduction, original.briefIntroduction);
    r.tags = changedField(current.tags, original.tags);
    r.avatarUrl = changedField(current.avatarUrl, original.avatarUrl);
    r.purposeAndInstructions = changedField(current.purposeAndInstructions, original.purposeAndInstructions);
    r.speakingStyle = changedField(current.speakingStyle, original.speakingStyle);
    r.greeting = changedField(current.greeting, original.greeting);
    r.voiceId = changedField(current.voiceId, original.voiceId);
    // No edit here replaces the response settings, so they are never sent.
    const qint64 isPublic = RolePermissionMapper::getIsPublicValue(state().permission);
    if (original.isPublic != isPublic)
        r.isPublic = isPublic;
    return r;
}

// Invalid or unchanged states end here with an error and no request. Otherwise it raises the
// loading flag, sends the difference and turns the answer into either an error or a new reference
// with isSaved set.
QCoro::Task<> EditAvatarCubit::saveAvatar()
{
    if (!state().isValid()) {
        EditAvatarState invalid = state();
        invalid.error = invalidText(state());
        emit(std::move(invalid));
        co_return;
    }
    if (!state().hasChanges) {
        EditAvatarState unchanged = state();
        unchanged.error = unchangedText();
        emit(std::move(unchanged));
        co_return;
    }
    const auto alive = lifetime();
    EditAvatarState saving = state();
    saving.isLoading = true;
    // Cleared first, since a caller that waits for the save reads the error afterwards to tell
    // failure from success.
    saving.error.reset();
    emit(std::move(saving));

    const std::shared_ptr<PersonalityUserAvatarRepository> saver = m_saver;
    std::optional<Result<UserAvatarUpdateV2Response>> answer;
    // Kept outside the try block because the merge and the event below need exactly what was sent,
    // not what the state holds by then.
    UserAvatarUpdateV2Request sent;
    QString thrown;
    try {
        sent = buildUpdateRequest();
        const UserAvatarUpdateV2Request request = sent;
        answer.emplace(co_await saver->updateUserAvatarV2(request));
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    // With the cubit gone the outcome is dropped: no state and no event.
    if (!alive)
        co_return;
    EditAvatarState next = state();
    next.isLoading = false;
    // No answer means that building or sending the request threw.
    if (!answer) {
        next.error = saveFailedText(thrown);
    } else if (!answer->isSuccess()) {
        next.error = saveFailedText(answer->error().message);
    } else {
        // Edits made while the save ran stay changes for the next save.
        next.originalRequest = mergedOriginal(next.originalRequest.value_or(UserAvatarUpdateV2Request{}), sent);
        // With a greeting "A" sent and "AB" typed meanwhile, the reference becomes "A", the
        // current copy is "AB" and hasChanges stays true. The permission is tested on its own
        // because the comparison of copies is skipped without a current request.
        const bool permissionChanged
            = next.originalRequest->isPublic != RolePermissionMapper::getIsPublicValue(next.permission);
        next.hasChanges = (next.currentRequest && !sameEdits(*next.currentRequest, *next.originalRequest)) || permissionChanged;
        next.isSaved = true;
        // Fields that were not sent are empty in the event. It goes out before this cubit's own
        // new state.
        if (m_currentAvatarCode)
            EventBus::instance()->emit(std::make_shared<AvatarInfoSavedEvent>(
                *m_currentAvatarCode, AvatarInfoSavedEvent::Values{sent.name, sent.briefIntroduction, sent.tags, sent.avatarUrl}));
    }
    emit(std::move(next));
}

// Lowers the flag so that the next save shows as a fresh rise of isSaved.
void EditAvatarCubit::clearSaveStatus()
{
    EditAvatarState next = state();
    next.isSaved = false;
    emit(std::move(next));
}

// The guard makes a second call harmless to listeners: the event goes out once, before the base
// closes. It is sent whether or not anything was saved, but not when no code was ever given.
void EditAvatarCubit::close()
{
    if (isClosed())
        return;
    if (m_currentAvatarCode)
        EventBus::instance()->emit(std::make_shared<EditAvatarUpdatedEvent>(*m_currentAvatarCode));
    BaseCubit::close();
}

}  // namespace app::base_editor
