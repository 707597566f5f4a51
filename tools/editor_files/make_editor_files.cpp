// make_editor_files TEMPLATES OUTPUT: the editors' grammars for subject sources, each template of
// TEMPLATES (editors/) filled in with the words of the compiler's table and written under OUTPUT.
// Run by the build, so a word added to the language is coloured by the next build.
#include <iostream>
#include <string>

#include "authoring/editor_grammars.h"
#include "files/input_file.h"
#include "files/output_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_editor_files TEMPLATES OUTPUT\n";
        return 2;
    }
    const std::string from = argv[1];
    const std::string to = argv[2];
    struct Grammar {
        const char* path;
        quorin::GrammarDialect dialect;
    };
    for (const Grammar& grammar : {Grammar{"vim/syntax/sjs.vim", quorin::GrammarDialect::Vim},
                                   Grammar{"sjs.tmLanguage.json", quorin::GrammarDialect::TextMate}}) {
        const std::string input = from + "/" + grammar.path + ".in";
        const quorin::InputFile pattern = quorin::readSourceInput(input);
        if (!pattern.status.ok) return std::cerr << "make_editor_files: " << pattern.status.error << "\n", 1;
        const quorin::FilledGrammar filled = quorin::fillGrammarTemplate(pattern.bytes, grammar.dialect);
        if (!filled.error.empty()) return std::cerr << input << ": " << filled.error << "\n", 1;
        const quorin::Status written = quorin::writeFileSafely(to + "/" + grammar.path, filled.text);
        if (!written.ok) return std::cerr << "make_editor_files: " << written.error << "\n", 1;
    }
    return 0;
}
