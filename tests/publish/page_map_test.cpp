// How a map is laid out and drawn: which edges rank the pages, what is written into a box when the
// edges would cost Graphviz too much, and dot run with a time limit (real, and stand-ins that hang,
// fail or crash).
#include "publish/page_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>

#include "authoring/subject_writer.h"
#include "publish/publish_fixtures.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::TempFolder;

std::int16_t page(int number) { return static_cast<std::int16_t>(number); }

SubjectMap mapOf(const SubjectOutline& outline) {
    TempFolder folder;
    test::writeFile(folder.file("MAP.SJT"), subjectBytes(outline));
    PublishedSubject subject;
    EXPECT_EQ(openPublished(folder.file("MAP.SJT"), {}, subject).error, "");
    return buildMap(subject);
}

// A book: each page on to the next (n, and Enter) and back (p), F2 to its contents, page 1.
SubjectMap book(int pages) {
    SubjectOutline outline;
    for (int number = 1; number <= pages; ++number) {
        PageOutline chapter;
        chapter.number = page(number);
        chapter.rows = {{"Chapter " + std::to_string(number)}};
        if (number < pages) chapter.choices.push_back({'n', page(number + 1)});
        if (number > 1) chapter.choices.push_back({'p', page(number - 1)});
        if (number < pages) chapter.defaultPage = page(number + 1);
        if (number > 1) chapter.previousMenuPage = 1;
        outline.pages.push_back(chapter);
    }
    return mapOf(outline);
}

// As dense as the format allows: 20 keys on every page, each to a page anywhere.
SubjectMap everyKeyEverywhere(int pages) {
    SubjectOutline outline;
    unsigned seed = 7;
    auto anyPage = [&] {
        seed = seed * 1103515245u + 12345u;
        return page(static_cast<int>((seed >> 16) % static_cast<unsigned>(pages)) + 1);
    };
    for (int number = 1; number <= pages; ++number) {
        PageOutline any;
        any.number = page(number);
        any.rows = {{"Page " + std::to_string(number)}};
        for (int key = 0; key < 20; ++key) any.choices.push_back({static_cast<std::uint8_t>('a' + key), anyPage()});
        any.defaultPage = anyPage();
        any.previousMenuPage = anyPage();
        outline.pages.push_back(any);
    }
    return mapOf(outline);
}

// Every key of every page to a page that does not exist, each to a page of its own.
SubjectMap everyKeyNowhere(int pages) {
    SubjectOutline outline;
    for (int number = 1; number <= pages; ++number) {
        PageOutline lost;
        lost.number = page(number);
        for (int key = 0; key < 20; ++key) lost.choices.push_back({static_cast<std::uint8_t>('a' + key), page(1000 + number * 20 + key)});
        lost.defaultPage = page(20000 + number);
        outline.pages.push_back(lost);
    }
    return mapOf(outline);
}

std::vector<std::string> edgeLines(const std::string& dot) {
    std::vector<std::string> lines;
    std::istringstream in(dot);
    for (std::string line; std::getline(in, line);)
        if (line.find("\" -> \"") != std::string::npos) lines.push_back(line);
    return lines;
}

// Each page's box says its heading, as its site's pages, contents and search name it: a row that runs
// on is cut after its first sentence, a banner's spaced capitals are one word.
TEST(PageMap, PagesAreLabelledByTheirHeadings) {
    PublishedSubject demo;
    ASSERT_TRUE(openPublished(test::demoSubjectPath(), {}, demo).ok);
    const std::string dot = mapDot(buildMap(demo));
    EXPECT_NE(dot.find(R"("page 61" [label="61\nThis is page 61")"), std::string::npos) << dot;
    EXPECT_NE(dot.find("\"opening\" [label=\"1 (opening)\\nQUORIN \xE2\x80\x94 a page viewer for text subjects\""), std::string::npos) << dot;
}

TEST(PageMap, FirstArrivalsRankThePagesTheOtherEdgesDoNot) {
    SubjectOutline outline;
    PageOutline menu;
    menu.number = 1;
    menu.choices = {{'a', 2}, {'b', 3}};
    PageOutline two;
    two.number = 2;
    two.previousMenuPage = 1;
    two.choices = {{'c', 3}};
    PageOutline three;
    three.number = 3;
    three.previousMenuPage = 1;
    three.defaultPage = 2;
    outline.pages = {menu, two, three};
    const std::vector<std::string> lines = edgeLines(mapDot(mapOf(outline)));
    const std::vector<std::string> expected = {
        R"(  "opening" -> "page 2" [label="a"];)",
        R"(  "opening" -> "page 3" [label="b"];)",
        R"(  "page 2" -> "page 3" [label="c", constraint=false];)",
        R"(  "page 2" -> "opening" [label="F2", style=dotted, color="#606060", fontcolor="#606060", constraint=false];)",
        R"(  "page 3" -> "page 2" [label="Enter", style=dashed, constraint=false];)",
        R"(  "page 3" -> "opening" [label="F2", style=dotted, color="#606060", fontcolor="#606060", constraint=false];)",
    };
    EXPECT_EQ(lines, expected);
}

// The F2 edges of a long book would each cross hundreds of ranks; a dense map has thousands of edges.
// Every key is still there, as an edge or in its page's box, and the edges that rank are all drawn.
TEST(PageMap, CostlyEdgesAreWrittenIntoTheirBoxes) {
    struct Case {
        std::string label;
        SubjectMap map;
    };
    const Case cases[] = {{"a book of 512 pages", book(512)},
                          {"20 keys on 512 pages", everyKeyEverywhere(512)},
                          {"21 keys to no page on 512 pages", everyKeyNowhere(512)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string dot = mapDot(c.map);
        const std::size_t drawn = edgeLines(dot).size();
        std::size_t written = 0;
        const std::regex also("also: ([^\"]*)\"");
        for (auto it = std::sregex_iterator(dot.begin(), dot.end(), also); it != std::sregex_iterator(); ++it) {
            const std::string list = (*it)[1].str();
            written += 1 + static_cast<std::size_t>(std::count(list.begin(), list.end(), ','));
        }
        EXPECT_GT(written, 0u);
        EXPECT_EQ(drawn + written, c.map.edges.size());
        EXPECT_NE(dot.find("in a box, \\\"also\\\": keys whose edges would crowd the picture"), std::string::npos);
    }
    // The book's chain ranks it: every 'n' edge is drawn and ranks, nothing else does.
    const std::string bookDot = mapDot(book(512));
    std::size_t ranking = 0;
    for (const std::string& line : edgeLines(bookDot)) {
        const bool ranks = line.find("constraint=false") == std::string::npos;
        ranking += ranks;
        EXPECT_EQ(ranks, line.find("[label=\"n\"") != std::string::npos) << line;
    }
    EXPECT_EQ(ranking, 511u);
    EXPECT_NE(bookDot.find(R"("page 300" [label="300\nChapter 300\nalso: F2 to 1"])"), std::string::npos);

    // A page that does not exist is drawn while an edge leads to it, and is named in the box else.
    const std::string lostDot = mapDot(everyKeyNowhere(512));
    for (const std::string& line : edgeLines(lostDot)) {
        const std::string to = line.substr(line.find(" -> ") + 4, line.find(" [") - line.find(" -> ") - 4);
        EXPECT_NE(lostDot.find("\n  " + to + " [label="), std::string::npos) << line;
    }
    EXPECT_NE(lostDot.find("Enter to 20512 (no such page)"), std::string::npos);
}

// Graphviz itself on the worst shapes: each is drawn within the time limit.
TEST(PageMap, DotDrawsTheCostliestMaps) {
    ASSERT_EQ(std::system("command -v dot >/dev/null"), 0) << "Graphviz's dot is needed: apt-get install graphviz";
    for (const SubjectMap& map : {book(512), everyKeyEverywhere(512), everyKeyNowhere(512)}) {
        SCOPED_TRACE(map.title);
        std::string svg;
        EXPECT_EQ(drawMap(map, {}, svg).error, "");
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    }
}

// `dot` replaced by a script of our own, first in PATH, for as long as it lives.
struct StandInDot {
    TempFolder folder;
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    explicit StandInDot(const std::string& script) {
        test::writeFile(folder.file("dot"), "#!/bin/sh\n" + script + "\n");
        ::chmod(folder.file("dot").c_str(), 0755);
        ::setenv("PATH", (folder.path + ":" + oldPath).c_str(), 1);
    }
    ~StandInDot() { ::setenv("PATH", oldPath.c_str(), 1); }
};

TEST(PageMap, DotThatHangsFailsOrCrashesIsNamed) {
    const SubjectMap map = book(1);
    struct Case {
        std::string script;
        std::string error;  // a part of it
    };
    const Case cases[] = {
        {"exec sleep 60", "dot did not lay out 1 page within 0.4 s and was stopped"},
        {"echo 'Error: <stdin>: syntax error in line 1' >&2; exit 1",
         "dot could not draw the map: Error: <stdin>: syntax error in line 1"},
        {"kill -SEGV $$", "dot ended with signal 11 (Segmentation fault)"},
        {"exit 0", "dot could not draw the map"},
        {"exit 127", "Graphviz's dot is not installed; get it with: apt-get install graphviz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        StandInDot dot(c.script);
        std::string svg;
        std::string error = drawMap(map, {.limit = std::chrono::milliseconds(400)}, svg).error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(svg, "");
    }
}

TEST(PageMap, ASlowLayoutSaysWhatItIsDoingWhenAsked) {
    StandInDot dot("sleep 0.5; echo '<svg/>'");
    for (bool sayProgress : {true, false}) {
        SCOPED_TRACE(sayProgress);
        std::ostringstream said;
        std::streambuf* stderrBuffer = std::cerr.rdbuf(said.rdbuf());
        std::string svg;
        std::string error =
            drawMap(book(3), {.noticeAfter = std::chrono::milliseconds(100), .sayProgress = sayProgress}, svg).error;
        std::cerr.rdbuf(stderrBuffer);
        EXPECT_EQ(error, "");
        EXPECT_EQ(svg, "<svg/>\n");
        EXPECT_EQ(said.str(), sayProgress ? "sjt: dot is laying out 3 pages ...\n" : "");
    }
}

// The map goes in whole and the picture comes out whole, however much dot also writes on stderr.
TEST(PageMap, DotGetsTheWholeMapAndGivesTheWholePicture) {
    StandInDot dot("head -c 3000000 /dev/zero >&2; cat");
    const SubjectMap map = book(512);
    std::string svg;
    EXPECT_EQ(drawMap(map, {}, svg).error, "");
    EXPECT_EQ(svg, mapDot(map));
    EXPECT_GT(svg.size(), 65536u);  // more than a pipe holds
}

}  // namespace
}  // namespace quorin
