#include "app/presentation/knowledge/resource_select_cubit.h"

#include <QHash>
#include <QSet>

namespace app {

namespace {

constexpr qint64 kResourceFilesType = 2;

ResourceSelectState selectStateOf(ResourceSelectType type)
{
    ResourceSelectState state;
    state.type = type;
    return state;
}

}  // namespace

QString resourceSelectionId(const ResourceSelection &item)
{
    if (const auto *resource = std::get_if<ResourceFileRespVO>(&item))
        return resource->id ? QString::number(*resource->id) : QString();
    return std::get<ChatSessionFileRespVO>(item).id.value_or(QString());
}

QString resourceSelectionName(const ResourceSelection &item)
{
    if (const auto *resource = std::get_if<ResourceFileRespVO>(&item))
        return resource->name.value_or(QString());
    return std::get<ChatSessionFileRespVO>(item).fileName.value_or(QString());
}

QString resourceSelectionSize(const ResourceSelection &item)
{
    if (const auto *resource = std::get_if<ResourceFileRespVO>(&item))
        return resource->sizeFormatted.value_or(QString());
    return std::get<ChatSessionFileRespVO>(item).fileSizeFormatted.value_or(QString());
}

QString resourceSelectionTime(const ResourceSelection &item)
{
    if (const auto *resource = std::get_if<ResourceFileRespVO>(&item))
        return resource->createTime.value_or(QString());
    return std::get<ChatSessionFileRespVO>(item).createTime.value_or(QString());
}

bool resourceSelectHasMore(std::optional<qint64> current, std::optional<qint64> total)
{
    return double(current.value_or(0)) < double(total.value_or(0)) / ResourceSelectCubit::kPageSize;
}

QList<ResourceSelection> ResourceSelectState::visibleItems() const
{
    if (keyword.isEmpty())
        return items;
    const QString needle = keyword.toLower();
    QList<ResourceSelection> shown;
    for (const ResourceSelection &item : items) {
        if (resourceSelectionName(item).toLower().contains(needle))
            shown.append(item);
    }
    return shown;
}

QList<ResourceSelection> ResourceSelectState::selectedItems() const
{
    QHash<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < items.size(); ++i)
        rowOf.insert(resourceSelectionId(items.at(i)), i);
    QList<ResourceSelection> chosen;
    for (const QString &id : selectedIds) {
        if (const auto row = rowOf.constFind(id); row != rowOf.cend())
            chosen.append(items.at(*row));
    }
    return chosen;
}

QString resourceIconForName(const QString &fileName)
{
    static const QList<std::pair<QStringList, const char *>> rules{
        {{"pdf"}, "pdf"},
        {{"doc", "docx"}, "word"},
        {{"xls", "xlsx"}, "excel"},
        {{"txt", "text"}, "txt"},
        {{"jpg", "jpeg", "png", "gif", "webp", "bmp"}, "pic"},
        {{"mp4", "mov", "avi", "mkv", "flv", "wmv"}, "vedio"},
        {{"mp3", "wav", "aac", "m4a", "flac", "ogg"}, "voice"},
    };
    const QString name = fileName.toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ending = dot >= 0 ? name.mid(dot + 1) : QString();
    const char *kind = "default";
    for (const auto &[endings, icon] : rules) {
        if (dot >= 0 && endings.contains(ending)) {
            kind = icon;
            break;
        }
    }
    return QStringLiteral("assets/images/resource/resource_%1_icon.png").arg(QLatin1String(kind));
}

ResourceSelectCubit::ResourceSelectCubit(std::shared_ptr<MemoryRepository> repository, ResourceSelectType type,
                                         std::optional<QString> avatarCode)
    : BaseCubit(withRepositories, {repository}, selectStateOf(type)), m_repository(std::move(repository)),
      m_avatarCode(std::move(avatarCode))
{
}

QCoro::Task<> ResourceSelectCubit::loadData()
{
    if (state().isLoading || !m_repository)
        co_return;
    ResourceSelectState loading = state();
    loading.isLoading = true;
    loading.error.reset();
    emit(loading);
    co_await fetch(1);
}

QCoro::Task<> ResourceSelectCubit::loadMore()
{
    if (state().isLoading || !state().hasMore || !m_repository)
        co_return;
    ResourceSelectState loading = state();
    loading.isLoading = true;
    emit(loading);
    co_await fetch(state().currentPage + 1);
}

QCoro::Task<bool> ResourceSelectCubit::fetch(int page)
{
    const auto alive = lifetime();
    QList<ResourceSelection> records;
    std::optional<qint64> current;
    std::optional<qint64> total;
    std::optional<QString> error;
    if (state().type == ResourceSelectType::avatarResource) {
        const QString code = m_avatarCode.value_or(QString());
        const Result<IPageResourceFileRespVO> answer =
            co_await m_repository->getResourceFilesPage(code, page, kPageSize, kResourceFilesType);
        if (!alive)
            co_return false;
        if (answer.isSuccess()) {
            for (const ResourceFileRespVO &one : answer.data().records.value_or(QList<ResourceFileRespVO>{}))
                records.append(one);
            current = answer.data().current;
            total = answer.data().total;
        } else {
            error = answer.error().message;
        }
    } else {
        const Result<IPageChatSessionFileRespVO> answer = co_await m_repository->getSessionFiles(page, kPageSize);
        if (!alive)
            co_return false;
        if (answer.isSuccess()) {
            for (const ChatSessionFileRespVO &one : answer.data().records.value_or(QList<ChatSessionFileRespVO>{}))
                records.append(one);
            current = answer.data().current;
            total = answer.data().total;
        } else {
            error = answer.error().message;
        }
    }
    ResourceSelectState next = state();
    next.isLoading = false;
    next.error = error;
    if (!error) {
        // A record that moved between pages shows once.
        QList<ResourceSelection> items = page == 1 ? QList<ResourceSelection>{} : next.items;
        QSet<QString> seen;
        for (const ResourceSelection &item : std::as_const(items))
            seen.insert(resourceSelectionId(item));
        for (const ResourceSelection &item : std::as_const(records)) {
            const QString id = resourceSelectionId(item);
            if (!seen.contains(id)) {
                seen.insert(id);
                items.append(item);
            }
        }
        next.items = items;
        next.currentPage = page;
        next.hasMore = resourceSelectHasMore(current, total);
    }
    emit(next);
    co_return !error;
}

void ResourceSelectCubit::setKeyword(const QString &keyword)
{
    ResourceSelectState next = state();
    next.keyword = keyword.trimmed();
    emit(next);
}

void ResourceSelectCubit::toggle(const QString &id)
{
    if (id.isEmpty())
        return;
    ResourceSelectState next = state();
    if (!next.selectedIds.removeOne(id))
        next.selectedIds.append(id);
    emit(next);
}

QList<ResourceSelection> ResourceSelectCubit::takeSelected()
{
    if (m_handedOn)
        return {};
    QList<ResourceSelection> chosen = state().selectedItems();
    m_handedOn = !chosen.isEmpty();
    return chosen;
}

}  // namespace app
