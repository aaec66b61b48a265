#pragma once
// A page of records: {"size", "current", "total", "records", "pages"}. Absent or null
// members stay empty (records too: an absent list is not an empty one); a member of
// another JSON kind, or a record that is not an object, makes the read throw.
//
//   auto page = IPage<Item>::fromJson(obj, &Item::fromJson);

#include "app/core/network/json_read.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace app {

template <typename T>
struct IPage {
    std::optional<qint64> current;
    std::optional<qint64> total;
    std::optional<QList<T>> records;
    std::optional<qint64> pages;

    template <typename ItemReader>
    static IPage fromJson(const QJsonObject &json, ItemReader readItem)
    {
        IPage page;
        json::optInt(json, u"size");  // type-tested, not kept
        page.current = json::optInt(json, u"current");
        page.total = json::optInt(json, u"total");
        page.records = json::optList<T>(json, u"records", json::objectReader(readItem));
        page.pages = json::optInt(json, u"pages");
        return page;
    }

    bool operator==(const IPage &) const = default;
};

}  // namespace app
