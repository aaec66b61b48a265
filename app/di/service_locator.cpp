/*
 * Keeps one type-erased entry per registered type. The registerX templates fill an entry through
 * add(); get() arrives through shared() and make() through owned(). Both check the entry's kind
 * before they hand out a void pointer, which the templates cast back to the registered type.
 */
#include "app/di/service_locator.h"

#include <string>

namespace app {
namespace {

std::string typeName(std::type_index type) { return type.name(); }

}  // namespace

ServiceLocator::Entry &ServiceLocator::add(std::type_index type, RegistrationKind kind)
{
    // Checked before anything changes, so m_order and m_entries go on listing the same types. A
    // registration cannot be replaced without reset().
    if (m_entries.count(type))
        throw ServiceLocatorError("type registered twice: " + typeName(type));
    m_order.push_back(type);
    Entry &e = m_entries[type];
    e.kind = kind;
    return e;
}

const ServiceLocator::Entry &ServiceLocator::entry(std::type_index type) const
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw ServiceLocatorError("no registration for type " + typeName(type));
    return it->second;
}

std::shared_ptr<void> ServiceLocator::shared(std::type_index type)
{
    // entry() is const and throws for an unknown type. Casting const away is allowed here because
    // this method is not const, and the lazy branch needs it to store the instance.
    auto &e = const_cast<Entry &>(entry(type));
    switch (e.kind) {
    case RegistrationKind::eagerSingleton:
        return e.instance;
    case RegistrationKind::lazySingleton:
        if (!e.instance) {
            auto made = e.makeShared();  // may register or look up others: no reference into the map across it
            m_entries.at(type).instance = std::move(made);
        }
        return m_entries.at(type).instance;
    case RegistrationKind::factory:
    case RegistrationKind::factoryWithParameter:
        break;
    }
    throw ServiceLocatorError("type " + typeName(type) + " is a factory: use make()");
}

void *ServiceLocator::owned(std::type_index type, RegistrationKind kind, const QString *parameter)
{
    const Entry &e = entry(type);
    if (e.kind != kind) {
        throw ServiceLocatorError(kind == RegistrationKind::factory
                                      ? "type " + typeName(type) + " is not a factory without a parameter"
                                      : "type " + typeName(type) + " is not a factory with a parameter");
    }
    auto make = e.makeOwned;  // a copy: the factory may itself use the locator
    // Ownership leaves as a bare pointer; the calling make() wraps it in a unique_ptr at once.
    return make(parameter);
}

void ServiceLocator::reset()
{
    // Later registrations may hold earlier ones: release in reverse order.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
        m_entries.at(*it).instance.reset();
    m_entries.clear();
    m_order.clear();
}

ServiceLocator &serviceLocator()
{
    static auto *locator = new ServiceLocator;
    return *locator;
}

}  // namespace app
