# What `make install` puts in place, what `make uninstall` takes away, and the Debian package that
# `make package` makes of the same files: the two programs, their manual pages, sjt's shell
# completions, the documents and the demo. Nothing else is installed.

# The files that sjt's help and the demo's page about sjt name, each as a pair: its place seen from the
# top of the repository, for the sjt and the demo built here, and its installed place, for the
# installed copies. A change of prefix takes a new configure.
set(QUORIN_FORMAT_DOCUMENT docs/subject-format.md)
set(QUORIN_INSTALLED_FORMAT_DOCUMENT ${CMAKE_INSTALL_FULL_DOCDIR}/subject-format.md)
set(QUORIN_PATH_PAIRS
    build/sjt ${CMAKE_INSTALL_FULL_BINDIR}/sjt
    examples/demo.sjs ${CMAKE_INSTALL_FULL_DATADIR}/quorin/demo/demo.sjs
    ${QUORIN_FORMAT_DOCUMENT} ${QUORIN_INSTALLED_FORMAT_DOCUMENT}
    README.md ${CMAKE_INSTALL_FULL_DOCDIR}/README.md)
set(QUORIN_PATHS_FILE ${CMAKE_BINARY_DIR}/installed/paths.cmake)
file(CONFIGURE OUTPUT ${QUORIN_PATHS_FILE} CONTENT "set(QUORIN_PATH_PAIRS \"@QUORIN_PATH_PAIRS@\")\n" @ONLY)

# sjt's help names the format description where it lies: the sjt built here names the repository's,
# and the installed sjt, the same program built a second time, the installed one.
target_compile_definitions(sjt PRIVATE QUORIN_FORMAT_DOCUMENT="${QUORIN_FORMAT_DOCUMENT}")
add_executable(sjt_installed ${SJT_SOURCES})
set_target_properties(sjt_installed PROPERTIES OUTPUT_NAME sjt RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)
target_compile_definitions(sjt_installed PRIVATE
    $<FILTER:$<TARGET_PROPERTY:sjt,COMPILE_DEFINITIONS>,EXCLUDE,^QUORIN_FORMAT_DOCUMENT=>
    QUORIN_FORMAT_DOCUMENT="${QUORIN_INSTALLED_FORMAT_DOCUMENT}")
target_compile_options(sjt_installed PRIVATE $<TARGET_PROPERTY:sjt,COMPILE_OPTIONS>)
target_include_directories(sjt_installed PRIVATE $<TARGET_PROPERTY:sjt,INCLUDE_DIRECTORIES>)
target_link_libraries(sjt_installed PRIVATE $<TARGET_PROPERTY:sjt,LINK_LIBRARIES>)

install(TARGETS quorin sjt_installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The demo as installed: its source naming the installed files, and the subject built from that.
set(QUORIN_INSTALLED_DEMO ${CMAKE_BINARY_DIR}/installed/demo)
add_custom_command(
  OUTPUT ${QUORIN_INSTALLED_DEMO}/demo.sjs ${QUORIN_INSTALLED_DEMO}/AUTO.SJT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORIN_INSTALLED_DEMO}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/examples/demo.sjs -DOUTPUT=${QUORIN_INSTALLED_DEMO}/demo.sjs
          -DPATHS=${QUORIN_PATHS_FILE} -P ${CMAKE_SOURCE_DIR}/cmake/installed_demo.cmake
  COMMAND $<TARGET_FILE:sjt> build ${QUORIN_INSTALLED_DEMO}/demo.sjs -o ${QUORIN_INSTALLED_DEMO}/AUTO.SJT
  COMMAND $<TARGET_FILE:sjt> check ${QUORIN_INSTALLED_DEMO}/AUTO.SJT
  DEPENDS sjt ${CMAKE_SOURCE_DIR}/examples/demo.sjs ${CMAKE_SOURCE_DIR}/cmake/installed_demo.cmake ${QUORIN_PATHS_FILE}
  COMMENT "Building the installed demo, which names the installed files"
  VERBATIM)
add_custom_target(installed_demo ALL DEPENDS ${QUORIN_INSTALLED_DEMO}/AUTO.SJT)
install(FILES ${QUORIN_INSTALLED_DEMO}/demo.sjs ${QUORIN_INSTALLED_DEMO}/AUTO.SJT
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorin/demo)

# sjt's completions, where each shell looks for them.
install(FILES ${SJT_COMPLETION_DIR}/sjt DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${SJT_COMPLETION_DIR}/_sjt DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${SJT_COMPLETION_DIR}/sjt.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(QUORIN_PACKAGE_MAINTAINER "Quorin authors <quorin@example.org>"
    CACHE STRING "The Maintainer field of the Debian package and its change log")
set(CPACK_PACKAGE_NAME quorin)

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
  # The change log in Debian's own form (deb-changelog(5)), made from CHANGELOG.md; it goes by the
  # plain name, as a package without a Debian revision (a native one) keeps it.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND awk -v package=${CPACK_PACKAGE_NAME} -v maintainer=${QUORIN_PACKAGE_MAINTAINER}
            -f ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.awk ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${CMAKE_BINARY_DIR}/changelog
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/changelog
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.awk VERBATIM)
  add_custom_target(compressed_changelog DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  add_dependencies(manual_pages compressed_changelog)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
else()
  install(FILES CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Everything an install needs built, and no more (the tests are not): `make install` builds this.
add_custom_target(installed_files)
add_dependencies(installed_files quorin sjt_installed sjt_completions installed_demo manual_pages editor_files)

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
set(CPACK_GENERATOR DEB)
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
# Without Graphviz, sjt map writes only the text of a map, never its picture.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS graphviz)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
