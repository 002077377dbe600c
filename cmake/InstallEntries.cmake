# Run by `cmake --install` (see Install.cmake): writes the desktop entry of the settings
# screen, the autostart entry and the systemd user unit with the installed program's path.
set(WP_BINDIR "${CMAKE_INSTALL_PREFIX}/${WP_BINDIR_NAME}")
# What `wallpaper run --desktop` exits with where the desktop cannot have it as background.
set(WP_EXIT_NO_BACKGROUND 3)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(WP_ETC /etc)
else()
    set(WP_ETC "${CMAKE_INSTALL_PREFIX}/etc")
endif()

function(wp_install_entry template destination)
    set(target "$ENV{DESTDIR}${destination}")
    message(STATUS "Installing: ${target}")
    configure_file(${WP_PACKAGING}/${template} ${target} @ONLY)
    file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${target})
    set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} PARENT_SCOPE)
endfunction()

wp_install_entry(wallpaper-settings.desktop.in
    "${CMAKE_INSTALL_PREFIX}/${WP_DATADIR_NAME}/applications/livewallpaper-settings.desktop")
# Every user who has not turned it off (`wallpaper autostart off` hides it for that user).
wp_install_entry(wallpaper-autostart.desktop.in "${WP_ETC}/xdg/autostart/livewallpaper.desktop")
wp_install_entry(wallpaper.service.in
    "${CMAKE_INSTALL_PREFIX}/lib/systemd/user/livewallpaper.service")
