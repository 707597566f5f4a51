# Turns sjt serve's page script into a header, so sjt carries it and stays one file.
# cmake -DOUTPUT=header -DSCRIPT=file -P embed_script.cmake
file(READ ${SCRIPT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT} "// Made by src/serve/embed_script.cmake from src/serve/reload.js; edit that.\n#pragma once\n\n"
     "#include <string_view>\n\nnamespace quorin {\n\ninline constexpr char kReloadScriptBytes[] = {${bytes} 0};\n"
     "inline constexpr std::string_view kReloadScript{kReloadScriptBytes, ${length}};\n\n}  // namespace quorin\n")
