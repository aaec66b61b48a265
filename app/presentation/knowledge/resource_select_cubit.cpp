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

QList<qsizetype> ResourceSelectState::visibleRows() const
{
    const QString needle = keyword.toLower();
    QList<qsizetype> rows;
    for (qsizetype row = 0; row < items.size(); ++row) {
        if (needle.isEmpty() || resourceSelectionName(items.at(row)).toLower().contains(needle))
            rows.append(row);
    }
    return rows;
}

QList<ResourceSelection> ResourceSelectState::visibleItems() const
{
    QList<ResourceSelection> shown;
    for (const qsizetype row : visibleRows())
        shown.append(items.at(row));
    return shown;
}

QString ResourceSelectState::keyAt(qsizetype row) const
{
    const QString id = resourceSelectionId(items.at(row));
    return id.isEmpty() ? QStringLiteral("#") + QString::number(row) : id;
}

QList<ResourceSelection> ResourceSelectState::selectedItems() const
{
    QHash<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < items.size(); ++i)
        rowOf.insert(keyAt(i), i);
    QList<ResourceSelection> chosen;
    for (const QString &key : selectedIds) {
        if (const auto row = rowOf.constFind(key); row != rowOf.cend())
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
    if (m_pager.isRefreshing() || !m_repository)
        co_return;
    co_await fetch(PageLoad::refresh);
}

QCoro::Task<> ResourceSelectCubit::loadMore()
{
    if (!m_repository)
        co_return;
    co_await fetch(PageLoad::more);
}

QCoro::Task<bool> ResourceSelectCubit::fetch(PageLoad load)
{
    const std::optional<Pager::Ticket> ticket = m_pager.begin(load);
    if (!ticket)
        co_return false;
    const auto alive = lifetime();
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    ResourceSelectState loading = state();
    loading.isLoading = true;
    if (ticket->replaces())
        loading.error.reset();
    emit(loading);
    QList<ResourceSelection> records;
    std::optional<qint64> current;
    std::optional<qint64> total;
    std::optional<QString> error;
    if (state().type == ResourceSelectType::avatarResource) {
        const QString code = m_avatarCode.value_or(QString());
        const Result<IPageResourceFileRespVO> answer =
            co_await repository->getResourceFilesPage(code, ticket->page(), kPageSize, kResourceFilesType);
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
        const Result<IPageChatSessionFileRespVO> answer = co_await repository->getSessionFiles(ticket->page(), kPageSize);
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
    const Pager::Answer taken = m_pager.accept(*ticket);
    if (taken == Pager::Answer::signedOut)
        emit(selectStateOf(state().type));
    if (taken != Pager::Answer::apply)
        co_return false;
    ResourceSelectState next = state();
    next.error = error;
    if (error) {
        m_pager.fail(*ticket);
    } else {
        // A record that moved between pages shows once; records without an id are all kept.
        QSet<QString> seen;
        if (!ticket->replaces()) {
            for (const ResourceSelection &item : std::as_const(next.items))
                seen.insert(resourceSelectionId(item));
        }
        QList<ResourceSelection> fresh;
        for (const ResourceSelection &item : std::as_const(records)) {
            const QString id = resourceSelectionId(item);
            if (id.isEmpty() || !seen.contains(id)) {
                seen.insert(id);
                fresh.append(item);
            }
        }
        // A tick by row means another record once page 1 is new.
        if (ticket->replaces())
            next.selectedIds.removeIf([](const QString &key) { return key.startsWith(u'#'); });
        next.items = m_pager.land(*ticket, next.items, fresh, resourceSelectHasMore(current, total));
        next.currentPage = m_pager.currentPage();
        next.hasMore = m_pager.hasMore();
    }
    next.isLoading = m_pager.isLoading();
    emit(next);
    co_return !error;
}

void ResourceSelectCubit::setKeyword(const QString &keyword)
{
    ResourceSelectState next = state();
    next.keyword = keyword.trimmed();
    emit(next);
}

void ResourceSelectCubit::toggle(const QString &key)
{
    if (key.isEmpty())
        return;
    ResourceSelectState next = state();
    if (!next.selectedIds.removeOne(key))
        next.selectedIds.append(key);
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
