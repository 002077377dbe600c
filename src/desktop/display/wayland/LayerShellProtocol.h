// The layer-shell protocol's generated client header, made fit for C++: it names a parameter
// `namespace`, which C++ reserves, so the word is renamed while only that header is read.
// Everything it includes is read first, so their include guards keep the rename out of them.
#pragma once

#include <wayland-client.h>

#include <stddef.h>
#include <stdint.h>

// clang warns of any macro named like a keyword; this one is the point, and brief.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define namespace layerNamespace
#include "layer-shell-client.h"
#undef namespace
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
