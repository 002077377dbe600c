#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int tDepth = 0;
thread_local long tCount = 0;
} // namespace

void* operator new(std::size_t size) {
    if (tDepth > 0)
        ++tCount;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace wp::test {

AllocationCounter::AllocationCounter() {
    if (tDepth++ == 0)
        tCount = 0;
}

AllocationCounter::~AllocationCounter() {
    --tDepth;
}

long AllocationCounter::count() const {
    return tCount;
}

} // namespace wp::test
