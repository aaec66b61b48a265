#pragma once
// Lays a saved avatar edit (AvatarInfoSavedEvent) over the records a view keeps of that
// avatar, whatever their type: each field the record has and the save carried.
#include "app/core/managers/app_events.h"

#include <QList>

namespace app {

// True when `record` is of the saved avatar and something of it changed.
template <typename Record>
bool applyAvatarInfo(Record &record, const AvatarInfoSavedEvent &saved)
{
    if (record.avatarCode.value_or(QString()) != saved.avatarCode || saved.avatarCode.isEmpty())
        return false;
    const Record before = record;
    const AvatarInfoSavedEvent::Values &v = saved.values;
    if constexpr (requires { record.name; })
        if (v.name)
            record.name = v.name;
    if constexpr (requires { record.briefIntroduction; })
        if (v.briefIntroduction)
            record.briefIntroduction = v.briefIntroduction;
    if constexpr (requires { record.tags; })
        if (v.tags)
            record.tags = v.tags;
    if constexpr (requires { record.avatarUrl; })
        if (v.avatarUrl)
            record.avatarUrl = v.avatarUrl;
    return !(record == before);
}

// The same over a list; true when any changed.
template <typename Record>
bool applyAvatarInfo(QList<Record> &records, const AvatarInfoSavedEvent &saved)
{
    bool changed = false;
    for (Record &record : records)
        changed = applyAvatarInfo(record, saved) || changed;
    return changed;
}

}  // namespace app
