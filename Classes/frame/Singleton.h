#pragma once
// Singleton: the class-keyed registry of shared instances. A class that derives from Singleton
// gets one instance per class for the life of the process: instance<T>() answers the instance
// registered for T, making it with T's plain constructor (and registering it) when there is
// none. Two different classes get two different instances; the same class always gets the same
// one until destroyInstance<T>() drops it. destroyAllSingletons() empties the registry and
// discards it (the next instance() makes a new one).
//
// Threading: main thread only; the registry takes no lock.
// Ownership: the registry holds each instance by std::shared_ptr; callers may keep a copy (a
// dropped instance lives on while someone holds it, but is no longer the shared one).

#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

class Singleton : public std::enable_shared_from_this<Singleton> {
public:
    virtual ~Singleton() = default;

    template <class T>
    static std::shared_ptr<T> instance() {
        static_assert(std::is_base_of_v<Singleton, T>, "instance() is for classes derived from Singleton");
        auto& slot = registry()[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return std::static_pointer_cast<T>(slot);
    }

    template <class T>
    static void destroyInstance() {
        if (registry_) registry_->erase(std::type_index(typeid(T)));
    }

    static void destroyAllSingletons() { registry_.reset(); }

protected:
    Singleton() = default;

private:
    using Registry = std::map<std::type_index, std::shared_ptr<Singleton>>;
    static Registry& registry() {
        if (!registry_) registry_ = std::make_unique<Registry>();
        return *registry_;
    }
    static inline std::unique_ptr<Registry> registry_;
};
