# What `make install` puts in place, what `make uninstall` takes away, and the Debian package that
# `make package` makes of the same files: the two programs, their manual pages, the documents and the
# demo (installed by examples/CMakeLists.txt). Nothing else is installed.

install(TARGETS quorin sjt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pages carry the version, the date and the installed paths, filled in here.
foreach(page quorin.1 sjt.1 sjt.5 sjs.5)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES README.md docs/subject-format.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything an install needs built, and no more (the tests are not): `make install` builds this.
add_custom_target(installed_files)
add_dependencies(installed_files quorin sjt demo_subject)

# Removes exactly the files the last install listed in install_manifest.txt, then the folders that
# belong to Quorin alone once they are empty.
set(QUORIN_OWN_FOLDERS ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_DATADIR}/quorin/demo ${CMAKE_INSTALL_DATADIR}/quorin)
configure_file(${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/uninstall.cmake VERBATIM)

# The Debian package. Its dependencies are worked out by dpkg-shlibdeps from the libraries the
# programs actually link, so an optional library linked in later is listed without a change here.
# The package installs under the configured prefix, so the paths in the manual pages hold
# (`make package` configures with /usr).
set(QUORIN_PACKAGE_MAINTAINER "Quorin authors <quorin@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorin)
set(CPACK_PACKAGE_VENDOR "the Quorin authors")
set(CPACK_PACKAGE_CONTACT ${QUORIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "menu-driven page viewer for the text console")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorin shows subjects: files named NAME.SJT holding a title and numbered pages of\n"
    "80-column code page 437 text, each with a small menu of one-key choices. The screen\n"
    "behaves like a PC text console of 25 rows by 80 columns on any terminal of that size.\n"
    "The sjt tool compiles subjects from UTF-8 source text, turns them back into source\n"
    "and checks them. A demo subject is included.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include(CPack)
