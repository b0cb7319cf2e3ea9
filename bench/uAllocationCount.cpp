/*
 * Backs the global new and delete with malloc and free, counting requests before they can fail.
 */
#include "uAllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> AllocationCount{0};
} // namespace

long long AllocationsSoFar() {
    return AllocationCount.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    AllocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would throw below, so size 0 asks for one byte.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
