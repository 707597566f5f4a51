// The words of the subject source language, in one table: the parser dispatches on it, the guess that
// tells a source from a subject file reads it, and the editor grammars (Vim, TextMate) are made from
// it at build time, so none of them can know a word the others do not.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorin {

enum class Statement { Title, HeaderIntegers, Faithful, Page, Opening, Default, Previous, Response, Choice, Skip };

// Who writes a statement: an author, or only `sjt dump` for a file an author would not write (the
// parser takes those only after `faithful`, or to keep what a dump says).
enum class StatementUse { Author, Dump };

struct StatementWord {
    std::string_view word;  // the first word of the line
    Statement statement;
    StatementUse use;
    std::string_view usage;    // how the line is written
    std::string_view meaning;  // what it says, in a few words
};

// In the order docs/subject-format.md and the error messages list them.
inline constexpr std::array<StatementWord, 10> kStatementWords = {{
    {"title", Statement::Title, StatementUse::Author, "title TEXT", "the subject's title, at most 40 columns"},
    {"header-integers", Statement::HeaderIntegers, StatementUse::Dump, "header-integers A B",
     "the two numbers of the header record, which the viewer does not use"},
    {"faithful", Statement::Faithful, StatementUse::Dump, "faithful",
     "lets through what only a dump of an odd file holds"},
    {"page", Statement::Page, StatementUse::Author, "page N", "starts page N; page 1 is the main menu"},
    {"opening", Statement::Opening, StatementUse::Dump, "opening",
     "the content of record 10 when page 1 lives elsewhere"},
    {"default", Statement::Default, StatementUse::Author, "default N", "the page Enter alone leads to"},
    {"previous", Statement::Previous, StatementUse::Author, "previous N", "the page F2 leads to"},
    {"response", Statement::Response, StatementUse::Author, "response ROW COLUMN",
     "where the page's answer is typed"},
    {"choice", Statement::Choice, StatementUse::Author, "choice KEY -> PAGE", "typing KEY leads to PAGE"},
    {"skip", Statement::Skip, StatementUse::Author, "skip N", "N blank rows after the row above"},
}};

// Words inside statements: `choice KEY -> PAGE`, `choice space -> PAGE`, `page N at RECORD`.
inline constexpr std::string_view kChoiceArrow = "->";
inline constexpr std::string_view kSpaceKeyWord = "space";
inline constexpr std::string_view kPageAtWord = "at";

// The marks that open a line of another kind: a text row, an escaped text row, a comment.
inline constexpr std::string_view kRowMark = "|";
inline constexpr std::string_view kEscapedRowMark = "\\|";
inline constexpr char kCommentMark = '#';

// The statement a line's first word starts; nullopt for a word the language does not know.
std::optional<Statement> statementNamed(std::string_view word);

// "title, page, default, previous, response, choice, skip": the statements an author writes.
std::string_view authorStatementList();

}  // namespace quorin
