/*
 * Holds an avatar's editable details in step with the request that would save them, and sends the
 * service the differences. loadInitialData fills the state and two equal requests, original and
 * current. The update methods change a shown field and its counterpart in the current request
 * through applyEdit, and checkChange compares the two requests to set hasChanges. saveAvatar needs
 * a valid state with changes and, on success, makes what it sent the new original. Edit counters
 * mark response settings and document ids as touched even when their contents match the loaded
 * ones. Saving and closing are announced on the event bus.
 */
#include "app/presentation/edit_avatar/edit_avatar_cubit.h"

#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/network/app_exception.h"
#include "app/core/utils/trace_log.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"

#include <QJsonObject>
#include <QJsonValue>

#include <exception>
#include <stdexcept>

namespace app::edit_avatar {

namespace {

// Texts are built outside the coroutines (g++ 12 and literals in coroutine bodies).
QString editorLoadFailed(const QString &message) { return QStringLiteral("数据加载失败: ") + message; }
QString editorSaveFailed(const QString &message) { return QStringLiteral("保存失败: ") + message; }
QString editorVoiceFailed(const QString &message) { return QStringLiteral("获取绑定音色失败: ") + message; }
QString editorDocumentsFailed(const QString &message) { return QStringLiteral("获取绑定文档ID列表失败: ") + message; }
QString editorUnchanged() { return QStringLiteral("没有检测到任何更改"); }
QString editorCategoryTable() { return QStringLiteral("fs_type"); }
QString editorMissingRequests()
{
    return QStringLiteral("Original and current request are required for update");
}
QString editorPermissionLine(RolePermission permission)
{
    return QStringLiteral("保存分身权限：isPublic = ") + QString::number(RolePermissionMapper::getIsPublicValue(permission))
        + QStringLiteral(" (") + rolePermissionText(permission) + QStringLiteral(")");
}
QString editorSavedLine(const std::optional<QString> &id)
{
    return QStringLiteral("分身信息更新成功: ") + id.value_or(QStringLiteral("null"));
}

// Expects a state for which isValid is false: with a name and a description present, the voice is
// what is left. A new condition in isValid needs its own text here.
QString refusalOf(const EditAvatarState &s)
{
    if (s.name.trimmed().isEmpty())
        return QStringLiteral("分身名称不能为空");
    if (s.description.trimmed().isEmpty())
        return QStringLiteral("分身描述不能为空");
    return QStringLiteral("请选择分身音色");
}

QJsonObject editorDefaultSettings() { return QJsonObject{{responseLengthKey(), 1000}}; }

// The length held in the settings: a whole number, or a text of one; else 1000.
int lengthIn(const QJsonObject &settings)
{
    // A number with a fraction falls back to 1000 as well; the text " 800 " gives 800, while
    // "long" or a missing key gives 1000.
    const QJsonValue value = settings.value(responseLengthKey());
    if (value.isDouble())
        return value.toInt(1000);
    if (value.isString()) {
        bool number = false;
        const int parsed = value.toString().trimmed().toInt(&number);
        if (number)
            return parsed;
    }
    return 1000;
}

// Gives the current value when it differs from the original, else nothing. A name changed from
// "Guide" to "" is still sent, as a present empty text; a current field without a value yields
// nothing, so it cannot ask for a removal.
template <typename T>
std::optional<T> differing(const std::optional<T> &current, const std::optional<T> &original)
{
    return current == original ? std::nullopt : current;
}

// Leaves out avatarCode, which is not edited. Lists compare in order, so the same document ids in
// another order count as a change. A field that becomes editable has to be compared here, or its
// edit would not raise hasChanges.
bool requestsDiffer(const UserAvatarUpdateV2Request &a, const UserAvatarUpdateV2Request &b)
{
    return a.name != b.name || a.role != b.role || a.domain != b.domain || a.definition != b.definition || a.detail != b.detail
        || a.gender != b.gender || a.briefIntroduction != b.briefIntroduction || a.tags != b.tags || a.avatarUrl != b.avatarUrl
        || a.purposeAndInstructions != b.purposeAndInstructions || a.speakingStyle != b.speakingStyle
        || a.greeting != b.greeting || a.responseSettings != b.responseSettings || a.documentIds != b.documentIds
        || a.mcpCodeList != b.mcpCodeList || a.voiceId != b.voiceId || a.isPublic != b.isPublic;
}

// Builds the baseline that later edits are measured against. Missing texts become empty ones, so
// typing into an absent field and clearing it again compares equal to the loaded state. The voice
// id stays absent when no voice is bound, and a missing isPublic counts as 0.
UserAvatarUpdateV2Request requestAtLoad(const QString &code, const UserAvatarDetailResponse &avatar,
                                        const BehaviorResponse &behavior, const QStringList &documentIds,
                                        const std::optional<AvatarBoundVoiceVO> &voice, const QList<McpResourceDO> &tools)
{
    const QString none;
    UserAvatarUpdateV2Request r;
    r.avatarCode = code;
    r.name = avatar.name.value_or(none);
    r.role = avatar.role.value_or(none);
    r.domain = avatar.domain.value_or(none);
    r.definition = avatar.definition.value_or(none);
    r.detail = avatar.detail.value_or(none);
    r.gender = avatar.gender.value_or(none);
    r.briefIntroduction = avatar.briefIntroduction.value_or(none);
    r.tags = avatar.tags.value_or(none);
    r.avatarUrl = avatar.avatarUrl.value_or(none);
    r.purposeAndInstructions = behavior.purposeAndInstructions.value_or(none);
    r.speakingStyle = behavior.speakingStyle.value_or(none);
    r.greeting = behavior.greeting.value_or(none);
    r.responseSettings = behavior.responseSettings.value_or(editorDefaultSettings());
    r.documentIds = documentIds;
    if (voice)
        r.voiceId = voice->voiceId;
    QStringList codes;
    for (const McpResourceDO &tool : tools)
        codes << tool.mcpCode.value_or(none);
    r.mcpCodeList = codes;
    r.isPublic = avatar.isPublic.value_or(0);
    return r;
}

}  // namespace

// Reading, the default settings and updateResponseLength share this key; if one used another, an
// edited length would not be found at the next load.
QString responseLengthKey() { return QStringLiteral("length"); }

bool EditAvatarState::isValid() const
{
    return !name.trimmed().isEmpty() && !description.trimmed().isEmpty() && boundVoice.has_value();
}

// Turns the stored domain text into the selected values. Text with a comma is split and trimmed
// without a look at the categories: "3, 5" gives "3" and "5". Text without a comma must equal a
// category's value exactly, or nothing is selected.
QStringList EditAvatarState::parseDomainSelection(const std::optional<QString> &domain, const QList<CodeTableRespVO> &categories)
{
    if (!domain || domain->isEmpty())
        return {};
    if (domain->contains(u',')) {
        QStringList parts;
        for (const QString &part : domain->split(u','))
            parts << part.trimmed();
        return parts;
    }
    for (const CodeTableRespVO &category : categories) {
        if (category.value.value_or(QString()) == *domain)
            return {*domain};
    }
    return {};
}

// m_saver is built from m_avatars because the parameter has been moved from by then, so m_avatars
// must stay declared before m_saver. Without an avatar repository the saver is null.
EditAvatarCubit::EditAvatarCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars,
                                 std::shared_ptr<CodeTableRepository> codeTables, std::shared_ptr<ResourceRepository> resources,
                                 std::shared_ptr<MemoryRepository> memory, QObject *parent)
    : BaseCubit(withRepositories, {avatars, codeTables, resources, memory}, EditAvatarState{}, parent),
      m_avatars(std::move(avatars)),
      m_codeTables(std::move(codeTables)),
      m_resources(std::move(resources)),
      m_memory(std::move(memory)),
      m_saver(m_avatars ? std::make_shared<PersonalityUserAvatarRepositoryImpl>(m_avatars->httpClient()) : nullptr)
{
}

// Replaces the shown fields and both requests together once the answers are in. It returns early
// while isLoading is set, which a running save also does. A failed avatar, behaviour or category
// answer leaves the earlier fields in place; failed answers for documents, voice or tools do not
// stop the load.
QCoro::Task<> EditAvatarCubit::loadInitialData(QString avatarCode)
{
    // The first code given stays the one named in the events, and it is kept even when the call
    // returns on the next test.
    if (!m_currentAvatarCode)
        m_currentAvatarCode = avatarCode;
    if (state().isLoading)
        co_return;
    const auto alive = lifetime();
    EditAvatarState loading = state();
    loading.isLoading = true;
    loading.error.reset();
    emit(std::move(loading));

    // The coroutine holds its own references, so the repositories outlast the cubit if it is
    // destroyed during a wait.
    const std::shared_ptr<PersonalityUserAvatarRepository> avatars = m_avatars;
    const std::shared_ptr<CodeTableRepository> codeTables = m_codeTables;
    const std::shared_ptr<ResourceRepository> resources = m_resources;
    const std::shared_ptr<MemoryRepository> memory = m_memory;
    const QString tableCode = editorCategoryTable();
    std::optional<QString> failure;
    EditAvatarState next;
    try {
        // Eager tasks: all five requests are out before the first wait.
        auto avatarTask = avatars->getUserAvatar(avatarCode);
        auto behaviorTask = avatars->getBehavior(avatarCode);
        auto categoriesTask = codeTables->getV2CodeTablesByCode(tableCode);
        auto documentsTask = memory->getAvatarBoundDocumentIds(avatarCode);
        auto voiceTask = resources->getAvatarBoundVoice(avatarCode);
        Result<UserAvatarDetailResponse> avatar = co_await std::move(avatarTask);
        Result<BehaviorResponse> behavior = co_await std::move(behaviorTask);
        Result<QList<CodeTableRespVO>> categories = co_await std::move(categoriesTask);
        Result<QStringList> documents = co_await std::move(documentsTask);
        Result<AvatarBoundVoiceResponse> voice = co_await std::move(voiceTask);
        if (!alive)
            co_return;
        if (!avatar.isSuccess())
            failure = editorLoadFailed(avatar.error().message);
        else if (!behavior.isSuccess())
            failure = editorLoadFailed(behavior.error().message);
        else if (!categories.isSuccess())
            failure = editorLoadFailed(categories.error().message);
        if (!failure) {
            QStringList documentIds;
            if (documents.isSuccess())
                documentIds = documents.data();
            else
                qCWarning(lcTrace).noquote() << editorDocumentsFailed(documents.error().message);
            std::optional<AvatarBoundVoiceVO> boundVoice;
            if (voice.isSuccess()) {
                if (voice.data().code == 0)
                    boundVoice = voice.data().data;
            } else {
                qCWarning(lcTrace).noquote() << editorVoiceFailed(voice.error().message);
            }
            const UserAvatarDetailResponse &detail = avatar.data();
            const QStringList domains = EditAvatarState::parseDomainSelection(detail.domain, categories.data());

            // Only after the five: the MCP tools, optional and silent.
            QList<McpResourceDO> tools;
            auto toolsTask = resources->getUserAvatarMcp(avatarCode);
            Result<McpListResponse> toolAnswer = co_await std::move(toolsTask);
            if (!alive)
                co_return;
            if (toolAnswer.isSuccess())
                tools = toolAnswer.data().data.value_or(QList<McpResourceDO>{});

            const BehaviorResponse &settings = behavior.data();
            // Taken after the last wait, so fields the load does not set, such as isSaved, keep
            // their present value.
            next = state();
            next.isLoading = false;
            next.avatar = detail;
            next.name = detail.name.value_or(QString());
            next.avatarUrl = detail.avatarUrl.value_or(QString());
            next.gender = detail.gender.value_or(QString());
            // Each field goes back under the key it came from, so the next load shows it.
            next.description = detail.detail.value_or(QString());
            next.title = detail.role.value_or(QString());
            next.domains = domains;
            next.availableDomains = categories.data();
            next.purpose = settings.purposeAndInstructions.value_or(QString());
            next.styleDescription = settings.speakingStyle.value_or(QString());
            next.greeting = settings.greeting.value_or(QString());
            next.responseLength = lengthIn(settings.responseSettings.value_or(editorDefaultSettings()));
            next.selectedMcpTools = tools;
            next.permission = RolePermissionMapper::getRolePermissionByIsPublic(detail.isPublic);
            next.boundDocumentIds = documentIds;
            next.boundVoice = boundVoice;
            // Without a code there is nothing to update: edits then change the shown fields only,
            // and checkChange, finding both requests absent, sees no change.
            if (avatarCode.isEmpty()) {
                next.originalRequest.reset();
                next.currentRequest.reset();
            } else {
                const UserAvatarUpdateV2Request request
                    = requestAtLoad(avatarCode, detail, settings, documentIds, boundVoice, tools);
                next.originalRequest = request;
                next.currentRequest = request;
            }
            next.isDataInitialized = true;
            m_settingsSaved = m_settingsEdits;
            m_documentsSaved = m_documentEdits;
        }
    } catch (...) {
        failure = editorLoadFailed(errorText(std::current_exception()));
    }
    if (!alive)
        co_return;
    if (failure) {
        // Starts again from the present state, because next may be empty or partly filled when an
        // exception cut the load short.
        next = state();
        next.isLoading = false;
        next.error = failure;
    }
    emit(std::move(next));
}

// The caller passes a state with the shown field already changed, and edit writes the same value
// into the request, if a load has made one. The emit has to precede checkChange, which reads
// state(). edit runs before the return, so callers may capture their arguments by reference.
template <typename Edit>
void EditAvatarCubit::applyEdit(EditAvatarState next, Edit edit)
{
    if (next.currentRequest)
        edit(*next.currentRequest);
    emit(std::move(next));
    checkChange();
}

void EditAvatarCubit::updateName(const QString &text)
{
    EditAvatarState next = state();
    next.name = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.name = text; });
}

// The description is held in the request's detail field, as at load; definition is a separate
// field and stays untouched.
void EditAvatarCubit::updateDescription(const QString &text)
{
    EditAvatarState next = state();
    next.description = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.detail = text; });
}

void EditAvatarCubit::updateGender(const QString &value)
{
    qCDebug(lcTrace).noquote() << QStringLiteral("更新性别: from=") + state().gender + QStringLiteral(" to=") + value;
    EditAvatarState next = state();
    next.gender = value;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.gender = value; });
}

// Adds the value if absent, else removes every copy of it. The request takes the list in its
// present order: from "3,5", removing 3 and adding it again gives "5,3", which counts as a change.
void EditAvatarCubit::toggleDomain(const QString &value)
{
    EditAvatarState next = state();
    QStringList domains = next.domains;
    if (domains.contains(value))
        domains.removeAll(value);
    else
        domains << value;
    next.domains = domains;
    const QString joined = domains.join(u',');
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.domain = joined; });
}

void EditAvatarCubit::updateTitle(const QString &text)
{
    EditAvatarState next = state();
    next.title = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.role = text; });
}

void EditAvatarCubit::updatePurpose(const QString &text)
{
    EditAvatarState next = state();
    next.purpose = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.purposeAndInstructions = text; });
}

void EditAvatarCubit::updateStyleDescription(const QString &text)
{
    EditAvatarState next = state();
    next.styleDescription = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.speakingStyle = text; });
}

void EditAvatarCubit::updateGreeting(const QString &text)
{
    EditAvatarState next = state();
    next.greeting = text;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.greeting = text; });
}

// The settings object keeps its other keys; only the length is replaced, as a number. A loaded
// text "800" set to 800 therefore counts as a change.
void EditAvatarCubit::updateResponseLength(int length)
{
    EditAvatarState next = state();
    next.responseLength = length;
    // Counted only where a request exists to receive the edit. Going from 1000 to 1200 and back
    // leaves the contents equal to the loaded ones, yet a later save, once another field has
    // changed, still sends the settings.
    if (next.currentRequest)
        ++m_settingsEdits;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) {
        QJsonObject settings = r.responseSettings.value_or(QJsonObject{});
        settings.insert(responseLengthKey(), length);
        r.responseSettings = settings;
    });
}

// Replaces the whole list and counts as an edit even when the ids are the same, though that alone
// does not raise hasChanges.
void EditAvatarCubit::updateBoundDocumentIds(const QStringList &ids)
{
    EditAvatarState next = state();
    next.boundDocumentIds = ids;
    if (next.currentRequest)
        ++m_documentEdits;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.documentIds = ids; });
}

void EditAvatarCubit::updateBoundVoice(const AvatarBoundVoiceVO &voice)
{
    EditAvatarState next = state();
    next.boundVoice = voice;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) {
        if (voice.voiceId)
            r.voiceId = voice.voiceId;
    });
}

void EditAvatarCubit::updatePermission(RolePermission permission)
{
    EditAvatarState next = state();
    next.permission = permission;
    applyEdit(std::move(next),
              [&](UserAvatarUpdateV2Request &r) { r.isPublic = RolePermissionMapper::getIsPublicValue(permission); });
}

void EditAvatarCubit::syncUploadedAvatarUrl(const QString &url)
{
    if (url.isEmpty())
        return;
    EditAvatarState next = state();
    next.avatarUrl = url;
    applyEdit(std::move(next), [&](UserAvatarUpdateV2Request &r) { r.avatarUrl = url; });
}

// Compares the whole requests afresh rather than noting that an edit happened, so undoing an edit
// by hand clears hasChanges again.
void EditAvatarCubit::checkChange()
{
    const EditAvatarState &s = state();
    if (!s.isDataInitialized)
        return;
    // When one request alone is present the first test already decides, so the comparison after it
    // dereferences both only when both exist.
    const bool changed = s.originalRequest.has_value() != s.currentRequest.has_value()
        || (s.originalRequest && requestsDiffer(*s.originalRequest, *s.currentRequest));
    if (changed == s.hasChanges)
        return;
    EditAvatarState next = s;
    next.hasChanges = changed;
    emit(std::move(next));
}

// Both requests must exist; saveAvatar checks this first. avatarCode is copied even though it is
// unchanged, as it names the avatar to update. With only the name edited since the load, the
// request carries just the code and the name.
UserAvatarUpdateV2Request EditAvatarCubit::buildUpdateRequest() const
{
    const UserAvatarUpdateV2Request &current = *state().currentRequest;
    const UserAvatarUpdateV2Request &original = *state().originalRequest;
    UserAvatarUpdateV2Request r;
    r.avatarCode = current.avatarCode;
    r.name = differing(current.name, original.name);
    r.role = differing(current.role, original.role);
    r.domain = differing(current.domain, original.domain);
    r.definition = differing(current.definition, original.definition);
    r.detail = differing(current.detail, original.detail);
    r.gender = differing(current.gender, original.gender);
    r.briefIntroduction = differing(current.briefIntroduction, original.briefIntroduction);
    r.tags = differing(current.tags, original.tags);
    r.avatarUrl = differing(current.avatarUrl, original.avatarUrl);
    r.purposeAndInstructions = differing(current.purposeAndInstructions, original.purposeAndInstructions);
    r.speakingStyle = differing(current.speakingStyle, original.speakingStyle);
    r.greeting = differing(current.greeting, original.greeting);
    // A map or list an edit put there is sent even with the loaded contents.
    r.responseSettings = m_settingsEdits != m_settingsSaved ? current.responseSettings
                                                            : differing(current.responseSettings, original.responseSettings);
    r.documentIds = m_documentEdits != m_documentsSaved ? current.documentIds
                                                        : differing(current.documentIds, original.documentIds);
    r.voiceId = differing(current.voiceId, original.voiceId);
    r.isPublic = differing(current.isPublic, original.isPublic);
    return r;
}

// Refuses an incomplete or unchanged state with an error and sends nothing. Otherwise isLoading
// stays set until the answer arrives. A failure leaves the baseline and the saved counters alone,
// so the next attempt sends the same differences again.
QCoro::Task<> EditAvatarCubit::saveAvatar()
{
    if (!state().isValid()) {
        EditAvatarState refused = state();
        refused.error = refusalOf(state());
        emit(std::move(refused));
        co_return;
    }
    if (!state().hasChanges) {
        EditAvatarState unchanged = state();
        unchanged.error = editorUnchanged();
        emit(std::move(unchanged));
        co_return;
    }
    const auto alive = lifetime();
    EditAvatarState saving = state();
    saving.isLoading = true;
    saving.error.reset();
    emit(std::move(saving));
    qCDebug(lcTrace).noquote() << editorPermissionLine(state().permission);

    const std::shared_ptr<PersonalityUserAvatarRepository> saver = m_saver;
    std::optional<Result<UserAvatarUpdateV2Response>> answer;
    std::optional<QString> failure;
    // What the service holds after this save, whatever is edited while it runs.
    std::optional<UserAvatarUpdateV2Request> sentState = state().currentRequest;
    // Noted together with sentState, before the wait. With one settings edit the count is 1; if
    // another follows during the save, the member becomes 2 while 1 is stored as saved, so the
    // next save sends the settings once more.
    const int settingsEdits = m_settingsEdits;
    const int documentEdits = m_documentEdits;
    try {
        if (!state().originalRequest || !state().currentRequest)
            throw std::runtime_error(editorMissingRequests().toStdString());
        const UserAvatarUpdateV2Request request = buildUpdateRequest();
        answer.emplace(co_await saver->updateUserAvatarV2(request));
    } catch (...) {
        failure = editorSaveFailed(errorText(std::current_exception()));
    }
    if (!alive)
        co_return;
    EditAvatarState next = state();
    next.isLoading = false;
    if (!failure && !answer->isSuccess())
        failure = editorSaveFailed(answer->error().message);
    if (failure) {
        next.error = failure;
        emit(std::move(next));
        co_return;
    }
    qCDebug(lcTrace).noquote() << editorSavedLine(answer->data().id);
    next.isSaved = true;
    // The sent request becomes the baseline, not the current one; taking the current one would
    // mark edits made during the save as saved.
    next.originalRequest = sentState;
    next.hasChanges = false;
    // Listeners get the values as they stood when the save began, including unchanged ones, and
    // not edits made since.
    if (m_currentAvatarCode && sentState)
        EventBus::instance()->emit(std::make_shared<AvatarInfoSavedEvent>(
            *m_currentAvatarCode,
            AvatarInfoSavedEvent::Values{sentState->name, sentState->briefIntroduction, sentState->tags, sentState->avatarUrl}));
    m_settingsSaved = settingsEdits;
    m_documentsSaved = documentEdits;
    emit(std::move(next));
    // Edits made while the save ran stay pending.
    checkChange();
}

// saveAvatar raises isSaved and does not lower it, so it stays set until this call.
void EditAvatarCubit::clearSaveStatus()
{
    if (!state().isSaved)
        return;
    EditAvatarState next = state();
    next.isSaved = false;
    emit(std::move(next));
}

// The event goes out before the base closes, whether or not something was saved; the guard keeps a
// call on a closed cubit from announcing it again. Nothing is announced if no load ever gave a
// code.
void EditAvatarCubit::close()
{
    if (isClosed())
        return;
    if (m_currentAvatarCode)
        EventBus::instance()->emit(std::make_shared<EditAvatarUpdatedEvent>(*m_currentAvatarCode));
    BaseCubit::close();
}

// Gives the number of tools rather than the tools, and the word null for a missing error.
QString McpState::toString() const
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("McpState{mcpList: ") + QString::number(mcpList.size()) + QStringLiteral(", isLoading: ")
        + flag(isLoading) + QStringLiteral(", isRefreshing: ") + flag(isRefreshing) + QStringLiteral(", error: ")
        + error.value_or(QStringLiteral("null")) + QStringLiteral("}");
}

McpCubit::McpCubit(std::shared_ptr<ResourceRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {repository}, McpState{}, parent), m_repository(std::move(repository))
{
}

}  // namespace app::edit_avatar
