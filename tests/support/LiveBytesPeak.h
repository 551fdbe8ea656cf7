#pragma once
// The most heap memory that was live at once while a watch was held, above what was live when it
// began, as the address sanitizer's allocator sees it: every malloc, realloc and new, those of the
// libraries included, whether or not the pages were ever touched. It tells a step that holds two
// large buffers together from one that lets go of the first before the second is whole, whatever
// the machine's speed. Without the sanitizer nothing is watched (available() is false) and the
// caller skips its check.
//
// One watch at a time; allocations of other threads count as well. Memory allocated before the
// watch and freed during it lowers the count, so the peak is never overstated.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tests/support/LargestAllocation.h"

#ifdef CC_TEST_ALLOCATION_HOOKS
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace testsupport {

class LiveBytesPeak {
public:
    LiveBytesPeak() {
#ifdef CC_TEST_ALLOCATION_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onFree) != 0;
        available_ = installed;
#endif
        live().store(0, std::memory_order_relaxed);
        peak().store(0, std::memory_order_relaxed);
    }
    LiveBytesPeak(const LiveBytesPeak&) = delete;
    LiveBytesPeak& operator=(const LiveBytesPeak&) = delete;

    bool available() const {
        return available_;
    }
    std::size_t bytes() const {
        return static_cast<std::size_t>(peak().load(std::memory_order_relaxed));
    }

private:
    static std::atomic<std::int64_t>& live() {
        static std::atomic<std::int64_t> value{0};
        return value;
    }
    static std::atomic<std::int64_t>& peak() {
        static std::atomic<std::int64_t> value{0};
        return value;
    }
    static void onAllocation(const volatile void*, std::size_t size) {
        const std::int64_t now =
            live().fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
            static_cast<std::int64_t>(size);
        std::int64_t seen = peak().load(std::memory_order_relaxed);
        while (now > seen && !peak().compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
    }
#ifdef CC_TEST_ALLOCATION_HOOKS
    // Called before the block is given back, while its size can still be asked.
    static void onFree(const volatile void* p) {
        live().fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)),
                         std::memory_order_relaxed);
    }
#endif

    bool available_ = false;
};

}  // namespace testsupport
