#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int tDepth = 0;
thread_local long tCount = 0;
} // namespace

// Every form of new and delete is replaced, so memory never crosses between these and the
// library's own (a sanitizer reports such a mismatch).
namespace {
void* Allocate(std::size_t size) {
    if (tDepth > 0)
        ++tCount;
    return std::malloc(size ? size : 1);
}
} // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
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
