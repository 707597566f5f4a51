# Turns a web site's stylesheet, script and (for the pages) icon into a header, so sjt carries them
# and stays one file. The comments and the indentation stay in the sources: readers of a site never
# need them.
# cmake -DOUTPUT=header -DSTYLESHEET=file -DSCRIPT=file [-DICON=file] [-DNAME=kSearch] -P embed.cmake
# gives NAMEStylesheet, NAMEScript and NAMEIcon (kSiteStylesheet... without NAME).
function(embed variable text)
  file(WRITE ${OUTPUT}.part "${text}")
  file(READ ${OUTPUT}.part hex HEX)
  file(REMOVE ${OUTPUT}.part)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${variable} "inline constexpr char ${variable}Bytes[] = {${bytes} 0};\ninline constexpr std::string_view ${variable}{${variable}Bytes, ${length}};\n" PARENT_SCOPE)
endfunction()

# Comments (block comments, lines that are only a "//" comment, and one after code and two blanks)
# and the blanks that open a line or end it.
function(compact variable path)
  file(READ ${path} text)
  set(text "\n${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX REPLACE "\n[ \t]*//[^\n]*" "\n" text "${text}")
  string(REGEX REPLACE "([^ \n])  +//[^\n]*" "\\1" text "${text}")
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
  string(REGEX REPLACE "^\n+" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

if(NOT NAME)
  set(NAME kSite)
endif()
compact(stylesheet ${STYLESHEET})
# A stylesheet's blanks beside its braces, colons, semicolons and commas mean nothing either.
string(REGEX REPLACE " *([{};,]) *" "\\1" stylesheet "${stylesheet}")
string(REGEX REPLACE ": +" ":" stylesheet "${stylesheet}")
compact(script ${SCRIPT})
embed(${NAME}Stylesheet "${stylesheet}")
embed(${NAME}Script "${script}")
set(icon "")
if(ICON)
  file(READ ${ICON} text)
  embed(${NAME}Icon "${text}")
  set(icon "${${NAME}Icon}")
endif()
file(WRITE ${OUTPUT} "// Made by src/publish/site/embed.cmake from the files beside it; edit those.\n#pragma once\n\n#include <string_view>\n\nnamespace quorin {\n\n${${NAME}Stylesheet}${${NAME}Script}${icon}\n}  // namespace quorin\n")
