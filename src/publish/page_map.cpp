#include "publish/page_map.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>

#include <sys/wait.h>

#include <cstring>
#include <iostream>

#include "console/cp437.h"
#include "publish/child_process.h"
#include "publish/page_text.h"
#include "publish/screen_words.h"

namespace quorin {

namespace {

const std::string kOpeningId = "opening";
const std::string kNoDestinationId = "no destination";

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
    return text;
}

// Cuts UTF-8 text to `glyphs` characters, marking the cut with an ellipsis.
std::string cutTo(const std::string& text, std::size_t glyphs) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t codepoint = 0;
        std::size_t length = decodeUtf8Character(std::string_view(text).substr(i), codepoint);
        if (length == 0) length = 1;
        if (++count > glyphs) return text.substr(0, i) + "\u2026";
        i += length;
    }
    return text;
}

std::string glyphsOf(const std::string& cp437) {
    std::string utf8;
    for (char byte : cp437) utf8 += cp437Glyph(static_cast<std::uint8_t>(byte));
    return utf8;
}

std::string pageId(std::int16_t number) { return "page " + std::to_string(number); }

struct MapBuilder {
    const PublishedSubject& subject;
    SubjectMap map;
    std::set<std::string> missing;
    bool noDestination = false;

    // The node a lookup of `number` shows.
    std::string target(std::int16_t number) {
        long index = pageIndex(subject, number);
        if (index < 0) {
            std::string id = "missing " + std::to_string(number);
            if (missing.insert(id).second) map.nodes.push_back({id, MapNodeKind::Missing, number, "", false, false, ""});
            return id;
        }
        return isOpeningAgain(subject, static_cast<std::size_t>(index)) ? kOpeningId : pageId(number);
    }

    void edge(const std::string& from, std::int16_t to, MapEdgeKind kind, std::string key = "") {
        std::string id;
        if (to > 0) {
            id = target(to);
        } else {
            id = kNoDestinationId;
            noDestination = true;
        }
        map.edges.push_back({from, id, kind, std::move(key)});
    }

    void addPage(std::size_t index) {
        PageScreen page = pageScreen(subject, index);
        const std::string id = page.page.opening ? kOpeningId : pageId(page.page.number);
        map.nodes.push_back({id, MapNodeKind::Page, page.page.number,
                             pageHeading(page.screen), page.page.opening,
                             false, page.stopped ? page.stopNotice : ""});
        std::set<std::uint8_t> keys;
        for (const ChoiceEntry& choice : page.menu.choices) {
            if (choice.key < 32 || choice.key > 126) continue;  // unused, or a key no one can type
            if (!keys.insert(choice.key).second) continue;      // the first entry with a key decides
            edge(id, choice.targetPage, MapEdgeKind::Choice,
                 choice.key == ' ' ? "Space" : std::string(1, static_cast<char>(choice.key)));
        }
        if (page.menu.defaultPage > 0) edge(id, page.menu.defaultPage, MapEdgeKind::Default);
        if (page.menu.previousMenuPage > 0) edge(id, page.menu.previousMenuPage, MapEdgeKind::PreviousMenu);
    }
};

// Breadth first from `roots` (then, when `everyNode`, from each node not yet reached, in map order)
// along the edges in map order: each node's depth below its root, -1 when not reached, and which
// edges first reached a node (the tree that ranks the picture).
struct Walk {
    std::map<std::string, int> depth;
    std::vector<bool> treeEdge;
};

Walk walkFrom(const SubjectMap& map, const std::vector<std::string>& roots, bool everyNode) {
    std::map<std::string, std::vector<std::size_t>> edgesFrom;
    for (std::size_t e = 0; e < map.edges.size(); ++e) edgesFrom[map.edges[e].from].push_back(e);
    Walk walk;
    walk.treeEdge.assign(map.edges.size(), false);
    for (const MapNode& node : map.nodes) walk.depth[node.id] = -1;
    std::vector<std::string> starts = roots;
    if (everyNode)
        for (const MapNode& node : map.nodes) starts.push_back(node.id);
    for (const std::string& root : starts) {
        if (walk.depth[root] >= 0) continue;
        walk.depth[root] = 0;
        std::deque<std::string> queue{root};
        while (!queue.empty()) {
            const std::string id = queue.front();
            queue.pop_front();
            for (std::size_t e : edgesFrom[id]) {
                int& next = walk.depth[map.edges[e].to];
                if (next >= 0) continue;
                next = walk.depth[id] + 1;
                walk.treeEdge[e] = true;
                queue.push_back(map.edges[e].to);
            }
        }
    }
    return walk;
}

// Reached: from the opening through every key, and page 1 (F3 leads there, and F2 where no previous
// menu is named).
void markUnreached(SubjectMap& map, const PublishedSubject& subject) {
    std::vector<std::string> roots{kOpeningId};
    if (long one = pageIndex(subject, 1); one >= 0)
        roots.push_back(isOpeningAgain(subject, static_cast<std::size_t>(one)) ? kOpeningId : pageId(1));
    const Walk walk = walkFrom(map, roots, false);
    for (MapNode& node : map.nodes)
        if (node.kind == MapNodeKind::Page && walk.depth.at(node.id) < 0) node.unreached = true;
}

// How the picture is laid out. Only the tree of first arrivals ranks the pages (a page one rank below
// the first page that leads to it), so a menu's pages sit below it whatever else leads to them; every
// other edge, the F2 edges back to a menu among them, is drawn without ranking. Graphviz's placing
// costs about the square of its boxes, edges and bends (an edge across k ranks bends k - 1 times):
// past kMostPieces the other edges, and those to pages that do not exist, are written into their
// page's box instead ("also: F2 to 1"), the longest first and F2 before Enter before a choice, so that
// any subject the format allows is laid out in seconds. A page that does not exist is drawn while an
// edge to it is; the edges that rank the pages that exist are always drawn.
constexpr long kMostPieces = 3000;

struct EdgePlan {
    bool ranks = false;
    bool asText = false;
};

struct MapPlan {
    std::vector<EdgePlan> edges;
    std::set<std::string> leftOut;  // nodes not drawn: pages that do not exist, all edges to them text
};

int keepOrder(MapEdgeKind kind) {
    switch (kind) {
        case MapEdgeKind::PreviousMenu: return 0;
        case MapEdgeKind::Default: return 1;
        case MapEdgeKind::Choice: return 2;
    }
    return 2;
}

MapPlan planMap(const SubjectMap& map) {
    const Walk walk = walkFrom(map, {kOpeningId}, true);
    std::set<std::string> notPages;
    for (const MapNode& node : map.nodes)
        if (node.kind != MapNodeKind::Page) notPages.insert(node.id);
    MapPlan plan;
    plan.edges.resize(map.edges.size());
    struct Candidate {
        long pieces;  // the edge and its bends
        int keep;
        std::size_t edge;
    };
    std::vector<Candidate> candidates;
    std::map<std::string, int> drawnInto;  // edges still drawn into each node that is not a page
    long total = static_cast<long>(map.nodes.size());
    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        const MapEdge& edge = map.edges[e];
        const long span = std::abs(walk.depth.at(edge.to) - walk.depth.at(edge.from));
        const long pieces = 1 + std::max(0L, span - 1);
        total += pieces;
        plan.edges[e].ranks = walk.treeEdge[e];
        const bool toNoPage = notPages.count(edge.to) > 0;
        if (toNoPage) ++drawnInto[edge.to];
        if (!plan.edges[e].ranks || toNoPage) candidates.push_back({pieces, keepOrder(edge.kind), e});
    }
    if (total <= kMostPieces) return plan;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.pieces != b.pieces ? a.pieces > b.pieces : a.keep < b.keep;
    });
    for (const Candidate& candidate : candidates) {
        if (total <= kMostPieces) break;
        plan.edges[candidate.edge].asText = true;
        total -= candidate.pieces;
        const std::string& to = map.edges[candidate.edge].to;
        if (notPages.count(to) && --drawnInto[to] == 0) {
            plan.leftOut.insert(to);
            --total;
        }
    }
    return plan;
}

std::string edgeAttributes(const MapEdge& edge, const EdgePlan& plan) {
    const std::string ranking = plan.ranks ? "" : ", constraint=false";
    switch (edge.kind) {
        case MapEdgeKind::Choice: return "label=" + dotQuoted(edge.key) + ranking;
        case MapEdgeKind::Default: return "label=\"Enter\", style=dashed" + ranking;
        case MapEdgeKind::PreviousMenu:
            return "label=\"F2\", style=dotted, color=\"#606060\", fontcolor=\"#606060\"" + ranking;
    }
    return "";
}

std::string keyName(const MapEdge& edge) {
    switch (edge.kind) {
        case MapEdgeKind::Choice: return edge.key;
        case MapEdgeKind::Default: return "Enter";
        case MapEdgeKind::PreviousMenu: return "F2";
    }
    return "";
}

std::string targetName(const MapNode& node) {
    switch (node.kind) {
        case MapNodeKind::Page: return std::to_string(node.number);
        case MapNodeKind::Missing: return std::to_string(node.number) + " (no such page)";
        case MapNodeKind::NoDestination: return "no page given";
    }
    return "";
}

// `alsoLeads`: the keys whose edges the plan writes into the box, "F2 to 1, b to 17".
std::string nodeAttributes(const MapNode& node, const std::string& alsoLeads) {
    switch (node.kind) {
        case MapNodeKind::Missing:
            return "label=" + dotQuoted(std::to_string(node.number) + "\nno such page") +
                   ", shape=octagon, color=\"#c00000\", fontcolor=\"#c00000\"";
        case MapNodeKind::NoDestination:
            return "label=\"no page given\", shape=octagon, color=\"#c00000\", fontcolor=\"#c00000\"";
        case MapNodeKind::Page: break;
    }
    std::string label = std::to_string(node.number) + (node.opening ? " (opening)" : "");
    if (!node.heading.empty()) label += "\n" + node.heading;
    if (node.unreached) label += "\nnothing leads here";
    if (!node.stopNotice.empty()) label += "\nstops: " + node.stopNotice;
    if (!alsoLeads.empty()) label += "\nalso: " + alsoLeads;
    std::string attributes = "label=" + dotQuoted(label);
    if (node.opening) attributes += ", peripheries=2";
    if (node.unreached) attributes += ", style=\"dashed,filled\", fillcolor=\"#fff2b3\"";
    if (!node.stopNotice.empty()) attributes += ", color=\"#c00000\", fontcolor=\"#c00000\", penwidth=2";
    return attributes;
}

}  // namespace

std::string dotQuoted(const std::string& utf8) {
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

SubjectMap buildMap(const PublishedSubject& subject) {
    MapBuilder builder{subject, {}, {}, false};
    builder.map.subjectName = subject.subjectName;
    builder.map.title = trimmed(glyphsOf(subject.title));
    for (std::size_t index : exportedPages(subject)) builder.addPage(index);
    markUnreached(builder.map, subject);
    if (builder.noDestination)
        builder.map.nodes.push_back({kNoDestinationId, MapNodeKind::NoDestination, 0, "", false, false, ""});
    return builder.map;
}

std::string mapDot(const SubjectMap& map) {
    const MapPlan plan = planMap(map);
    const std::vector<EdgePlan>& plans = plan.edges;
    std::map<std::string, const MapNode*> nodes;
    for (const MapNode& node : map.nodes) nodes[node.id] = &node;
    std::map<std::string, std::string> alsoLeads;
    std::map<std::string, std::size_t> alsoCount;
    constexpr std::size_t kAlsoPerLine = 6;
    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        if (!plans[e].asText) continue;
        std::string& also = alsoLeads[map.edges[e].from];
        const std::size_t count = alsoCount[map.edges[e].from]++;
        if (count > 0) also += count % kAlsoPerLine == 0 ? ",\n" : ", ";
        also += keyName(map.edges[e]) + " to " + targetName(*nodes.at(map.edges[e].to));
    }
    std::string legend = "\nsolid: a choice (its key)   dashed: Enter alone   dotted: F2 (previous menu)";
    if (!alsoLeads.empty()) legend += "\nin a box, \"also\": keys whose edges would crowd the picture";
    std::string dot = "digraph subject {\n";
    dot += "  graph [label=" + dotQuoted(glyphsOf(map.subjectName) + ": " + map.title + legend) +
           ", labelloc=t, fontname=\"monospace\"];\n";
    dot += "  node [shape=box, fontname=\"monospace\"];\n";
    dot += "  edge [fontname=\"monospace\"];\n";
    for (const MapNode& node : map.nodes)
        if (!plan.leftOut.count(node.id))
            dot += "  " + dotQuoted(node.id) + " [" + nodeAttributes(node, alsoLeads[node.id]) + "];\n";
    for (std::size_t e = 0; e < map.edges.size(); ++e) {
        if (plans[e].asText) continue;
        const MapEdge& edge = map.edges[e];
        dot += "  " + dotQuoted(edge.from) + " -> " + dotQuoted(edge.to) + " [" + edgeAttributes(edge, plans[e]) + "];\n";
    }
    return dot + "}\n";
}

namespace {

// "10 s", "0.25 s"
std::string secondsText(std::chrono::milliseconds time) {
    std::string text = std::to_string(time.count() / 1000);
    if (long rest = static_cast<long>(time.count() % 1000); rest != 0) {
        std::string fraction = std::to_string(1000 + rest).substr(1);
        text += "." + fraction.erase(fraction.find_last_not_of('0') + 1);
    }
    return text + " s";
}

}  // namespace

Status drawMap(const SubjectMap& map, const MapDrawing& how, std::string& svg) {
    const std::string notInstalled = "Graphviz's dot is not installed; get it with: apt-get install graphviz";
    long pages = 0;
    for (const MapNode& node : map.nodes) pages += node.kind == MapNodeKind::Page;
    const std::string pagesText = std::to_string(pages) + (pages == 1 ? " page" : " pages");
    Child dot;
    const Status started = startChild("dot", {"-Tsvg"}, mapDot(map), dot);
    if (started.systemError == ENOENT) return failed(notInstalled);
    if (!started.ok) return {false, "cannot run dot: " + started.error, started.systemError};
    const auto start = std::chrono::steady_clock::now();
    if (!waitForChild(dot, start + std::min(how.noticeAfter, how.limit))) {
        if (how.sayProgress) std::cerr << "sjt: dot is laying out " << pagesText << " ..." << std::endl;
        if (!waitForChild(dot, start + how.limit)) {
            stopChild(dot);
            return failed("dot did not lay out " + pagesText + " within " + secondsText(how.limit) +
                          " and was stopped (-o FILE.gv writes the map for other Graphviz tools)");
        }
    }
    if (dot.tooMuch) return failed("dot's picture came to more than 64 MB");
    if (WIFSIGNALED(dot.status))
        return failed("dot ended with signal " + std::to_string(WTERMSIG(dot.status)) + " (" + strsignal(WTERMSIG(dot.status)) + ")");
    if (WIFEXITED(dot.status) && WEXITSTATUS(dot.status) == 127) return failed(notInstalled);
    if (!WIFEXITED(dot.status) || WEXITSTATUS(dot.status) != 0 || dot.out.empty()) {
        std::string said = dot.err.substr(0, dot.err.find('\n'));
        return failed("dot could not draw the map" + (said.empty() ? std::string() : ": " + cutTo(said, 200)));
    }
    svg = std::move(dot.out);
    return {};
}

}  // namespace quorin
