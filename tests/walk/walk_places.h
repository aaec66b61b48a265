#pragma once
// The places the walk reached: each route and layer once, as the driver lists them.
#include "tests/walk/walk_report.h"
#include "tests/walk/walk_sight.h"

#include <QSet>

namespace walk {

class Places {
public:
    void note(const Report &report, const Scene &scene, const QList<Layer> &stack);

private:
    QSet<QString> m_seen;
};

}  // namespace walk
