# The web build's libraries. Header-only ones come from Debian's packages through a folder of
# links (adding /usr/include itself would put the machine's C library before emscripten's);
# pugixml, Dear ImGui, zlib and libpng are compiled from Debian's source packages, fetched
# into the build folder at configure time, under the target names the native build finds.
set(WP_WEB_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)
set(WP_WEB_SOURCES_DIR ${WP_WEB_DEPS_DIR}/sources)
execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-sources ${WP_WEB_SOURCES_DIR}
            pugixml imgui zlib libpng1.6
    RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "could not fetch the third-party sources the web build needs")
endif()

set(WP_WEB_HEADERS_DIR ${WP_WEB_DEPS_DIR}/include)
file(MAKE_DIRECTORY ${WP_WEB_HEADERS_DIR})
foreach(dir glm nlohmann fast_float)
    if(NOT EXISTS /usr/include/${dir})
        message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/install-deps")
    endif()
    file(CREATE_LINK /usr/include/${dir} ${WP_WEB_HEADERS_DIR}/${dir} SYMBOLIC)
endforeach()

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${WP_WEB_HEADERS_DIR})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${WP_WEB_HEADERS_DIR})

set(src ${WP_WEB_SOURCES_DIR}/pugixml/src)
add_library(wp_web_pugixml STATIC ${src}/pugixml.cpp)
target_include_directories(wp_web_pugixml SYSTEM PUBLIC ${src})
add_library(pugixml::pugixml ALIAS wp_web_pugixml)

set(src ${WP_WEB_SOURCES_DIR}/zlib)
add_library(wp_web_zlib STATIC ${src}/adler32.c ${src}/compress.c ${src}/crc32.c ${src}/deflate.c
    ${src}/infback.c ${src}/inffast.c ${src}/inflate.c ${src}/inftrees.c ${src}/trees.c
    ${src}/uncompr.c ${src}/zutil.c)
target_include_directories(wp_web_zlib SYSTEM PUBLIC ${src})

set(src ${WP_WEB_SOURCES_DIR}/libpng1.6)
configure_file(${src}/scripts/pnglibconf.h.prebuilt ${WP_WEB_DEPS_DIR}/png/pnglibconf.h COPYONLY)
add_library(wp_web_png STATIC ${src}/png.c ${src}/pngerror.c ${src}/pngget.c ${src}/pngmem.c
    ${src}/pngpread.c ${src}/pngread.c ${src}/pngrio.c ${src}/pngrtran.c ${src}/pngrutil.c
    ${src}/pngset.c ${src}/pngtrans.c ${src}/pngwio.c ${src}/pngwrite.c ${src}/pngwtran.c
    ${src}/pngwutil.c)
target_include_directories(wp_web_png SYSTEM PUBLIC ${src} ${WP_WEB_DEPS_DIR}/png)
target_link_libraries(wp_web_png PUBLIC wp_web_zlib)

set(src ${WP_WEB_SOURCES_DIR}/imgui)
add_library(wp_web_imgui STATIC ${src}/imgui.cpp ${src}/imgui_draw.cpp ${src}/imgui_tables.cpp
    ${src}/imgui_widgets.cpp)
target_include_directories(wp_web_imgui SYSTEM PUBLIC ${src})
unset(src)

# GoogleTest from Debian's sources, built like everything else here; no threads on the web.
if(WP_BUILD_TESTS)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${WP_WEB_DEPS_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
