// The editors' grammars for subject sources (Vim's syntax file, a TextMate grammar), made from
// templates in editors/ with the words of the language's one table (source_keywords.h) filled in, so
// an editor colours exactly the words the compiler knows. The build runs this (make_editor_files).
#pragma once

#include <string>
#include <string_view>

namespace quorin {

enum class GrammarDialect {
    Vim,       // Vim's regular expressions, between slashes
    TextMate,  // Oniguruma's regular expressions, inside JSON strings
};

struct FilledGrammar {
    std::string text;
    std::string error;  // "" when every @NAME@ was known
};

// Fills in @AUTHOR_STATEMENTS@ and @DUMP_STATEMENTS@ (alternatives of the words), @TITLE@, @PAGE@,
// @CHOICE@, @ARROW@, @AT@, @SPACE@, @ROW_MARK@, @ESCAPED_ROW_MARK@ and @COMMENT_MARK@, each escaped
// for the dialect. Any other @NAME@ is an error.
FilledGrammar fillGrammarTemplate(std::string_view pattern, GrammarDialect dialect);

}  // namespace quorin
