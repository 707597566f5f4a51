// The structure of a subject at a glance (`sjt map`): its pages and where their keys lead, as Graphviz
// input. Built from the pages' screens and menus as the viewer holds them (page_screens.h).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "publish/page_screens.h"

#include "files/status.h"

namespace quorin {

enum class MapNodeKind {
    Page,           // a page of the subject (the opening too)
    Missing,        // a page number something leads to that the directory does not hold
    NoDestination,  // where choices without a page (0 or less) lead: the viewer's notice
};

struct MapNode {
    std::string id;  // "opening", "page 7", "missing 99", "no destination"
    MapNodeKind kind = MapNodeKind::Page;
    std::int16_t number = 0;
    std::string heading;     // the page's heading (screen_words.h), as its site's pages and contents name it
    bool opening = false;
    bool unreached = false;  // no choice, default page or previous-menu page leads here from the opening
    std::string stopNotice;  // the fault that ends the viewer on this page, if any
};

enum class MapEdgeKind {
    Choice,        // a key and Enter
    Default,       // Enter alone
    PreviousMenu,  // F2, when the page names a previous-menu page
};

struct MapEdge {
    std::string from;
    std::string to;
    MapEdgeKind kind = MapEdgeKind::Choice;
    std::string key;  // the choice's key as UTF-8 ("Space" for a blank); "" for the others
};

struct SubjectMap {
    std::string subjectName;
    std::string title;  // UTF-8, trimmed
    std::vector<MapNode> nodes;
    std::vector<MapEdge> edges;
};

// Choices are the menu entries the viewer can take: a key that can be typed (32 to 126) and the first
// entry with that key; unused entries (key 0, page 0) and entries the viewer never takes are left out.
// Page 1 always counts as reached (F3 leads there), as does a previous-menu page of 0 or less (F2
// leads to page 1).
SubjectMap buildMap(const PublishedSubject& subject);

// Graphviz DOT text: boxes for pages (number and heading), red octagons for pages that do not exist,
// reached-by-nothing pages dashed and shaded, faulting pages in red; choices as solid edges labelled
// with the key, the default page dashed ("Enter"), the previous menu dotted ("F2"). Only the edges
// that first reach a page rank the pages; where the others would cost Graphviz more than seconds,
// the longest are written into their page's box ("also: F2 to 1"). Every text from the file goes
// out as a quoted, escaped DOT string.
std::string mapDot(const SubjectMap& map);

// The picture of a map (`sjt map -o FILE.svg`), drawn by Graphviz's dot as SVG. dot runs as a child
// that ends with sjt (child_process.h) and is stopped past `limit`. When it takes longer than
// `noticeAfter` and `sayProgress` (stderr is a terminal), one line on stderr says what is going on.
struct MapDrawing {
    std::chrono::milliseconds limit{10000};
    std::chrono::milliseconds noticeAfter{1000};
    bool sayProgress = false;
};

// "" with the picture in `svg`; otherwise why there is none.
[[nodiscard]] Status drawMap(const SubjectMap& map, const MapDrawing& how, std::string& svg);

// A DOT quoted string: backslashes and double quotes escaped, so no text can end the string.
std::string dotQuoted(const std::string& utf8);

}  // namespace quorin
