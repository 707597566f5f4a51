# What `make install` puts in place, what `make uninstall` takes away, and the Debian package that
# `make package` makes of the same files: the two programs, their manual pages, sjt's shell
# completions, the documents and the demo (installed by examples/CMakeLists.txt). Nothing else is
# installed.

install(TARGETS quorin sjt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# sjt's completions, where each shell looks for them.
install(FILES ${SJT_COMPLETION_DIR}/sjt DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${SJT_COMPLETION_DIR}/_sjt DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${SJT_COMPLETION_DIR}/sjt.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# A Debian package lays its documents out as Debian does: manual pages and the change log compressed,
# the licence as `copyright` (`make package` turns this on; `make install` keeps the plain names).
option(QUORIN_DEBIAN_LAYOUT "Compress the manual pages and change log, and name the licence copyright" OFF)

# The pages carry the version, the date and the installed paths, filled in here.
set(QUORIN_MAN_FILES)
foreach(page quorin.1 sjt.1 sjt.5 sjs.5)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX MATCH "[0-9]$" section ${page})
  set(file ${CMAKE_BINARY_DIR}/man/${page})
  if(QUORIN_DEBIAN_LAYOUT)
    add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nf -k ${file} DEPENDS ${file} VERBATIM)
    set(file ${file}.gz)
  endif()
  list(APPEND QUORIN_MAN_FILES ${file})
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(manual_pages DEPENDS ${QUORIN_MAN_FILES})

# The editors' grammars for .sjs sources: Vim finds share/vim/vimfiles by itself.
install(FILES ${QUORIN_EDITORS}/vim/syntax/sjs.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/syntax)
install(FILES ${QUORIN_EDITORS}/vim/ftdetect/sjs.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/ftdetect)
install(FILES ${QUORIN_EDITORS}/sjs.tmLanguage.json DESTINATION ${CMAKE_INSTALL_DATADIR}/quorin/editors)

install(FILES README.md docs/subject-format.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(QUORIN_DEBIAN_LAYOUT)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md VERBATIM)
  add_custom_target(compressed_changelog DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  add_dependencies(manual_pages compressed_changelog)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
else()
  install(FILES CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Everything an install needs built, and no more (the tests are not): `make install` builds this.
add_custom_target(installed_files)
add_dependencies(installed_files quorin sjt sjt_completions demo_subject manual_pages editor_files)

# Removes exactly the files the last install listed in install_manifest.txt, then the folders that
# belong to Quorin alone once they are empty.
set(QUORIN_OWN_FOLDERS ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_DATADIR}/quorin/demo ${CMAKE_INSTALL_DATADIR}/quorin/editors
    ${CMAKE_INSTALL_DATADIR}/quorin)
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
string(JOIN "" CPACK_PACKAGE_DESCRIPTION
    "Quorin shows subjects: files named NAME.SJT holding a title and numbered\n"
    "pages of 80-column code page 437 text, each with a small menu of one-key\n"
    "choices. The screen behaves like a PC text console of 25 rows by 80\n"
    "columns, on any terminal of at least that size. The sjt tool compiles\n"
    "subjects from UTF-8 source text, turns them back into source, checks and\n"
    "publishes them. A demo subject is included.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
