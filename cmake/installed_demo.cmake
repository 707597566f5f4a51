# Writes the demo's source as it is installed: examples/demo.sjs with each file it names by its place
# in the repository named by its installed place instead (the pairs in QUORIN_PATH_PAIRS, read from
# PATHS; see cmake/install.cmake). Run by the build with -DSOURCE=demo.sjs -DOUTPUT=file -DPATHS=file.
#
# A screen row keeps to 80 columns: where an installed path would push its row past them (a long
# prefix), the path loses its leading folders to "..." until the row fits.
include(${PATHS})

set(row_limit 81)  # the bar and 80 columns

# `path` shortened from the front, as ".../rest", until `before` + it + `after` fits a row.
function(fitted_path before path after result)
  set(shown "${path}")
  string(LENGTH "${before}${shown}${after}" length)
  while(length GREATER row_limit)
    # The first folder after the leading "..." (or "/") goes.
    set(shorter "")
    if(shown MATCHES "^(\\.\\.\\.)?/?[^/]+(/.+)$")
      set(shorter "...${CMAKE_MATCH_2}")
    endif()
    if(shorter STREQUAL "" OR shorter STREQUAL shown)
      message(FATAL_ERROR "The installed path ${path} cannot be shown within a screen row of the demo")
    endif()
    set(shown "${shorter}")
    string(LENGTH "${before}${shown}${after}" length)
  endwhile()
  set(${result} "${shown}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" text)
set(written "")
while(NOT text STREQUAL "")
  string(FIND "${text}" "\n" end)
  if(end EQUAL -1)
    set(line "${text}")
    set(text "")
    set(newline "")
  else()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)
    set(newline "\n")
  endif()
  set(pairs ${QUORIN_PATH_PAIRS})
  while(pairs)
    list(POP_FRONT pairs here installed)
    string(FIND "${line}" "${here}" at)
    if(at EQUAL -1)
      continue()
    endif()
    string(SUBSTRING "${line}" 0 ${at} before)
    string(LENGTH "${here}" here_length)
    math(EXPR after_start "${at} + ${here_length}")
    string(SUBSTRING "${line}" ${after_start} -1 after)
    if(line MATCHES "^\\|")
      fitted_path("${before}" "${installed}" "${after}" installed)
    endif()
    set(line "${before}${installed}${after}")
  endwhile()
  string(APPEND written "${line}${newline}")
endwhile()
file(WRITE "${OUTPUT}.new" "${written}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
