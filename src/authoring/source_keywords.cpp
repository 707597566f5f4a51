/*
 * Looks up and lists the statement words by scanning kStatementWords, so a new table entry needs
 * no change here.
 */
#include "authoring/source_keywords.h"

#include <string>

namespace quorin {

std::optional<Statement> statementNamed(std::string_view word) {
    for (const StatementWord& entry : kStatementWords)
        if (entry.word == word) return entry.statement;
    return std::nullopt;
}

std::string_view authorStatementList() {
    // Built on the first call and kept, so the returned view does not dangle.
    static const std::string list = [] {
        std::string words;
        for (const StatementWord& entry : kStatementWords) {
            if (entry.use != StatementUse::Author) continue;
            if (!words.empty()) words += ", ";
            words += entry.word;
        }
        return words;
    }();
    return list;
}

}  // namespace quorin
