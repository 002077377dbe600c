// Programmer-error checks inside the engine: fire in debug and sanitizer builds only.
#pragma once

#include <cstdio>
#include <cstdlib>

#ifdef NDEBUG
#define WP_ASSERT(cond) ((void)0)
#else
#define WP_ASSERT(cond)                                                                            \
    ((cond) ? (void)0                                                                              \
            : (std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #cond),   \
               std::abort()))
#endif
