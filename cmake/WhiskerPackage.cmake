# The Debian package: the same files `cmake --install` puts under a prefix, for /usr. The
# udev rule then lands in /usr/lib/udev/rules.d, the desktop file, metainfo, icon, manual
# page and completion in their usual folders under /usr/share.
#
#   cmake --preset release -B build/release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build/release --target package

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "whisker")
set(CPACK_PACKAGE_VENDOR "Whisker developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "Whisker developers <whisker@invalid.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for gaming mice")
set(CPACK_PACKAGE_DESCRIPTION
    "Whisker configures gaming mice that reach the computer over a USB cable or a\n"
    "2.4 GHz receiver: button assignments, DPI stages, report rate, lighting, macros\n"
    "and profiles. It has a graphical program (whisker), a command line for\n"
    "scripts (whiskerctl) and a built-in simulated mouse to try it without a mouse.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://whisker.invalid/")
# The shared libraries the executables link (Qt, hidapi, SQLite, libsystemd, ...) become the package's
# dependencies; udev applies the rule.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl and libsodium are opened at run time, the first time an update is looked for
# and the first time a signature is checked, so the shared library scan does not see them
# (libcurl needs the "_STR" protocol options of 7.85; libsodium23 is the package of the
# soname the programs open, libsodium.so.23).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), libsodium23")
# The window's manual page, dated and compressed as the command line's is.
if(WHISKER_BUILD_GUI)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/whisker.1.in ${CMAKE_BINARY_DIR}/whisker.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/whisker.1.gz
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/whisker.1 > ${CMAKE_BINARY_DIR}/whisker.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/whisker.1)
  add_custom_target(whisker_man ALL DEPENDS ${CMAKE_BINARY_DIR}/whisker.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/whisker.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The Debian changelog of a package built from the sources.
string(TIMESTAMP WHISKER_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH
file(WRITE ${CMAKE_BINARY_DIR}/package/changelog
     "whisker (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Built from the Whisker sources.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${WHISKER_PACKAGE_DATE}\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(whisker_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/whisker)
# The licence, in the machine-readable form Debian's copyright files have.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE WHISKER_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" WHISKER_LICENSE_BODY "${WHISKER_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" WHISKER_LICENSE_BODY "${WHISKER_LICENSE_BODY}")
string(REGEX REPLACE "\n" "\n " WHISKER_LICENSE_BODY "${WHISKER_LICENSE_BODY}")
string(REGEX REPLACE "\n $" "\n" WHISKER_LICENSE_BODY "${WHISKER_LICENSE_BODY}")
file(WRITE ${CMAKE_BINARY_DIR}/package/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Whisker\n"
     "Source: ${CPACK_DEBIAN_PACKAGE_HOMEPAGE}\n\n"
     "Files: *\n"
     "Copyright: 2026 Whisker developers\n"
     "License: MIT\n"
     " ${WHISKER_LICENSE_BODY}")
install(FILES ${CMAKE_BINARY_DIR}/package/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/whisker)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
# The window in every interface language: fonts for the scripts of the language packs
# (Latin, Cyrillic, Vietnamese, Thai and Arabic in fonts-noto-core; Chinese, Japanese and
# Korean in fonts-noto-cjk) and Qt's own translations of its file dialogs and buttons.
if(WHISKER_BUILD_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", fonts-noto-core, fonts-noto-cjk, qt6-translations-l10n")
endif()
set(CPACK_STRIP_FILES ON)
# Only the programs and their files: no tests, benchmarks or static libraries.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
