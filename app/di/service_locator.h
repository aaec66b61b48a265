#pragma once
// ServiceLocator: how screens, routes and services obtain what they use, by type.
//
//   serviceLocator().registerSingleton<EventBus>(bus);                 // built now
//   serviceLocator().registerLazySingleton<BillingRepository>(make);   // built on first get
//   serviceLocator().registerFactory<AiChatRepository>(make);          // a new one per make
//   serviceLocator().registerFactoryParam<HistorySearchCubit>(make);   // make(avatarCode)
//
//   auto bus  = serviceLocator().get<EventBus>();        // singletons: shared
//   auto repo = serviceLocator().make<AiChatRepository>();  // factories: the caller owns it
//
// Everything happens on the UI thread. Asking for a type that has no registration,
// or asking a singleton for a new instance (or a factory for a shared one), throws
// ServiceLocatorError.

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace app {

class ServiceLocatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegistrationKind { eagerSingleton, lazySingleton, factory, factoryWithParameter };

class ServiceLocator {
public:
    ServiceLocator() = default;
    ServiceLocator(const ServiceLocator &) = delete;
    ServiceLocator &operator=(const ServiceLocator &) = delete;

    template <typename T>
    void registerSingleton(std::shared_ptr<T> instance)
    {
        Entry &e = add(typeid(T), RegistrationKind::eagerSingleton);
        e.instance = std::move(instance);
    }

    template <typename T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> make)
    {
        Entry &e = add(typeid(T), RegistrationKind::lazySingleton);
        e.makeShared = [make = std::move(make)]() -> std::shared_ptr<void> { return make(); };
    }

    template <typename T>
    void registerFactory(std::function<std::unique_ptr<T>()> make)
    {
        Entry &e = add(typeid(T), RegistrationKind::factory);
        e.makeOwned = [make = std::move(make)](const QString *) -> void * { return make().release(); };
    }

    template <typename T>
    void registerFactoryParam(std::function<std::unique_ptr<T>(const QString &)> make)
    {
        Entry &e = add(typeid(T), RegistrationKind::factoryWithParameter);
        e.makeOwned = [make = std::move(make)](const QString *param) -> void * { return make(*param).release(); };
    }

    // The one instance of a singleton (a lazy one is built now if it was not yet).
    template <typename T>
    std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(shared(typeid(T)));
    }

    // Like get(), but null when T has no registration.
    template <typename T>
    std::shared_ptr<T> find()
    {
        return isRegistered<T>() ? get<T>() : nullptr;
    }

    // A new instance from a factory; the caller owns it.
    template <typename T>
    std::unique_ptr<T> make()
    {
        return std::unique_ptr<T>(static_cast<T *>(owned(typeid(T), RegistrationKind::factory, nullptr)));
    }

    template <typename T>
    std::unique_ptr<T> make(const QString &parameter)
    {
        return std::unique_ptr<T>(
            static_cast<T *>(owned(typeid(T), RegistrationKind::factoryWithParameter, &parameter)));
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(typeid(T)) != 0;
    }

    // A new T from its factory, else a Fallback of its own (screens built without the app's
    // registrations, as a router under test builds them).
    template <typename T, typename Fallback>
    std::shared_ptr<T> makeOr()
    {
        if (isRegistered<T>())
            return std::shared_ptr<T>(make<T>());
        return std::make_shared<Fallback>();
    }

    template <typename T>
    RegistrationKind kindOf() const
    {
        return entry(typeid(T)).kind;
    }

    // Whether a singleton's instance exists (always for eager ones).
    template <typename T>
    bool isBuilt() const
    {
        return entry(typeid(T)).instance != nullptr;
    }

    const std::vector<std::type_index> &registrationOrder() const { return m_order; }

    // Drops every registration and instance; tests only, the app never unregisters.
    void reset();

private:
    struct Entry {
        RegistrationKind kind;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> makeShared;
        std::function<void *(const QString *)> makeOwned;
    };

    Entry &add(std::type_index type, RegistrationKind kind);
    const Entry &entry(std::type_index type) const;
    std::shared_ptr<void> shared(std::type_index type);
    void *owned(std::type_index type, RegistrationKind kind, const QString *parameter);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
};

// The process's one locator; never destroyed, so singletons outlive every screen.
ServiceLocator &serviceLocator();

}  // namespace app
