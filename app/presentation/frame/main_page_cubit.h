#pragma once
// What the desktop main window's right pane shows, and the newer client version that
// the start-up check found.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/data/entity/device_entity.h"
#include "app/data/repositories/device_repository.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

enum class MainPageContentType { chat, world, inspire, empty };

struct MainPageState {
    MainPageContentType contentType = MainPageContentType::empty;
    // Compared by identity: a new record is a new version to announce.
    std::shared_ptr<const PcVersionResponse> latestVersion{};

    struct Changes {
        std::optional<MainPageContentType> contentType{};
        std::shared_ptr<const PcVersionResponse> latestVersion{};
    };
    MainPageState copyWith(Changes changes) const;

    // Every change is published, even with equal fields.
    bool operator==(const MainPageState &) const { return false; }
};

// The version this build is, as the update dialog shows it, and the version value
// above which the service's answer counts as newer.
inline constexpr qint64 kVersionThreshold = 100;
QString currentVersionText();

// True for an answer that names a newer client.
bool isNewerVersion(const PcVersionResponse &answer);
// The release notes as bullet lines: "\n" written out counts as a line break, blank
// lines go, kept lines stay untrimmed; missing notes give the default line.
QStringList releaseNoteLines(const std::optional<QString> &updateContent);

class MainPageCubit : public Cubit<MainPageState> {
    Q_OBJECT
public:
    explicit MainPageCubit(std::shared_ptr<DeviceRepository> repository, QObject *parent = nullptr);
    ~MainPageCubit() override;

    // Silent on failure; publishes only a newer version.
    QCoro::Task<> checkVersionUpdate();
    void setContentType();
    void goToWorld();
    void goBack();

private:
    void publish(MainPageState::Changes changes);

    std::shared_ptr<DeviceRepository> m_repository;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
