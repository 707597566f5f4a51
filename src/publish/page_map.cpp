#include "publish/page_map.h"

#include <deque>
#include <map>
#include <set>

#include "console/cp437.h"
#include "publish/page_text.h"

namespace quorin {

namespace {

constexpr std::size_t kLongestRowLabel = 40;  // glyphs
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
    std::map<std::string, std::vector<std::string>> leadsTo;  // node -> nodes its keys lead to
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
        leadsTo[from].push_back(id);
    }

    void addPage(std::size_t index) {
        PageScreen page = pageScreen(subject, index);
        const std::string id = page.page.opening ? kOpeningId : pageId(page.page.number);
        map.nodes.push_back({id, MapNodeKind::Page, page.page.number,
                             cutTo(trimmed(firstTextRow(page.screen)), kLongestRowLabel), page.page.opening,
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

    // From the opening through every key, and to page 1 (F3, and F2 where no previous menu is named).
    void markUnreached() {
        std::set<std::string> reached;
        std::deque<std::string> queue{kOpeningId};
        if (pageIndex(subject, 1) >= 0) queue.push_back(target(1));
        while (!queue.empty()) {
            std::string id = queue.front();
            queue.pop_front();
            if (!reached.insert(id).second) continue;
            for (const std::string& next : leadsTo[id]) queue.push_back(next);
        }
        for (MapNode& node : map.nodes)
            if (node.kind == MapNodeKind::Page && !reached.count(node.id)) node.unreached = true;
    }
};

std::string edgeAttributes(const MapEdge& edge) {
    switch (edge.kind) {
        case MapEdgeKind::Choice: return "label=" + dotQuoted(edge.key);
        case MapEdgeKind::Default: return "label=\"Enter\", style=dashed";
        case MapEdgeKind::PreviousMenu: return "label=\"F2\", style=dotted, color=\"#606060\", fontcolor=\"#606060\"";
    }
    return "";
}

std::string nodeAttributes(const MapNode& node) {
    switch (node.kind) {
        case MapNodeKind::Missing:
            return "label=" + dotQuoted(std::to_string(node.number) + "\nno such page") +
                   ", shape=octagon, color=\"#c00000\", fontcolor=\"#c00000\"";
        case MapNodeKind::NoDestination:
            return "label=\"no page given\", shape=octagon, color=\"#c00000\", fontcolor=\"#c00000\"";
        case MapNodeKind::Page: break;
    }
    std::string label = std::to_string(node.number) + (node.opening ? " (opening)" : "");
    if (!node.firstRow.empty()) label += "\n" + node.firstRow;
    if (node.unreached) label += "\nnothing leads here";
    if (!node.stopNotice.empty()) label += "\nstops: " + node.stopNotice;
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
    MapBuilder builder{subject, {}, {}, {}, false};
    builder.map.subjectName = subject.subjectName;
    builder.map.title = trimmed(glyphsOf(subject.title));
    for (std::size_t index : exportedPages(subject)) builder.addPage(index);
    builder.markUnreached();
    if (builder.noDestination)
        builder.map.nodes.push_back({kNoDestinationId, MapNodeKind::NoDestination, 0, "", false, false, ""});
    return builder.map;
}

std::string mapDot(const SubjectMap& map) {
    std::string dot = "digraph subject {\n";
    dot += "  graph [label=" +
           dotQuoted(glyphsOf(map.subjectName) + ": " + map.title +
                     "\nsolid: a choice (its key)   dashed: Enter alone   dotted: F2 (previous menu)") +
           ", labelloc=t, fontname=\"monospace\"];\n";
    dot += "  node [shape=box, fontname=\"monospace\"];\n";
    dot += "  edge [fontname=\"monospace\"];\n";
    for (const MapNode& node : map.nodes) dot += "  " + dotQuoted(node.id) + " [" + nodeAttributes(node) + "];\n";
    for (const MapEdge& edge : map.edges)
        dot += "  " + dotQuoted(edge.from) + " -> " + dotQuoted(edge.to) + " [" + edgeAttributes(edge) + "];\n";
    return dot + "}\n";
}

}  // namespace quorin
