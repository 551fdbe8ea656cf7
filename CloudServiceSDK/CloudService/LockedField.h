#pragma once
// Defines the getter and setter of a field guarded by the object's mutex `lock_`.
#include <mutex>
#include <utility>

#define CC_LOCKED_FIELD(Class, Type, getter, setter, member) \
    Type Class::getter() const {                             \
        std::lock_guard<std::mutex> lock(lock_);             \
        return member;                                       \
    }                                                        \
    void Class::setter(Type v) {                             \
        std::lock_guard<std::mutex> lock(lock_);             \
        member = std::move(v);                               \
    }
