# The web build: Debian's emscripten toolchain, with what Debian's packaging leaves out.
# emcc's JavaScript tools need Debian's Node module folder, which Node does not search itself.
# Test programs run under Node, whose fetch cannot load the module from a file path, which
# emscripten's loader tries first where there is a fetch.
find_program(WP_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WP_NODE} --no-experimental-fetch CACHE STRING "")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
