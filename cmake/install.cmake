# What `make install` puts in place, what `make uninstall` takes away, and the Debian package that
# `make package` makes of the same files: the two programs, their manual pages, sjt's shell
# completions, the editors' grammars for sources, the documents and the demo. Nothing else is
# installed. `make build` makes all of it; `make install` (scripts/install.sh) only copies it.

# A Debian package lays its files out as Debian does: manual pages and the change log compressed, the
# licence as `copyright`, completions in Debian's folders for them (`make package` turns this on;
# `make install` keeps the plain names and asks the shells).
option(QUORIN_DEBIAN_LAYOUT "Lay the files out as a Debian package does" OFF)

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

# sjt's completions, where the installed shells find them by themselves:
# - bash: bash-completion's completionsdir for this prefix's data folder, which it searches for /usr,
#   /usr/local and ~/.local;
# - zsh: the folder under this prefix that zsh has on its $fpath (Debian's zsh: site-functions under
#   /usr/local, vendor-completions under /usr), else site-functions;
# - fish: for a prefix whose share/ is one of the data folders the desktop searches by default
#   (/usr/local/share, /usr/share), fish's own completionsdir, since fish searches those only when
#   XDG_DATA_DIRS is set; under any other prefix its vendor folder there (found for ~/.local).
# The README gives the line to add where a shell does not look. The Debian package takes Debian's
# folders, whatever shells the machine that builds it has.
function(quorin_completions_dir module result)  # ARGN: pkg-config's arguments before --variable
  set(dir "")
  if(PKG_CONFIG_EXECUTABLE)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} ${ARGN} --variable=completionsdir ${module}
                    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(dir "")
    endif()
  endif()
  set(${result} "${dir}" PARENT_SCOPE)
endfunction()

set(data ${CMAKE_INSTALL_FULL_DATADIR})
if(QUORIN_DEBIAN_LAYOUT)
  set(QUORIN_BASH_COMPLETIONS ${data}/bash-completion/completions)
  set(QUORIN_ZSH_COMPLETIONS ${data}/zsh/vendor-completions)
  set(QUORIN_FISH_COMPLETIONS ${data}/fish/vendor_completions.d)
else()
  quorin_completions_dir(bash-completion QUORIN_BASH_COMPLETIONS --define-variable=datadir=${data})
  if(NOT QUORIN_BASH_COMPLETIONS)
    set(QUORIN_BASH_COMPLETIONS ${data}/bash-completion/completions)
  endif()

  set(QUORIN_ZSH_COMPLETIONS ${data}/zsh/site-functions)
  find_program(QUORIN_ZSH zsh)
  if(QUORIN_ZSH)
    execute_process(COMMAND ${QUORIN_ZSH} -fc "print -rl -- $fpath" OUTPUT_VARIABLE fpath ERROR_QUIET)
    string(REPLACE "\n" ";" fpath "${fpath}")
    foreach(folder IN LISTS fpath)
      if(folder STREQUAL "${data}/zsh/site-functions" OR folder STREQUAL "${data}/zsh/vendor-completions")
        set(QUORIN_ZSH_COMPLETIONS ${folder})
        break()
      endif()
    endforeach()
  endif()

  if(data STREQUAL "/usr/share" OR data STREQUAL "/usr/local/share")
    quorin_completions_dir(fish QUORIN_FISH_COMPLETIONS)
  else()
    quorin_completions_dir(fish QUORIN_FISH_COMPLETIONS --define-variable=datadir=${data})
  endif()
  if(NOT QUORIN_FISH_COMPLETIONS)
    set(QUORIN_FISH_COMPLETIONS ${data}/fish/vendor_completions.d)
  endif()
endif()
# A folder under the prefix is given to install() relative to it, as the package's staging needs.
foreach(pair "sjt;BASH" "_sjt;ZSH" "sjt.fish;FISH")
  list(GET pair 0 name)
  list(GET pair 1 shell)
  set(folder ${QUORIN_${shell}_COMPLETIONS})
  cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${folder}" NORMALIZE under)
  if(under)
    file(RELATIVE_PATH folder ${CMAKE_INSTALL_PREFIX} ${folder})
  endif()
  install(FILES ${SJT_COMPLETION_DIR}/${name} DESTINATION ${folder})
endforeach()

set(QUORIN_PACKAGE_MAINTAINER "Quorin authors <quorin@example.org>"
    CACHE STRING "The Maintainer field of the Debian package and its change log")
set(CPACK_PACKAGE_NAME quorin)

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

# Everything an install needs, and no more (the tests are not); part of every build. Once all of it is
# made, installed/ready holds the prefix it was made for: `make install` copies only a finished build,
# only into that prefix, and only while no source is newer than it.
file(WRITE ${CMAKE_BINARY_DIR}/installed/prefix "${CMAKE_INSTALL_PREFIX}\n")
add_custom_target(installed_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/installed/prefix ${CMAKE_BINARY_DIR}/installed/ready
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/installed/ready
  VERBATIM)
add_dependencies(installed_files quorin sjt_installed sjt_completions installed_demo manual_pages editor_files)

# The folders that belong to Quorin alone, under the prefix: `make uninstall` removes them once they
# are empty (and no other folder).
set(QUORIN_OWN_FOLDERS ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_DATADIR}/quorin/demo ${CMAKE_INSTALL_DATADIR}/quorin/editors
    ${CMAKE_INSTALL_DATADIR}/quorin)
string(REPLACE ";" "\n" own "${QUORIN_OWN_FOLDERS}")
file(WRITE ${CMAKE_BINARY_DIR}/installed/own_folders "${own}\n")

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
# Without Graphviz, sjt map writes only the text of a map, never its picture; without libansilove,
# which sjt loads only to draw one, png says what to install. Every other command needs neither.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS graphviz)
if(QUORIN_ANSILOVE_PACKAGE)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ${QUORIN_ANSILOVE_PACKAGE}")
endif()
if(QUORIN_MICROHTTPD_PACKAGE)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ${QUORIN_MICROHTTPD_PACKAGE}")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
