// What every fuzz target defines: one input in, nothing out. A target returns normally for
// any input; a crash, a leak, undefined behaviour or a broken property (FUZZ_CHECK) is the
// fault it exists to find. Built for libFuzzer, or with ReplayMain.cpp as a plain program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A property every input must keep; aborts, so both the fuzzer and the replay report it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
