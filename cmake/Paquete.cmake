# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (cpack -G DEB, see scripts/package): everything the install rules put in
# place, with the dependencies dpkg-shlibdeps finds, a shlibs file and an ldconfig trigger for
# the library, the copyright file made from the licences and the Debian changelog.
set(CORVAN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/corvan)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CORVAN_DOC_DIR})
# The changelog travels compressed, without a time stamp, as Debian wants it.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(corvan-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CORVAN_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvan")
set(CPACK_PACKAGE_CONTACT "Corvan <soporte@corvan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "software for the Corvan gas doser of wineries")
set(CPACK_PACKAGE_DESCRIPTION "Corvan downloads the gas log of the Corvan doser, which wineries
use to sulphite wine in barrels and vats, into an encrypted cellar
database; programs the device's dose tables and clock; keeps the
cellar's lots and barrels; and shows and exports the stored
applications. The package also holds the device link library
CorvanDLL with its header, CMake package and pkg-config file, the
device simulator corvan-sim and the database generator corvan-mkdb.
The program speaks Spanish.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what dpkg-shlibdeps finds: Qt's platform plugins (no window opens without them),
# its Spanish texts ("Sí", "No") and a font for every text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/;/node_modules/")
include(CPack)
