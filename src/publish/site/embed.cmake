# Turns the web site's stylesheet and script into a header, so sjt carries them and stays one file.
# cmake -DOUTPUT=header -DSTYLESHEET=file -DSCRIPT=file [-DNAME=kSearch] -P embed.cmake
# gives NAMEStylesheet and NAMEScript (kSiteStylesheet and kSiteScript without NAME).
function(embed variable path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${variable} "inline constexpr char ${variable}Bytes[] = {${bytes} 0};\ninline constexpr std::string_view ${variable}{${variable}Bytes, ${length}};\n" PARENT_SCOPE)
endfunction()
if(NOT NAME)
  set(NAME kSite)
endif()
embed(${NAME}Stylesheet ${STYLESHEET})
embed(${NAME}Script ${SCRIPT})
file(WRITE ${OUTPUT} "// Made by src/publish/site/embed.cmake from the files beside it; edit those.\n#pragma once\n\n#include <string_view>\n\nnamespace quorin {\n\n${${NAME}Stylesheet}${${NAME}Script}\n}  // namespace quorin\n")
