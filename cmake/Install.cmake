# What `cmake --install` puts on a user's machine, and the Debian package CPack makes of it:
# the program, its manual page (written by the program, so it never drifts), shell
# completions, the desktop entry of the settings screen, the login autostart entry and the
# systemd user unit.
include(GNUInstallDirs)

set(WP_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(WP_STAGED ${PROJECT_BINARY_DIR}/packaging)

# The entries name the installed program by its full path, so they are written at install
# time, when the prefix is known (cmake --install --prefix, and CPack's /usr), straight into
# place: two installs at once never share a file. The system configuration directory is
# /etc for a /usr prefix, where the session looks for it.
install(CODE "set(WP_PACKAGING \"${WP_PACKAGING}\")\nset(WP_BINDIR_NAME ${CMAKE_INSTALL_BINDIR})\nset(WP_DATADIR_NAME ${CMAKE_INSTALL_DATADIR})")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallEntries.cmake)

install(TARGETS wallpaper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page is written by the freshly built program from its own command tree, control
# commands and preference keys (the hidden --manual-page), so it never drifts from --help.
set(WP_MANPAGE ${WP_STAGED}/wallpaper.1)
set(WP_MANPAGE_GZ ${WP_MANPAGE}.gz)
add_custom_command(OUTPUT ${WP_MANPAGE_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WP_STAGED}
    COMMAND $<TARGET_FILE:wallpaper> --manual-page > ${WP_MANPAGE}
    COMMAND gzip -n -9 -f ${WP_MANPAGE}
    DEPENDS wallpaper
    COMMENT "Writing the manual page from the program"
    VERBATIM)
add_custom_target(wallpaper_manpage ALL DEPENDS ${WP_MANPAGE_GZ})
install(FILES ${WP_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The GNOME Shell extension that shows the background on GNOME under Wayland, in the system
# extensions folder, naming the installed program as the only one it adopts windows of. One
# form fits a shell: the script of GNOME 43 and 44, or the ES module of 45 and later, chosen
# for the GNOME Shell on the build machine unless set.
set(WP_GNOME_EXTENSION_FORM "" CACHE STRING "GNOME Shell extension form: legacy (43, 44) or module (45+)")
if(NOT WP_GNOME_EXTENSION_FORM)
    set(WP_GNOME_EXTENSION_FORM legacy)
    find_program(WP_GNOME_SHELL gnome-shell)
    if(WP_GNOME_SHELL)
        execute_process(COMMAND ${WP_GNOME_SHELL} --version OUTPUT_VARIABLE shell_version
            ERROR_QUIET)
        if(shell_version MATCHES "GNOME Shell ([0-9]+)" AND CMAKE_MATCH_1 GREATER_EQUAL 45)
            set(WP_GNOME_EXTENSION_FORM module)
        endif()
    endif()
endif()
string(TOUPPER ${WP_GNOME_EXTENSION_FORM} form_upper)
install(CODE "
    set(program \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wallpaper\")
    set(out \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${WP_GNOME_EXTENSION_UUID}\")
    message(STATUS \"Installing: \${out}\")
    execute_process(COMMAND \${CMAKE_COMMAND} -DFORM=${WP_GNOME_EXTENSION_FORM}
        -DSOURCE=${WP_GNOME_EXTENSION_SOURCE} -DOUT=\${out} -DUUID=${WP_GNOME_EXTENSION_UUID}
        -DPROGRAM=\${program} -DVERSIONS=${WP_GNOME_${form_upper}_VERSIONS}
        -P ${PROJECT_SOURCE_DIR}/cmake/GnomeExtension.cmake COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${out}/extension.js \${out}/metadata.json)
")

install(FILES ${WP_PACKAGING}/completions/wallpaper.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME wallpaper)
install(FILES ${WP_PACKAGING}/completions/_wallpaper
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES README.md CHANGELOG.md ${WP_PACKAGING}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/livewallpaper)
# The README points to the command reference beside it.
install(FILES docs/commands.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/livewallpaper/docs)

# --- Debian package: cpack -G DEB in the build directory --------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME livewallpaper)
set(CPACK_PACKAGE_VENDOR "Live wallpaper developers")
set(CPACK_PACKAGE_CONTACT "Live wallpaper developers <livewallpaper@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Animated particle-trail live wallpaper for the desktop")
set(CPACK_PACKAGE_DESCRIPTION "Particles stream along one of twelve shapes and draw glowing \
trails in one of 41 gradients. Runs as the desktop background on X11 and on Wayland \
compositors with the layer shell (sway, KDE Plasma, Hyprland and others), in a window, or \
headless to PNG, video and JSON.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed under DESTDIR with the real prefix, so /etc and the entries' paths come out right.
set(CPACK_SET_DESTDIR ON)
# The package carries the program without its debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The shared libraries the program links come from dpkg-shlibdeps; the GL drivers are loaded
# at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri")
# Completion of commands, monitors and preference keys in bash; title bars on the window and
# the settings window where a Wayland compositor draws none; notify-send for what the user must
# know while nobody reads standard error (at login).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, libdecor-0-plugin-1-cairo, libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg")
# The autostart entry under /etc is the administrator's to edit (or to turn off for everyone
# with Hidden=true): an upgrade keeps an edited one.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${WP_PACKAGING}/conffiles)
include(CPack)
