// One fuzz input as a whole viewer run: a subject file and a script of keys.
//
// Layout: byte 0 flags (bit 0: the file is FUZZ.SJT, reached by typing its name, instead of AUTO.SJT;
// bit 1: a copy also sits in drive folder "c"), bytes 1-2 the subject's length (little-endian, cut to
// what the input holds), then the subject's bytes, then the keys: byte 0 followed by a scan code is an
// extended key, any other byte an ordinary key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/program_driver.h"

namespace quorin::fuzz {

// A fresh folder for one fuzzing process's files, removed when the process ends normally. It lies in
// memory (/dev/shm) where the system has one: the files there are rewritten at every execution.
std::string makeFuzzFolder();

// Runs the input in `folder` (emptied of the files the last input left there) and gives how it ended.
RunResult runFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder);

// The authoring side; the first byte says what the rest is, by whether it is even or odd:
//   even  subject source: whatever builds must dump and build again to the identical file.
//   odd   a subject file for check and dump: its dump must build into a file that the viewer shows the
//         same way (the opening page, Enter, F3, and F4 to the first few listed pages, compared in
//         `folder`). Dumps that warn they could not keep something are exempt.
// False when a round trip broke.
[[nodiscard]] bool runSourceFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder);

// sjt's own command lines, in-process, on a file made from the input. Byte 0 says what it is and how
// the commands are given it:
//   bit 0 clear  the rest is a subject source given to `build` (kSourceCommands in fuzz_input.cpp):
//                it builds the file the library builds, or fails and writes none;
//   bit 0 set    byte 1 is a length L, the L bytes after it a pattern for `find`, the rest a subject
//                file. Bits 4 to 6 pick what runs on it (kCommandGroups in fuzz_input.cpp): check,
//                dump, text and find, map, png, html, list, or all of them but png and html. One
//                group an input, since an input that ran every command would cost them all (html
//                alone as much as the rest together). Bit 1 gives find -i; bit 3 has png draw the
//                first page the directory lists instead of the opening; bit 7 has map write FILE.gv
//                instead of FILE.dot, and draw FILE.svg with Graphviz's dot when every bit of byte
//                0 is set (dot is a process of its own, slower than all the rest). Each command ends
//                with its documented status, says why when it fails, leaves no temporary file, and
//                writes what the library gives; the exports succeed on every file long enough to
//                hold a first page, png as a picture of the 640x400 screen, map as a graph in the
//                language its file's name asks for; every row find prints is that row of that page
//                in text's export; list's line counts the errors and warnings check reports.
// The file is cut to kMostFileRecords records, and a subject file's directory to its first
// kMostListedPages entries, so that one input costs milliseconds, not an export of 512 pages.
// False when a command broke its word, which standard error then names.
inline constexpr int kMostFileRecords = 32;
inline constexpr int kMostListedPages = 2;
[[nodiscard]] bool runCommandLineFuzzInput(const std::uint8_t* data, std::size_t size, const std::string& folder);

// The key decoder on the input as a terminal's bytes (the first kMostDecoderBytes of them). Cut into
// reads anywhere (in two at every point, into single bytes, into pieces of lengths the input's own
// bytes pick) and fed with gaps shorter than the Esc timeout, it must give the keys it gives for the
// whole in one read; with the Esc timeout passing after each piece, the keys of the pieces decoded
// apart. Every key text is well formed, fewer than kLongestKeySequence bytes are ever pending, and
// nothing is once the input has fallen quiet. False when one of those failed.
inline constexpr std::size_t kMostDecoderBytes = 64;  // a cut at every point costs the square of this
[[nodiscard]] bool runDecoderFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace quorin::fuzz
