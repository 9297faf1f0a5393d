# Installation, the built-in data directory, the icon, the manual pages and
# the Debian package.  Included at the end of the top-level CMakeLists.txt,
# once every target exists.
include(GNUInstallDirs)

# --- the built-in data directory -----------------------------------------
# The file-name line of Load File starts with QUIVERMESHDIR, or with this
# folder when the variable is unset.  The plain build keeps the historical
# folder; an installed build (and the package) points at its own examples so
# that the line starts somewhere useful however the program is started.
set(QM_DEFAULT_DATA_DIR "/XFree86/lib/X11/quivermesh/")
set(QM_DATA_DIR "${QM_DEFAULT_DATA_DIR}" CACHE STRING
    "Built-in data directory of the file-name line (ends in a slash)")
option(QM_INSTALLED_DATA_DIR
       "Use the installed examples folder as the built-in data directory" OFF)
if(QM_INSTALLED_DATA_DIR)
  set(QM_EFFECTIVE_DATA_DIR "${CMAKE_INSTALL_FULL_DATADIR}/quivermesh/examples/")
else()
  set(QM_EFFECTIVE_DATA_DIR "${QM_DATA_DIR}")
endif()
target_compile_definitions(quivermesh_cli PRIVATE QM_DATA_DIR="${QM_EFFECTIVE_DATA_DIR}")
message(STATUS "Built-in data directory: ${QM_EFFECTIVE_DATA_DIR}")

set(QM_PACKAGE_MAINTAINER "Quivermesh maintainers <maintainers@quivermesh.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# --- generated files: the icon, the compressed manual pages, the changelog --
set(QM_GEN_DIR ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${QM_GEN_DIR})

# The icon comes from the program's own 32 x 32 window icon bitmap, so the
# desktop shows the same picture as the window manager.
add_executable(quivermesh-make-icon tools/make-icon.cpp)
target_link_libraries(quivermesh-make-icon PRIVATE quivermesh_bitmaps)
add_custom_command(
  OUTPUT ${QM_GEN_DIR}/quivermesh-32.png ${QM_GEN_DIR}/quivermesh-64.png
         ${QM_GEN_DIR}/quivermesh.xpm
  COMMAND quivermesh-make-icon png ${QM_GEN_DIR}/quivermesh-32.png 1
  COMMAND quivermesh-make-icon png ${QM_GEN_DIR}/quivermesh-64.png 2
  COMMAND quivermesh-make-icon xpm ${QM_GEN_DIR}/quivermesh.xpm
  DEPENDS quivermesh-make-icon
  COMMENT "Drawing the desktop icon from the window icon bitmap"
  VERBATIM)
set(QM_ICON_FILES ${QM_GEN_DIR}/quivermesh-32.png ${QM_GEN_DIR}/quivermesh-64.png
                  ${QM_GEN_DIR}/quivermesh.xpm)

# The manual sources man/NAME.1.in are templates: the pages name the version
# and the built-in data directory of this build.  The configured pages land
# in BUILD/man, readable before installing with man -l BUILD/man/quivermesh.1.
set(DATADIR "${QM_EFFECTIVE_DATA_DIR}")
set(QM_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(QM_MAN_PAGES)
foreach(page quivermesh.1 quivermesh-sim.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${QM_MAN_DIR}/${page} @ONLY)
  add_custom_command(
    OUTPUT ${QM_GEN_DIR}/${page}.gz
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${QM_MAN_DIR}/${page} ${QM_GEN_DIR}/${page}.gz
    DEPENDS ${QM_MAN_DIR}/${page}
    VERBATIM)
  list(APPEND QM_MAN_PAGES ${QM_GEN_DIR}/${page}.gz)
endforeach()
# The Debian changelog of this native package (one entry per version).
string(TIMESTAMP QM_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${QM_GEN_DIR}/changelog
     "quivermesh (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${QM_PACKAGE_MAINTAINER}  ${QM_CHANGELOG_DATE}\n")
add_custom_command(
  OUTPUT ${QM_GEN_DIR}/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${QM_GEN_DIR}/changelog ${QM_GEN_DIR}/changelog.gz
  DEPENDS ${QM_GEN_DIR}/changelog
  VERBATIM)
add_custom_target(quivermesh_data ALL DEPENDS ${QM_ICON_FILES} ${QM_MAN_PAGES} ${QM_GEN_DIR}/changelog.gz)

# --- install rules --------------------------------------------------------
if(TARGET quivermesh-sim)
  install(TARGETS quivermesh-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(QM_BUILD_X)
  install(TARGETS quivermesh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${QM_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quivermesh/examples
        FILES_MATCHING PATTERN "*.qmf")
install(FILES ${CMAKE_SOURCE_DIR}/data/quivermesh.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QM_GEN_DIR}/quivermesh-32.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
        RENAME quivermesh.png)
install(FILES ${QM_GEN_DIR}/quivermesh-64.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME quivermesh.png)
install(FILES ${QM_GEN_DIR}/quivermesh.xpm DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${QM_GEN_DIR}/changelog.gz
              ${CMAKE_SOURCE_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- the Debian package ---------------------------------------------------
set(CPACK_PACKAGE_NAME quivermesh)
set(CPACK_PACKAGE_VENDOR "Quivermesh")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QM_PACKAGE_MAINTAINER}")
# The licence, by its SPDX identifier; the Debian package carries it in
# usr/share/doc/quivermesh/copyright (data/copyright).
set(QM_LICENSE_SPDX MIT)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE ${QM_LICENSE_SPDX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive mass-and-spring simulator for X")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Quivermesh builds structures of point masses joined by damped springs\n"
  "with the mouse and simulates them in real time with a fourth-order\n"
  "Runge-Kutta integrator: gravity, attraction to a centre point, repulsion\n"
  "from the walls, walls that bounce and stick.  A control panel sets every\n"
  "parameter; structures are saved to and loaded from text files.  It runs\n"
  "on plain Xlib.\n"
  "\n"
  "The package also holds quivermesh-sim, which runs a structure file\n"
  "without a display, and a set of example structures.")
# A Debian package lives under /usr.  Its programs find their examples when
# the build that made it was configured with the same prefix and the
# installed data directory.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR NOT QM_INSTALLED_DATA_DIR)
  message(STATUS "For a Debian package whose programs find their examples, configure "
                 "with -DCMAKE_INSTALL_PREFIX=/usr -DQM_INSTALLED_DATA_DIR=ON")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# With dpkg-shlibdeps the dependencies and their versions come from the
# libraries the programs really link; without it, the same list by hand.
find_program(QM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libx11-6, libcairo2, libgif7, libstdc++6, libgcc-s1")
endif()
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
