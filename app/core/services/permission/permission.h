/*
 * Defines the permission kinds and statuses the permission code shares, and the test for which
 * statuses allow use.
 */
#pragma once
#include <QHashFunctions>
#include <QString>

namespace app {

// The permission kinds of the platform's permission service.
enum class Permission {
    camera,
    photos,
    photosAddOnly,
    microphone,
    notification,
    contacts,
    calendar,
    location,
    locationWhenInUse,
    locationAlways,
    storage,
    manageExternalStorage,
    sensors,
    bluetooth,
    bluetoothScan,
    bluetoothConnect,
    bluetoothAdvertise,
    speech,
    phone,
    sms,
    videos,
    audio,
};

enum class PermissionStatus { granted, limited, denied, restricted, permanentlyDenied, provisional };

// `provisional` and `restricted` fail this test just as `denied` does.
inline bool isGrantedOrLimited(PermissionStatus status)
{
    return status == PermissionStatus::granted || status == PermissionStatus::limited;
}

// Lets Permission be a QSet key, as the table of running requests in permission_util.cpp needs.
inline size_t qHash(Permission permission, size_t seed = 0)
{
    return ::qHash(int(permission), seed);
}

}  // namespace app
