# Install-time step: writes the desktop entry with the full path of the
# installed game in its Exec line and installs it. It runs at install time
# because `cmake --install --prefix DIR` may move the prefix after configuring.
#
# Set before it: ZX_DESKTOP_IN (the template), ZX_DESKTOP_OUT (a scratch file in
# the build tree), ZX_INSTALL_GAMESDIR and ZX_APPLICATIONS_DIR (each relative to
# the prefix, or absolute).
set(zx_gamesdir "${ZX_INSTALL_GAMESDIR}")
if(NOT IS_ABSOLUTE "${zx_gamesdir}")
  set(zx_gamesdir "${CMAKE_INSTALL_PREFIX}/${zx_gamesdir}")
endif()
set(ZX_GAME_PATH "${zx_gamesdir}/zorbex")
# Exec reads % as the start of a field code.
string(REPLACE "%" "%%" ZX_GAME_PATH "${ZX_GAME_PATH}")
# A path with a character the desktop entry format reserves is quoted, with
# its ", `, $ and \ escaped; the string level doubles every backslash again.
if(ZX_GAME_PATH MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${ZX_GAME_PATH}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(ZX_GAME_PATH "\"${quoted}\"")
endif()
configure_file("${ZX_DESKTOP_IN}" "${ZX_DESKTOP_OUT}" @ONLY)
set(zx_appdir "${ZX_APPLICATIONS_DIR}")
if(NOT IS_ABSOLUTE "${zx_appdir}")
  set(zx_appdir "${CMAKE_INSTALL_PREFIX}/${zx_appdir}")
endif()
file(INSTALL DESTINATION "${zx_appdir}" TYPE FILE FILES "${ZX_DESKTOP_OUT}")
