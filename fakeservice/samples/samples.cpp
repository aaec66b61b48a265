#include "samples/samples.h"

#include <algorithm>
#include <map>
#include <string>

namespace fakeservice::samples {

// A function-local map, so registrations from other files may run before this file's statics.
static std::map<std::string, Registrar> &registry()
{
    static std::map<std::string, Registrar> sets;
    return sets;
}

Registration::Registration(const char *name, Registrar registrar)
{
    registry()[name] = registrar;
}

void registerAll(FakeService &fake)
{
    for (const auto &[name, registrar] : registry())
        registrar(fake);
}

QStringList names()
{
    QStringList list;
    for (const auto &entry : registry())
        list.append(QString::fromStdString(entry.first));
    return list;
}

}  // namespace fakeservice::samples
