#pragma once
// Push registration and the latest published client version ("handled"), and
// the user's feedback (SuggestionRepository).
#include "app/data/entity/device_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class DeviceRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    QCoro::Task<Result<bool>> registerPushDevice(const DeviceRegistrationDTO &device) const;
    QCoro::Task<Result<PcVersionResponse>> getLatestVersion(const QString &platform) const;
};

class SuggestionRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    // Succeeds only for the envelope code 0; any other code fails with the
    // service's message. Transport errors keep their HTTP status (else 500).
    QCoro::Task<Result<void>> submitSuggestion(const QString &content, const QStringList &imageUrls) const;
};

using DeviceRepositoryImpl = DeviceRepository;
using SuggestionRepositoryImpl = SuggestionRepository;

}  // namespace app
