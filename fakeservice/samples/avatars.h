#pragma once
// The user's own avatars in the fake service: what update-v2 stored for one of them.

#include "fake_service.h"

#include <QJsonObject>
#include <QString>

namespace fakeservice::samples {

// The fields saved for the avatar so far (empty when none), as sent.
QJsonObject avatarEdits(FakeService &fake, const QString &avatarCode);

}  // namespace fakeservice::samples
