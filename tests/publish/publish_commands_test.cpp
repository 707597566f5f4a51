// sjt text, find, map and png, run as the built program on the demo and on odd files, each output
// held against the viewer's own screens.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "console/screen.h"
#include "publish/page_picture.h"
#include "publish/page_screens.h"
#include "publish/publish_fixtures.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/namespaces.h"
#include "support/tmux.h"

#ifdef QUORIN_HAVE_LIBPNG
#include <png.h>
#endif

#ifndef SJT_BINARY
#error "the sjt tool is needed for these tests"
#endif

namespace quorin {
namespace {

using test::CapturedRun;
using test::readFile;
using test::runSjtBinary;
using test::TempFolder;

// A subject as AUTO.SJT in a folder of its own, so the viewer opens it too.
struct SubjectOnDisk {
    // Must stay declared before path: members are initialised in declaration order, and path is
    // made by calling folder.file.
    TempFolder folder;
    std::string path;
    explicit SubjectOnDisk(const std::string& bytes) : path(folder.file("AUTO.SJT")) { test::writeFile(path, bytes); }
};

// The demo comes first, then the odd subjects, as pairs of name and whole file contents. The text
// and map tests both walk this list.
std::vector<std::pair<std::string, std::string>> subjectsToCompare() {
    std::vector<std::pair<std::string, std::string>> subjects{{"demo", readFile(test::demoSubjectPath())}};
    for (const test::OddSubject& odd : test::oddSubjects()) subjects.emplace_back(odd.name, odd.bytes);
    return subjects;
}

std::vector<std::string> keysFor(const PageRef& page) {
    return page.opening ? std::vector<std::string>{} : test::keysToPage(page.number);
}

// The text, split at its page headings.
std::vector<std::pair<std::string, std::string>> textPages(const std::string& text) {
    // A heading opens a new pair and the lines after it gather in that pair's second half, with
    // the newline that getline removed put back so that it can equal screenText. Lines before the
    // first heading are dropped. A screen row that itself began with "--- page " would be taken
    // for a heading.
    std::vector<std::pair<std::string, std::string>> pages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("--- page ", 0) == 0)
            pages.emplace_back(line, "");
        else if (!pages.empty())
            pages.back().second += line + "\n";
    }
    return pages;
}

TEST(SjtText, EveryPageIsTheViewersScreenInDirectoryOrder) {
    for (const auto& [name, bytes] : subjectsToCompare()) {
        SCOPED_TRACE(name);
        SubjectOnDisk subject(bytes);
        CapturedRun run = runSjtBinary({"text", subject.path});
        EXPECT_EQ(run.status, 0) << run.err;
        auto pages = textPages(run.out);

        PublishedSubject published;
        ASSERT_EQ(openPublished(subject.path, {}, published).error, "");
        std::vector<PageRef> expected;
        for (const PageRef& ref : published.pages)
            if (ref.opening || !(ref.number == 1 && ref.firstRecord == 10)) expected.push_back(ref);
        ASSERT_EQ(pages.size(), expected.size());
        const bool openingStops = pageScreen(published, 0).stopped;  // then the viewer reaches no other page
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const PageRef& ref = expected[i];
            SCOPED_TRACE(pages[i].first);
            EXPECT_EQ(pages[i].first.rfind("--- page " + std::to_string(ref.number) + (ref.opening ? " (opening)" : ""), 0), 0u);
            if (ref.number < -999 || ref.number > 9999 || (openingStops && !ref.opening)) continue;
            test::ViewerRun viewer = test::runViewer(subject.folder.path, keysFor(ref));
            EXPECT_EQ(pages[i].second, screenText(viewer.screen));
            EXPECT_EQ(pages[i].first.find("the viewer stops here: " + viewer.notice) != std::string::npos, viewer.stopped);
            if (viewer.stopped) {
                EXPECT_NE(run.err.find("page " + std::to_string(ref.number) + ": the viewer stops"), std::string::npos);
            }
        }
    }
}

TEST(SjtText, OnePageOrAFileAndClearErrors) {
    SubjectOnDisk subject(test::oddSubjects()[0].bytes);
    CapturedRun seven = runSjtBinary({"text", subject.path, "--page", "7"});
    EXPECT_EQ(seven.status, 0);
    EXPECT_EQ(seven.out, "--- page 7 ---\n" + screenText(test::runViewer(subject.folder.path, test::keysToPage(7)).screen));

    CapturedRun all = runSjtBinary({"text", subject.path});
    EXPECT_EQ(runSjtBinary({"text", subject.path, "-o", subject.folder.file("all.txt")}).status, 0);
    // Writing with -o must give the same bytes as stdout did.
    EXPECT_EQ(readFile(subject.folder.file("all.txt")), all.out);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of stderr
    };
    const std::string missing = subject.folder.file("none.sjt");
    // Status 2 stands for a command line that makes no sense, such as a page number "x" or no file
    // at all. Status 1 stands for a sensible request that cannot be met: a page or file that is
    // absent, a path that cannot be written, or an output that would replace the subject.
    const Case cases[] = {
        {{"text", subject.path, "--page", "44"}, 1, "sjt: " + subject.path + " has no page 44 in its directory\n"},
        {{"text", subject.path, "--page", "x"}, 2, "sjt: --page takes a page number"},
        {{"text", missing}, 1, "sjt: cannot read " + missing + ": No such file or directory\n"},
        {{"text", subject.folder.path}, 1, "sjt: cannot read " + subject.folder.path + ": it is a folder\n"},
        {{"text", subject.path, "-o", subject.folder.file("no/such/folder.txt")}, 1, "sjt: cannot write "},
        {{"text"}, 2, "sjt: text needs a subject file\n"},
        {{"text", subject.path, "-o", subject.path}, 1, "sjt: will not write " + subject.path + ": it is the subject file"},
        {{"png", subject.path, "-o", subject.path}, 1, "sjt: will not write " + subject.path + ": it is the subject file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CapturedRun run = runSjtBinary(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // A failed command must leave stdout empty, so that a caller who redirects it does not
        // receive half a result.
        EXPECT_EQ(run.out, "");
    }
    // Two cases above named the subject as their own output, so its bytes are compared with the
    // original to show that the refusal came before any writing.
    EXPECT_EQ(readFile(subject.path), test::oddSubjects()[0].bytes);
}

TEST(SjtFind, RowsAsFilePageRowTextAndGrepStatuses) {
    SubjectOnDisk odd(test::oddSubjects()[0].bytes);
    const std::string demo = test::demoSubjectPath();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;  // exactly these, in order ("*" : any number, checked below)
    };
    const Case cases[] = {
        {{"Answer here", odd.path}, 0, {odd.path + ":7:3:Answer here:"}},
        {{"-i", "answer HERE", odd.path}, 0, {odd.path + ":7:3:Answer here:"}},
        {{"^second part$", odd.path}, 0, {odd.path + ":7:13:second part"}},
        {{"answer here", odd.path}, 1, {}},
        // Page 21 faults at its first record: the viewer leaves the opening on screen, moved up by
        // the fault's notice.
        {{"full block$", odd.path, demo}, 0, {odd.path + ":1:4:   \u2588\u2588 full block", odd.path + ":21:2:   \u2588\u2588 full block"}},
        {{"\u2588", odd.path}, 0, {odd.path + ":1:4:   \u2588\u2588 full block", odd.path + ":21:2:   \u2588\u2588 full block"}},
        {{"nothing like this", odd.path, demo}, 1, {}},
        {{"Answer here", odd.folder.file("none.SJT"), odd.path}, 2, {odd.path + ":7:3:Answer here:"}},
        {{"(", odd.path}, 2, {}},
        {{"(A)\\1", odd.path}, 2, {}},
        // What a backtracking matcher takes minutes over, on every row of the demo.
        {{"(.*)*X", demo}, 0, {demo + ":5:4:   A PAGE WITH ITS OWN ANSWER BOX"}},
        {{"Answer"}, 2, {}},
        {{"-y", "Answer", odd.path}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        CapturedRun run = runSjtBinary(test::operator+({"find"}, c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(test::linesOf(run.out), c.lines);
        EXPECT_EQ(run.err.empty(), c.status != 2);
    }
    CapturedRun backReference = runSjtBinary({"find", "(A)\\1", odd.path});
    EXPECT_EQ(backReference.err, "sjt: bad pattern: \\1 is a back-reference, which cannot be matched in linear time\n");

    // Every line of a broad search is a real row of the viewer's screen of that page.
    CapturedRun keys = runSjtBinary({"find", "F[0-9]+", demo});
    ASSERT_EQ(keys.status, 0);
    const std::regex line("^(.*):(-?[0-9]+):([0-9]+):(.*)$");
    std::istringstream out(keys.out);
    std::set<int> pages;
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        EXPECT_EQ(m[1].str(), demo);
        const int page = std::stoi(m[2].str());
        const int row = std::stoi(m[3].str());
        pages.insert(page);
        std::string shown = rowText(test::runViewer(std::filesystem::path(demo).parent_path().string(),
                                                    page == 1 ? std::vector<std::string>{} : test::keysToPage(page))
                                        .screen,
                                    row);
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(m[4].str(), shown);
    }
    EXPECT_TRUE(pages.count(1) && pages.count(7)) << keys.out;
}

// grep's everyday options, with grep's meanings and statuses; the title, which every page's header
// shows, found once.
TEST(SjtFind, TakesGrepsOptionsWithGrepsMeanings) {
    SubjectOnDisk odd(test::oddSubjects()[0].bytes);
    const std::string demo = test::demoSubjectPath();
    const std::string none = odd.folder.file("none.SJT");
    const std::string answer = odd.path + ":7:3:Answer here:";
    const std::string second = odd.path + ":7:13:second part";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;  // all of standard output, line by line
        std::string err;                 // a part of standard error, "" for none at all
    };
    const Case cases[] = {
        // The title once a subject, not once a page; a row of a page that shows it too.
        {{"Odd", odd.path}, 0, {odd.path + ":title:Odd pages \u263a of a test"}, ""},
        {{"-i", "WELCOME", demo}, 0, {demo + ":title:\u263a  Welcome to Quorin  \u263a", demo + ":7:11:     |Welcome! Type 1 and Enter."}, ""},
        // What is chosen: -w, -x, -v, -m, several -e.
        {{"-w", "part", odd.path}, 0, {second}, ""},
        {{"-w", "par", odd.path}, 1, {}, ""},
        {{"-x", "second part", odd.path}, 0, {second}, ""},
        {{"-x", "second", odd.path}, 0, {odd.path + ":11:4:second"}, ""},
        {{"-x", "second par", odd.path}, 1, {}, ""},
        {{"-ix", "ANSWER HERE:", odd.path}, 0, {answer}, ""},
        {{"-v", "-c", "", odd.path}, 1, {odd.path + ":0"}, ""},
        {{"-m", "1", "part|here", odd.path}, 0, {answer}, ""},
        {{"-c", "-m", "2", "F[0-9]", demo}, 0, {demo + ":2"}, ""},
        {{"-m", "0", "Answer", odd.path}, 1, {}, ""},
        {{"-e", "second part", "-e", "Answer here", odd.path}, 0, {answer, second}, ""},
        // A pattern that begins with '-'; options come before the pattern, so "-c" is a file.
        {{"-e", "-x", odd.path, "-c"}, 2, {}, "cannot read -c"},
        // What is printed: counts, the files with or without a row, nothing.
        {{"-c", "Answer", odd.path, demo}, 0, {odd.path + ":1", demo + ":0"}, ""},
        {{"-l", "Answer", odd.path, demo}, 0, {odd.path}, ""},
        {{"-L", "Answer", odd.path, demo}, 0, {demo}, ""},
        {{"-L", "F1", odd.path, demo}, 1, {}, ""},
        {{"-q", "Answer", demo, odd.path}, 0, {}, ""},
        {{"-q", "nothing like this", odd.path}, 1, {}, ""},
        // A file that cannot be read: an error, unless -q found a row; -s keeps it quiet.
        {{"-q", "Answer", none, odd.path}, 0, {}, "cannot read " + none},
        {{"-s", "Answer", none, odd.path}, 2, {answer}, ""},
        {{"-qs", "Answer", none}, 2, {}, ""},
        // Accepted as grep takes them: PAGE:ROW is always there, folders are always read.
        {{"-n", "-r", "Answer", odd.folder.path}, 0, {answer}, ""},
        {{"--color=auto", "second part", odd.path}, 0, {second}, ""},  // not a terminal
        {{"--color", "second part", odd.path}, 0, {second}, ""},
        {{"--color=never", "second part", odd.path}, 0, {second}, ""},
        // Mistakes on the command line.
        {{"--color=sometimes", "x", odd.path}, 2, {}, "--color takes never, always or auto, not sometimes"},
        {{"-m", "x", "Answer", odd.path}, 2, {}, "-m takes a number of rows, 0 or more, not x"},
        {{"-e"}, 2, {}, "-e needs a pattern"},
        {{"-e", "Answer"}, 2, {}, "find needs a subject file or folder"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += arg + " ";
        SCOPED_TRACE(shown);
        CapturedRun run = runSjtBinary(test::operator+({"find"}, c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(test::linesOf(run.out), c.lines);
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
    }

    // --color=always marks each match as grep does, in grep's colours, and the name and numbers.
    CapturedRun marked = runSjtBinary({"find", "--color=always", "-e", "F1|F10", "-e", "Goto", demo});
    ASSERT_EQ(marked.status, 0);
    const std::string firstLine = marked.out.substr(0, marked.out.find('\n'));
    auto colour = [](const char* code, const std::string& text) {
        return "\x1b[" + std::string(code) + "m\x1b[K" + text + "\x1b[m\x1b[K";
    };
    EXPECT_EQ(firstLine, colour("35", demo) + colour("36", ":") + colour("32", "1") + colour("36", ":") + colour("32", "15") +
                             colour("36", ":") + "              \u2502  2  \u25ba  The keys " + colour("01;31", "F1") +
                             ", F2, F3, F4 and " + colour("01;31", "F10") + "         \u2502");
}

// The edges of a DOT text: from, to and label.
std::multiset<std::tuple<std::string, std::string, std::string>> dotEdges(const std::string& dot) {
    // A multiset, so that an edge written twice is not mistaken for one. The label pattern takes a
    // backslash together with the character after it, so an escaped quote does not end the label.
    // Labels are kept in their escaped form: the key " comes back as a backslash and a quote.
    std::multiset<std::tuple<std::string, std::string, std::string>> edges;
    const std::regex edge("^  \"([^\"]*)\" -> \"([^\"]*)\" \\[label=\"((?:[^\"\\\\]|\\\\.)*)\"");
    std::istringstream lines(dot);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, edge)) edges.insert({m[1], m[2], m[3]});
    }
    return edges;
}

bool dotAccepts(const std::string& dotFile) {
    // The path is quoted for the shell so that a space in it does not split it; the picture itself
    // is thrown away.
    int status = std::system(("dot -Tsvg '" + dotFile + "' >/dev/null").c_str());
    // The result of system is a wait status, so the exit code may be read after WIFEXITED holds.
    // Any other ending counts as not accepted.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SjtMap, DotAcceptsItAndItsEdgesAreTheChoices) {
    ASSERT_EQ(std::system("command -v dot >/dev/null"), 0) << "Graphviz's dot is needed: apt-get install graphviz";
    SubjectOutline outline;
    // The title and the opening's row hold quotes, backslashes, braces, a semicolon and an arrow,
    // which have a meaning in DOT and must arrive there as plain text.
    outline.title = "Map \"of\" \\ {keys}";
    PageOutline opening;
    opening.number = 1;
    opening.rows = {{"  menu \"quoted\" \\ back; } { -> [x]"}};
    // Seven choices give five edges. The second 'a' is dropped because the first entry for a key
    // wins, and code 7 gets no edge. Page 99 does not exist and page 0 is no destination, yet both
    // are drawn, to boxes of their own.
    opening.choices = {{'a', 2}, {'"', 3}, {' ', 2}, {'a', 3}, {'b', 99}, {'c', 0}, {7, 2}};
    opening.defaultPage = 2;
    PageOutline two;
    two.number = 2;
    two.rows = {{"two"}};
    two.choices = {{'\\', 1}};
    two.previousMenuPage = 1;
    PageOutline three;
    three.number = 3;
    // The first rows are blank, so the box must take its caption from the first row that has text,
    // without its leading blanks.
    three.rows = {{""}, {"", 4}, {"   three, further down"}};
    three.previousMenuPage = 77;
    PageOutline lonely;
    lonely.number = -4;
    lonely.rows = {{"nothing leads here"}};
    outline.pages = {opening, two, three, lonely};
    SubjectOnDisk subject(subjectBytes(outline));

    CapturedRun run = runSjtBinary({"map", subject.path});
    ASSERT_EQ(run.status, 0) << run.err;
    test::writeFile(subject.folder.file("map.dot"), run.out);
    EXPECT_TRUE(dotAccepts(subject.folder.file("map.dot"))) << run.out;

    const std::multiset<std::tuple<std::string, std::string, std::string>> expected = {
        {"opening", "page 2", "a"},          {"opening", "page 3", "\\\""},   {"opening", "page 2", "Space"},
        {"opening", "missing 99", "b"},      {"opening", "no destination", "c"}, {"opening", "page 2", "Enter"},
        {"page 2", "opening", "\\\\"},       {"page 2", "opening", "F2"},     {"page 3", "missing 77", "F2"},
    };
    EXPECT_EQ(dotEdges(run.out), expected) << run.out;
    EXPECT_NE(run.out.find("\"page 3\" [label=\"3\\nthree, further down\"]"), std::string::npos) << run.out;
    // The phrase stands twice on purpose: once as the page's own text and once as the map's remark
    // that no edge arrives. A test for a single occurrence would pass without the remark.
    EXPECT_NE(run.out.find("\"page -4\" [label=\"-4\\nnothing leads here\\nnothing leads here\", style=\"dashed,filled\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"missing 99\" [label=\"99\\nno such page\", shape=octagon"), std::string::npos);

    // The same through dot into a picture, and a clear word when there is no dot.
    const std::string svg = subject.folder.file("map.svg");
    EXPECT_EQ(runSjtBinary({"map", subject.path, "-o", svg}).status, 0);
    EXPECT_EQ(readFile(svg).rfind("<?xml", 0), 0u);
    EXPECT_NE(readFile(svg).find("nothing leads here"), std::string::npos);
    const std::string elsewhere = subject.folder.file("no-dot.svg");
    // With this PATH the tool itself still starts, but dot cannot be found.
    CapturedRun noDot = runSjtBinary({"map", subject.path, "-o", elsewhere}, {.environment = "PATH=/nonexistent"});
    EXPECT_EQ(noDot.status, 1);
    EXPECT_NE(noDot.err.find("apt-get install graphviz"), std::string::npos) << noDot.err;
    // The failure must not leave an empty or partial picture behind.
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    // The ending of the output name selects the format, and .png is refused as a mistake in the
    // command line.
    EXPECT_EQ(runSjtBinary({"map", subject.path, "-o", subject.folder.file("map.png")}).status, 2);
}

TEST(SjtMap, OddAndDemoMapsAreAccepted) {
    ASSERT_EQ(std::system("command -v dot >/dev/null"), 0) << "Graphviz's dot is needed: apt-get install graphviz";
    for (const auto& [name, bytes] : subjectsToCompare()) {
        SCOPED_TRACE(name);
        SubjectOnDisk subject(bytes);
        const std::string dot = subject.folder.file("map.dot");
        CapturedRun run = runSjtBinary({"map", subject.path, "-o", dot});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(dotAccepts(dot)) << readFile(dot);
    }
}

#ifdef QUORIN_HAVE_LIBPNG

// Decoded pixels, three bytes each, rows from top to bottom with no padding. A width of 0 marks a
// picture that could not be decoded.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // Coordinates count from 0 and must lie inside the picture, as nothing checks them here. In a
    // picture 640 wide, pixel (8, 1) starts at byte (640 + 8) * 3 = 1944.
    std::array<int, 3> pixel(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Picture decodePng(const std::string& bytes) {
    png_image image{};
    // libpng's simplified reader requires the version to be set before its first call.
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
    // Has to come between the two reading calls: the size computed next depends on the format, and
    // libpng converts whatever the file holds to it.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    // The size is filled in after both steps have succeeded, so callers can detect a failure by
    // checking the width.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

constexpr std::array<int, 3> kBlack{0, 0, 0};
constexpr std::array<int, 3> kLightGrey{170, 170, 170};

// The colours of the 8x16 pixels of a cell, row by row.
std::vector<std::array<int, 3>> cellPixels(const Picture& picture, int row, int column) {
    // Rows and columns count from 1, as on the screen. Cell (4, 4) covers x 24 to 31 and y 48 to
    // 63.
    std::vector<std::array<int, 3>> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) pixels.push_back(picture.pixel((column - 1) * 8 + x, (row - 1) * 16 + y));
    return pixels;
}

// Gives the leftmost match in the row, or 0 when there is none, which cannot be a real column as
// they start at 1.
int columnOf(const Screen& screen, int row, std::uint8_t code) {
    for (int column = 1; column <= kColumns; ++column)
        if (cellAt(screen, row, column).code == code) return column;
    return 0;
}

TEST(SjtPng, CellsDrawnWithThePcFontAndColours) {
    SubjectOnDisk subject(test::oddSubjects()[0].bytes);
    const std::string file = subject.folder.file("page.png");
    CapturedRun run = runSjtBinary({"png", subject.path, "-o", file});
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture = decodePng(readFile(file));
    // 80 columns of 8 pixels by 25 rows of 16. Checked before any pixel is read, because a failed
    // decoding has no pixels to index.
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 400);
    const Screen screen = test::runViewer(subject.folder.path, {}).screen;

    // Row 4 begins "   ██": a full block is all foreground, a blank all background.
    ASSERT_EQ(cellAt(screen, 4, 4).code, 219);
    for (const auto& pixel : cellPixels(picture, 4, 4)) EXPECT_EQ(pixel, kLightGrey);
    for (const auto& pixel : cellPixels(picture, 4, 3)) EXPECT_EQ(pixel, kBlack);
    // The header is reverse video: its blanks are all light grey, and its letters are the body's
    // letters with the two colours swapped ('d' of "Odd" in the title, 'd' of "odd" on row 3).
    for (const auto& pixel : cellPixels(picture, 1, 1)) EXPECT_EQ(pixel, kLightGrey);
    const int headerD = columnOf(screen, 1, 'd');
    const int bodyD = columnOf(screen, 3, 'd');
    // A column of 0 would make the pixel positions negative, so the test must end here if a letter
    // is not found.
    ASSERT_GT(headerD, 0);
    ASSERT_GT(bodyD, 0);
    auto header = cellPixels(picture, 1, headerD);
    auto body = cellPixels(picture, 3, bodyD);
    int set = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // With a third colour in the body's letter, the swap tested next would have no clear
        // meaning.
        ASSERT_TRUE(body[i] == kLightGrey || body[i] == kBlack);
        EXPECT_EQ(header[i], body[i] == kLightGrey ? kBlack : kLightGrey);
        set += body[i] == kLightGrey;
    }
    EXPECT_GT(set, 10);  // a letter, not a blank
    // The prompt's arrow is bright white.
    const int arrow = columnOf(screen, 24, 16);
    ASSERT_GT(arrow, 0);
    std::set<std::array<int, 3>> colours;
    for (const auto& pixel : cellPixels(picture, 24, arrow)) colours.insert(pixel);
    EXPECT_EQ(colours, (std::set<std::array<int, 3>>{kBlack, {255, 255, 255}}));
}

TEST(SjtPng, APageByNumberAndNoFileForAMissingOne) {
    SubjectOnDisk subject(test::oddSubjects()[0].bytes);
    const std::string seven = subject.folder.file("seven.png");
    ASSERT_EQ(runSjtBinary({"png", subject.path, "--page", "7", "-o", seven}).status, 0);
    Picture picture = decodePng(readFile(seven));
    ASSERT_EQ(picture.width, 640);
    // Page 7's answer dot is at row 12, column 40: grey pixels in that cell only, on a black row.
    std::set<std::array<int, 3>> colours;
    for (const auto& pixel : cellPixels(picture, 12, 40)) colours.insert(pixel);
    EXPECT_EQ(colours, (std::set<std::array<int, 3>>{kBlack, kLightGrey}));

    const std::string none = subject.folder.file("none.png");
    CapturedRun missing = runSjtBinary({"png", subject.path, "--page", "44", "-o", none});
    EXPECT_EQ(missing.status, 1);
    // The whole of stderr is compared: the wording matches that of sjt text for the same absent
    // page.
    EXPECT_EQ(missing.err, "sjt: " + subject.path + " has no page 44 in its directory\n");
    EXPECT_FALSE(std::filesystem::exists(none));
    // Unlike text and map, png has no stdout form, so leaving out -o is a mistake in the command
    // line.
    EXPECT_EQ(runSjtBinary({"png", subject.path}).status, 2);
}

// Notices blink (attribute bit 7); a picture shows them in their visible phase, on their own
// background rather than a bright one.
TEST(SjtPng, BlinkingCellsShowTheirVisiblePhase) {
    Screen screen;
    cellAt(screen, 25, 1) = {219, 0x8F};  // a blinking bright white block on black
    cellAt(screen, 25, 2) = {32, 0x8F};
    std::string png;
    const Status drawn = pagePicture(screen, png);
    ASSERT_TRUE(drawn.ok) << drawn.error;
    Picture picture = decodePng(png);
    for (const auto& pixel : cellPixels(picture, 25, 1)) EXPECT_EQ(pixel, (std::array<int, 3>{255, 255, 255}));
    for (const auto& pixel : cellPixels(picture, 25, 2)) EXPECT_EQ(pixel, kBlack);
}

// The README's first page, as text and as a picture, is the demo's opening as sjt draws it now.
TEST(SjtPng, ReadmeShowsTheDemosOpeningAsItIsNow) {
    const std::string readme = readFile(std::string(QUORIN_SOURCE_DIR) + "/README.md");
    const std::size_t start = readme.find("```\n", readme.find("This is the first page")) + 4;
    const std::string capture = readme.substr(start, readme.find("```\n", start) - start);
    CapturedRun text = runSjtBinary({"text", test::demoSubjectPath(), "--page", "1"});
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ("--- page 1 ---\n" + capture, text.out);

    TempFolder folder;
    ASSERT_EQ(runSjtBinary({"png", test::demoSubjectPath(), "-o", folder.file("now.png")}).status, 0);
    Picture now = decodePng(readFile(folder.file("now.png")));
    Picture kept = decodePng(readFile(std::string(QUORIN_SOURCE_DIR) + "/docs/demo-first-page.png"));
    ASSERT_EQ(now.width, 640);
    EXPECT_TRUE(now.rgb == kept.rgb) << "docs/demo-first-page.png is out of date: make docs-pictures";
}

#endif

// sjt links only what every command needs: libansilove, with libgd and every image format behind it,
// is loaded by png alone, when it draws. Without it png says what to install, and the rest run. (How
// many libraries the packaged sjt loads in all: DebianPackage.)
TEST(SjtPng, LibansiloveIsLoadedOnlyToDrawAPicture) {
    const std::string libraries = test::runCommand("ldd " + test::shellQuote(SJT_BINARY));
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;  // ldd worked
    for (const char* library : {"libansilove", "libgd", "libheif", "libX11"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " is linked:\n" << libraries;

    // The library the loader would find, hidden behind an empty file for one run.
    const std::string found =
        test::runCommand("ldconfig -p | awk '$1 ~ /^libansilove[.]so[.]/ {print $NF; exit}' | xargs -r realpath");
    ASSERT_FALSE(found.empty()) << "libansilove is not installed (apt-get install libansilove-dev)";
    TempFolder folder;
    test::writeFile(folder.file("empty"), "");
    const std::string picture = folder.file("page.png");
    int status = -1;
    const std::string said = test::runCommand(
        test::withBinds({{folder.file("empty"), found.substr(0, found.find('\n'))}},
                        test::shellQuote(SJT_BINARY) + " png " + test::shellQuote(test::demoSubjectPath()) + " -o " +
                            test::shellQuote(picture) + " 2>&1; echo \"png: $?\"; " + test::shellQuote(SJT_BINARY) +
                            " text " + test::shellQuote(test::demoSubjectPath()) + " >/dev/null; echo \"text: $?\""),
        &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.rfind("sjt: cannot draw " + picture + ": pictures are drawn by libansilove, which cannot be loaded (", 0),
              0u)
        << said;
    EXPECT_NE(said.find("); install it with: apt-get install libansilove1\npng: 1\ntext: 0\n"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(picture));
}

#ifndef QUORIN_HAVE_LIBPNG

// Stands in for the picture tests when the library is absent and fails, so a build that cannot
// check pictures does not pass unnoticed.
TEST(SjtPng, NeedsLibpngToDecodeThePictures) {
    FAIL() << "libpng is needed to check sjt png: apt-get install libpng-dev, then build again";
}

#endif

}  // namespace
}  // namespace quorin
