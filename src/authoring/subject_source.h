// Subject source: the text form an author writes, compiled into a subject file by the layout level of
// the subject writer. The format is described in docs/subject-format.md; in short:
//
//   # a comment
//   title Welcome to Quorin
//   page 1
//   default 2
//   choice 1 -> 2
//   response 12 40
//   |╔══════╗          one text row, exactly as it will look (UTF-8, converted to code page 437)
//   skip 2             the row above is followed by two blank rows
//   \|beep: \x07       an escaped row: \xHH is one byte, \xHH*N that byte N times, \\ a backslash
//
// Everything here is pure: text in, records or diagnostics out. Files are the caller's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/subject_writer.h"

namespace quorin {

enum class Severity { Warning, Error };

// One finding about a source: where it is (line and column count from 1; a column counts characters,
// not bytes) and what is wrong.
struct SourceDiagnostic {
    int line = 0;
    int column = 0;
    Severity severity = Severity::Error;
    std::string message;
};

// "NAME:LINE:COLUMN: error: MESSAGE"
std::string formatDiagnostic(std::string_view fileName, const SourceDiagnostic& diagnostic);

// A page of the source: what the writer needs plus what only the source knows.
struct SourcePage {
    PageOutline outline;
    bool opening = false;                  // the `opening` block: record 10, no directory entry
    std::optional<std::int16_t> atRecord;  // `page N at R`: a bare directory entry, R <= 0
    int line = 0;
};

struct SubjectSource {
    std::string title;  // code page 437, at most 40 bytes (padded by the writer)
    std::int16_t headerInteger1 = 0;
    std::int16_t headerInteger2 = 0;
    bool faithful = false;          // allows what only a dump of an odd file needs
    std::vector<SourcePage> pages;  // in source order
};

struct ParsedSource {
    SubjectSource source;
    std::vector<SourceDiagnostic> diagnostics;  // in line order
    bool ok() const;                            // no errors (warnings allowed)
};

ParsedSource parseSubjectSource(std::string_view text);

// The file's bytes for a parsed source without errors: page 1 (or the opening block) at record 10,
// the other pages in source order, the bare `at` entries after the listed ones.
std::string compileSubjectSource(const SubjectSource& source);

// Parse and compile in one step; `bytes` is set only when there is no error.
struct CompiledSource {
    std::vector<SourceDiagnostic> diagnostics;
    std::optional<std::string> bytes;
};
CompiledSource buildSubject(std::string_view text);

// ---- Writing source text (used by the dump) --------------------------------------------------------

// Bytes 7, 9, 10, 12, 13, 28 and 29 move the cursor, beep or clear the screen instead of showing
// their glyph, so a row holding one says so with an escape.
bool isScreenControlByte(std::uint8_t code);

// The source form of a text row or title: "|" + glyphs when every byte has a plain glyph, else
// "\|" + glyphs and escapes. Trailing blanks are left out (the writer pads with blanks again).
std::string sourceRowText(std::string_view bytes);

// "1" -> "1", blank -> "space"; nullopt for a byte that cannot be typed as a response (outside 33-126
// and not a blank).
std::optional<std::string> sourceKeyText(std::uint8_t key);

}  // namespace quorin
