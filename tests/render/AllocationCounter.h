// Counts operator new calls on the calling thread while an AllocationCounter lives, so a
// test can show that a steady frame allocates nothing of ours. Threads of the GL driver
// are not counted. Kept in its own file so the replaced operators stay out of sight of
// the compiler's inlining in the tests.
#pragma once

namespace wp::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    long count() const;
};

} // namespace wp::test
