#pragma once
// The largest single allocation the process asked for while a watch was held, as the address
// sanitizer's allocator sees it: every malloc, realloc and new, those of the libraries included,
// and whether or not the pages were ever touched. A bound on it catches a reader that sizes a
// buffer from a field of its input; a bound on the sum of all of them (totalBytes, frees not
// subtracted) one that builds a great many small things from a count. Without the sanitizer
// nothing is watched (available() is false) and the caller skips its check.
//
// One watch at a time; allocations of other threads count as well.

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define CC_TEST_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CC_TEST_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef CC_TEST_ALLOCATION_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace testsupport {

class LargestAllocation {
public:
    LargestAllocation() {
#ifdef CC_TEST_ALLOCATION_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onFree) != 0;
        available_ = installed;
#endif
        largest().store(0, std::memory_order_relaxed);
        total().store(0, std::memory_order_relaxed);
    }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    bool available() const { return available_; }
    std::size_t bytes() const { return largest().load(std::memory_order_relaxed); }
    std::size_t totalBytes() const {
        return total().load(std::memory_order_relaxed);
    }

private:
    static std::atomic<std::size_t>& largest() {
        static std::atomic<std::size_t> value{0};
        return value;
    }
    static std::atomic<std::size_t>& total() {
        static std::atomic<std::size_t> value{0};
        return value;
    }
    static void onAllocation(const volatile void*, std::size_t size) {
        total().fetch_add(size, std::memory_order_relaxed);
        std::size_t seen = largest().load(std::memory_order_relaxed);
        while (size > seen && !largest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void onFree(const volatile void*) {}

    bool available_ = false;
};

}  // namespace testsupport
