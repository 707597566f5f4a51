// Carries the web site's own files inside sjt: writes a header with each file's bytes exactly as
// they are (nothing stripped, so no string or pattern in a script can be cut), and makes the
// viewer's script for pages, viewer.js, from Emscripten's two outputs.
//
//   make_site_files HEADER NAME=FILE...        kNAME, a std::string_view of FILE's bytes
//   make_site_files --viewer OUT.js JS WASM     JS, then the module's bytes as QuorinViewer.binary
//
// The module's bytes go into a script (web_text.h, jsByteString), not a file of their own, because a
// page opened from a disk may load scripts but not fetch files.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "publish/web_text.h"

namespace {

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside and renamed into place, so a failed run never leaves half a file for make.
bool writeFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << bytes) || !out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int fail(const std::string& what) {
    std::cerr << "make_site_files: " << what << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--viewer") {
        std::string js, wasm;
        if (!readFile(argv[3], js)) return fail(std::string("cannot read ") + argv[3]);
        if (!readFile(argv[4], wasm)) return fail(std::string("cannot read ") + argv[4]);
        return writeFile(argv[2], js + "\nQuorinViewer.binary = " + quorin::jsByteString(wasm) + ";\n")
                   ? 0
                   : fail(std::string("cannot write ") + argv[2]);
    }
    if (argc < 2) return fail("usage: make_site_files HEADER NAME=FILE... | --viewer OUT.js JS WASM");
    std::ostringstream header;
    header << "// Made by tools/site_files/make_site_files.cpp from the site's files; edit those.\n"
              "#pragma once\n\n#include <string_view>\n\nnamespace quorin {\n";
    static const char kHex[] = "0123456789abcdef";
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) return fail("not NAME=FILE: " + argument);
        const std::string name = argument.substr(0, equals);
        std::string bytes;
        // An empty FILE: a file this build does not have (the viewer's module without Emscripten).
        if (equals + 1 < argument.size() && !readFile(argument.substr(equals + 1), bytes))
            return fail("cannot read " + argument.substr(equals + 1));
        header << "\ninline constexpr char " << name << "Bytes[] =";
        for (std::size_t at = 0; at < bytes.size() || at == 0; at += 32) {
            header << "\n    \"";
            for (std::size_t j = at; j < bytes.size() && j < at + 32; ++j) {
                const auto c = static_cast<unsigned char>(bytes[j]);
                header << "\\x" << kHex[c >> 4] << kHex[c & 15];
            }
            header << "\"";
        }
        header << ";\ninline constexpr std::string_view " << name << "{" << name << "Bytes, " << bytes.size() << "};\n";
    }
    header << "\n}  // namespace quorin\n";
    return writeFile(argv[1], header.str()) ? 0 : fail(std::string("cannot write ") + argv[1]);
}
