# What the web build compiles and links with: WebGL 2, C++ exceptions (a component's error is
# caught by the frame loop), memory that grows with the scene, and wasm SIMD, which the
# particle loops' vector types compile to. One optimisation level keeps the build short.
add_compile_options(-fexceptions -msimd128)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# A test program runs under Node on the machine's own files, and its exit status is the
# test's (emscripten's runtime otherwise outlives main and exits 0).
set(WP_WEB_TEST_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1)

include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
