# Writes the GNOME Shell extension in one of its two forms from its one source (cmake -P):
#   -DFORM=legacy|module -DSOURCE=DIR -DOUT=DIR -DUUID=... -DPROGRAM=PATH -DVERSIONS=43,44
# legacy is the script GNOME Shell 43 and 44 load, module the ES module of 45 and later;
# PROGRAM is the only executable whose windows become a background.
foreach(var FORM SOURCE OUT UUID PROGRAM VERSIONS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "GnomeExtension.cmake: ${var} is not set")
    endif()
endforeach()
if(NOT FORM MATCHES "^(legacy|module)$")
    message(FATAL_ERROR "GnomeExtension.cmake: FORM is legacy or module, not ${FORM}")
endif()
file(READ ${SOURCE}/${FORM}-head.js head)
file(READ ${SOURCE}/background.js body)
file(READ ${SOURCE}/${FORM}-tail.js tail)
# The path goes into a JavaScript string literal.
string(REPLACE "\\" "\\\\" program "${PROGRAM}")
string(REPLACE "'" "\\'" program "${program}")
string(REPLACE "@WALLPAPER_PROGRAM@" "${program}" body "${body}")
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/extension.js.new "${head}${body}${tail}")
file(COPY_FILE ${OUT}/extension.js.new ${OUT}/extension.js ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}/extension.js.new)
set(WP_GNOME_EXTENSION_UUID ${UUID})
string(REPLACE "," "\", \"" WP_GNOME_SHELL_VERSIONS "\"${VERSIONS}\"")
configure_file(${SOURCE}/metadata.json.in ${OUT}/metadata.json @ONLY)
