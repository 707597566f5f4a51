/*
 * Fills the @NAME@ places of an editor grammar template with the words of the source language. The
 * words come from the shared keyword tables, so a grammar follows a change made there. Each word
 * is escaped for the chosen dialect before it enters the table of values, and one pass over the
 * template then copies text and swaps in values.
 */
#include "authoring/editor_grammars.h"

#include <map>

#include "authoring/source_keywords.h"

namespace quorin {

namespace {

std::string escaped(std::string_view word, GrammarDialect dialect) {
    // Each dialect has its own set of characters that a pattern would read as operators.
    const std::string_view special = dialect == GrammarDialect::Vim ? "\\/.*[]~^$" : "\\.*+?()[]{}|^$/";
    std::string out;
    for (char c : word) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    if (dialect == GrammarDialect::Vim) return out;
    // The expression stands inside a JSON string.
    std::string json;
    // This second escaping must follow the first: a full stop becomes \. for the expression and
    // then \\. inside the JSON string.
    for (char c : out) {
        if (c == '\\' || c == '"') json += '\\';
        json += c;
    }
    return json;
}

std::string wordOf(Statement statement) {
    for (const StatementWord& entry : kStatementWords)
        if (entry.statement == statement) return std::string(entry.word);
    return "";
}

// The bar is added between words already escaped, so it stays an operator. No group is put around
// the result; the template has to supply one where it needs it.
std::string alternatives(StatementUse use, GrammarDialect dialect) {
    const std::string bar = dialect == GrammarDialect::Vim ? "\\|" : "|";
    std::string out;
    for (const StatementWord& entry : kStatementWords) {
        if (entry.use != use) continue;
        if (!out.empty()) out += bar;
        out += escaped(entry.word, dialect);
    }
    return out;
}

}  // namespace

FilledGrammar fillGrammarTemplate(std::string_view pattern, GrammarDialect dialect) {
    // std::less<> lets find() take a string_view without building a string.
    const std::map<std::string, std::string, std::less<>> values = {
        {"AUTHOR_STATEMENTS", alternatives(StatementUse::Author, dialect)},
        {"DUMP_STATEMENTS", alternatives(StatementUse::Dump, dialect)},
        {"TITLE", escaped(wordOf(Statement::Title), dialect)},
        {"PAGE", escaped(wordOf(Statement::Page), dialect)},
        {"CHOICE", escaped(wordOf(Statement::Choice), dialect)},
        {"ARROW", escaped(kChoiceArrow, dialect)},
        {"AT", escaped(kPageAtWord, dialect)},
        {"SPACE", escaped(kSpaceKeyWord, dialect)},
        {"ROW_MARK", escaped(kRowMark, dialect)},
        {"ESCAPED_ROW_MARK", escaped(kEscapedRowMark, dialect)},
        {"COMMENT_MARK", escaped(std::string(1, kCommentMark), dialect)},
    };
    // A name is capitals and underscores between two @; any other @ (Vim's \@<=, say) is text.
    FilledGrammar filled;
    for (std::size_t at = 0; at < pattern.size();) {
        std::size_t end = at + 1;
        while (pattern[at] == '@' && end < pattern.size() && ((pattern[end] >= 'A' && pattern[end] <= 'Z') || pattern[end] == '_'))
            ++end;
        if (pattern[at] != '@' || end == at + 1 || end == pattern.size() || pattern[end] != '@') {
            // Only one character is copied, so in "@@PAGE@" the first @ is text and the second
            // still opens the name.
            filled.text += pattern[at++];
            continue;
        }
        const std::string_view name = pattern.substr(at + 1, end - at - 1);
        const auto value = values.find(name);
        if (value == values.end()) {
            // The text filled so far stays in the result, so callers must check error first.
            filled.error = "unknown name @" + std::string(name) + "@";
            return filled;
        }
        filled.text += value->second;
        // Scanning resumes after the closing @, so an inserted value is never searched for names.
        at = end + 1;
    }
    return filled;
}

}  // namespace quorin
