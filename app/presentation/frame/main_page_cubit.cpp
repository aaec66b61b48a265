/*
 * Holds which content the right pane shows and the newer client version, if one was found. Each
 * command goes through publish, which copies the current state with the given changes and emits it
 * unless the cubit is closed.
 */
#include "app/presentation/frame/main_page_cubit.h"

#include "app/core/utils/platform_utils.h"

namespace app {

MainPageState MainPageState::copyWith(Changes c) const
{
    // Fields absent from the changes keep their value, so switching panes retains the found
    // version; a null version cannot clear it.
    MainPageState s = *this;
    if (c.contentType)
        s.contentType = *c.contentType;
    if (c.latestVersion)
        s.latestVersion = std::move(c.latestVersion);
    return s;
}

QString currentVersionText() { return QStringLiteral("v1.0.0"); }

// Strictly greater: 100 is not newer, 101 is, and a missing value is not.
bool isNewerVersion(const PcVersionResponse &answer)
{
    return answer.versionValue && *answer.versionValue > kVersionThreshold;
}

QStringList releaseNoteLines(const std::optional<QString> &updateContent)
{
    QString text = updateContent.value_or(QStringLiteral("优化体验，修复问题"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

MainPageCubit::MainPageCubit(std::shared_ptr<DeviceRepository> repository, QObject *parent)
    : Cubit(MainPageState{}, parent), m_repository(std::move(repository))
{
}

MainPageCubit::~MainPageCubit() = default;

void MainPageCubit::publish(MainPageState::Changes changes)
{
    if (!isClosed())
        emit(state().copyWith(std::move(changes)));
}

QCoro::Task<> MainPageCubit::checkVersionUpdate()
{
    // The cubit may be destroyed during the request, so the guard is tested before any member is
    // used.
    auto alive = m_scope.guard();
    const QString platform = PlatformUtils::platformKey();
    const Result<PcVersionResponse> result = co_await m_repository->getLatestVersion(platform);
    if (!alive || isClosed())
        co_return;
    if (result.isSuccess() && isNewerVersion(result.data()))
        publish({.latestVersion = std::make_shared<const PcVersionResponse>(result.data())});
}

void MainPageCubit::setContentType() { publish({.contentType = MainPageContentType::chat}); }

void MainPageCubit::goToWorld() { publish({.contentType = MainPageContentType::world}); }

void MainPageCubit::goBack() { publish({.contentType = MainPageContentType::empty}); }

}  // namespace app
