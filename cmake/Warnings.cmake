# One interface target carries the project's warning flags; WP_WERROR turns them into errors (CI).
add_library(wp_warnings INTERFACE)
target_compile_options(wp_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion)
if(WP_WERROR)
    target_compile_options(wp_warnings INTERFACE -Werror)
endif()
