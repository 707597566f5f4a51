#include "publish/html_site_data.h"

#include <map>
#include <optional>

#include "console/keys.h"
#include "publish/html_screen.h"
#include "publish/web_text.h"
#include "viewer/navigator.h"

namespace quorin {

namespace {

using Keys = std::vector<std::string>;

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Keys typedKeys(const std::string& text) {
    Keys keys;
    for (char c : text) keys.push_back(std::string(1, c));
    return keys;
}

// The cells that differ between two screens, as runs [row, column, glyphs, attributes]: how the
// script turns a page's first screen into another one the viewer draws on the same page.
std::string changedRuns(const Screen& from, const Screen& to) {
    std::string out = "[";
    for (int row = 1; row <= kRows; ++row) {
        int column = 1;
        while (column <= kColumns) {
            if (cellAt(from, row, column) == cellAt(to, row, column)) {
                ++column;
                continue;
            }
            int end = column;
            while (end <= kColumns && !(cellAt(from, row, end) == cellAt(to, row, end))) ++end;
            if (out.size() > 1) out += ',';
            out += "[" + std::to_string(row) + "," + std::to_string(column) + "," +
                   jsonString(cellGlyphs(to, row, column, end - column)) + "," +
                   jsonString(cellAttributes(to, row, column, end - column)) + "]";
            column = end;
        }
    }
    return out + "]";
}

std::string position(int row, int column) { return "[" + std::to_string(row) + "," + std::to_string(column) + "]"; }

// A page number the directory lacks whose F4 notice text (" 7", "-12", " 1000") has `length`
// characters; none when every such number is a page.
std::optional<std::int16_t> missingNumberOfLength(const SiteDirectory& directory, int length) {
    static const int kLow[] = {0, 0, 1, 10, 100, 1000};
    static const int kHigh[] = {0, 0, 9, 99, 999, 9999};
    for (int n = kLow[length]; n <= kHigh[length]; ++n) {
        if (!directory.has(static_cast<std::int16_t>(n))) return static_cast<std::int16_t>(n);
        if (length < 5 && !directory.has(static_cast<std::int16_t>(-n))) return static_cast<std::int16_t>(-n);
    }
    return std::nullopt;
}

Keys keysForPage(std::int16_t number) { return Keys{functionKey(4)} + typedKeys(std::to_string(number)) + Keys{kEnter}; }

// Where `text` (code page 437 bytes) stands on the screen, or nothing.
std::optional<std::pair<int, int>> findOnScreen(const Screen& screen, const std::string& text) {
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column + static_cast<int>(text.size()) - 1 <= kColumns; ++column) {
            bool match = true;
            for (std::size_t i = 0; i < text.size() && match; ++i)
                match = cellAt(screen, row, column + static_cast<int>(i)).code == static_cast<std::uint8_t>(text[i]);
            if (match) return std::make_pair(row, column);
        }
    return std::nullopt;
}

// The screens of one set. The viewer draws them on the two bottom rows and in the answer field only,
// so pages alike there share them; a page whose changes reach further keeps its own.
struct ScreenSet {
    std::string ask;  // where the page-number field starts
    std::string states;
    std::string pageNotices;
    std::string invalid;
    std::optional<std::string> destination;
    bool keep = false;  // a response notice leaves the typed character in the field
    bool shared = true;
    int users = 0;
    // The states in which the answer field waits (where F2 and F3 act): their names, the keys that
    // lead to them and their changes, which tell states drawn alike.
    struct Waiting {
        std::string name;
        std::vector<std::string> keys;
        std::string runs;
    };
    std::vector<Waiting> waiting;

    std::string json() const {
        std::string out = "{\"start\":\"A\",\"after\":\"G\",\"ask\":" + ask + ",\"keep\":" + (keep ? "true" : "false") +
                          ",\"states\":" + states + ",\"notices\":{\"invalid\":" + invalid;
        if (destination) out += ",\"dest\":" + *destination;
        return out + ",\"page\":" + pageNotices + "}}";
    }
};

constexpr int kFirstBottomRow = kRows - 1;

bool onlyBottomAndField(const Screen& first, const Screen& other) {
    for (int row = 1; row < kFirstBottomRow; ++row)
        for (int column = 1; column <= kColumns; ++column)
            if (!(cellAt(first, row, column) == cellAt(other, row, column)) &&
                !(row == first.cursorRow && column == first.cursorColumn))
                return false;
    return true;
}

std::string bottomKey(const Screen& first) {
    std::string key = std::to_string(first.cursorRow) + "," + std::to_string(first.cursorColumn) + ":";
    const Cell& field = cellAt(first, first.cursorRow, first.cursorColumn);
    key += static_cast<char>(field.code);
    key += static_cast<char>(field.attribute);
    for (int row = kFirstBottomRow; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) {
            key += static_cast<char>(cellAt(first, row, column).code);
            key += static_cast<char>(cellAt(first, row, column).attribute);
        }
    return key;
}

// The keys that bring up the notice of a destination the page does not hold, if any do.
std::optional<Keys> keysToDestinationNotice(const PageMenu& menu, const SiteDirectory& directory) {
    for (const ChoiceEntry& choice : usableChoices(menu))
        if (choice.targetPage <= 0 || !directory.has(choice.targetPage))
            return Keys{std::string(1, static_cast<char>(choice.key)), kEnter};
    if (menu.defaultPage > 0 && !directory.has(menu.defaultPage)) return Keys{kEnter};
    return std::nullopt;
}

// One state of the bottom rows: the keys that lead to it from the page as first drawn, and where the
// page-number prompt (from a state without it) or clearing the prompt (from one with it) goes.
struct BottomState {
    const char* name;
    Keys keys;
    const char* ask;
    const char* cleared;
};

struct SetMaker {
    const PublishedSubject& subject;
    const SiteDirectory& directory;
    std::vector<ScreenSet> sets;
    std::map<std::string, std::size_t> byBottom;

    // The index in `sets` of the page's set, made or shared.
    std::size_t setFor(std::size_t index, const PageScreen& page) {
        const Screen& first = page.screen;
        const int fieldRow = first.cursorRow;
        const int fieldColumn = first.cursorColumn;
        const Cell blankField{32, cellAt(first, fieldRow, fieldColumn).attribute};
        const std::optional<Keys> toDestination = keysToDestinationNotice(page.menu, directory);
        auto after = [&](const Keys& keys) { return screenAfterKeys(subject, index, keys).screen; };
        bool shared = true;
        auto changes = [&](const Screen& other) {
            shared = shared && onlyBottomAndField(first, other);
            return changedRuns(first, other);
        };
        auto destinationRuns = [&](bool keep) {
            Screen destination = after(*toDestination);
            if (keep) cellAt(destination, fieldRow, fieldColumn) = blankField;
            return changes(destination);
        };

        const std::string key = bottomKey(first);
        if (auto found = byBottom.find(key); found != byBottom.end() && sets[found->second].shared) {
            ScreenSet& known = sets[found->second];
            if (toDestination && !known.destination) {
                known.destination = destinationRuns(known.keep);
                known.shared = shared;
            }
            ++known.users;
            return found->second;
        }

        ScreenSet made;
        // The F4 notice for each length of number text, and where its number stands.
        made.pageNotices = "{";
        Keys missingKeys;
        for (int length = 2; length <= 5; ++length) {
            const std::optional<std::int16_t> missing = missingNumberOfLength(directory, length);
            if (!missing) continue;
            const Keys keys = keysForPage(*missing);
            if (missingKeys.empty()) missingKeys = keys;
            const Screen shown = after(keys);
            const std::string notice = pageNotFoundNotice(*missing);
            const auto at = findOnScreen(shown, notice);
            if (!at) continue;
            const int numberOffset = static_cast<int>(notice.find('#')) + 1;  // the number text follows "PAGE #"
            if (made.pageNotices.size() > 1) made.pageNotices += ',';
            made.pageNotices += "\"" + std::to_string(length) + "\":{\"at\":" +
                                position(at->first, at->second + numberOffset) + ",\"runs\":" + changes(shown) + "}";
        }
        made.pageNotices += "}";

        const Keys f4{functionKey(4)};
        const Keys enter{kEnter};
        const Keys again = missingKeys + Keys{kEsc};
        const BottomState states[] = {
            {"A", {}, "FA", nullptr},
            {"FA", f4, nullptr, "A0"},
            {"A0", f4 + enter, "FA0", nullptr},
            {"FA0", f4 + enter + f4, nullptr, "A0"},
            {"G", again, "FG", nullptr},
            {"FG", again + f4, nullptr, "G0"},
            {"G0", again + f4 + enter, "FG0", nullptr},
            {"FG0", again + f4 + enter + f4, nullptr, "G0"},
        };
        made.states = "{";
        for (const BottomState& state : states) {
            const Screen shown = state.keys.empty() ? first : after(state.keys);  // no keys: the page as drawn
            if (state.keys == f4) made.ask = position(shown.cursorRow, shown.cursorColumn);
            const std::string runs = changes(shown);
            made.states += std::string(made.states.size() > 1 ? "," : "") + "\"" + state.name + "\":{\"runs\":" + runs;
            if (state.ask) made.states += ",\"ask\":\"" + std::string(state.ask) + "\"";
            if (state.cleared) made.states += ",\"cleared\":\"" + std::string(state.cleared) + "\"";
            made.states += "}";
            if (state.ask) made.waiting.push_back({state.name, state.keys, runs});
        }
        made.states += "}";

        // A probe key the page does not offer shows whether the notice leaves the typed character in
        // the field; the script then puts back what the reader typed.
        char probe = '~';
        for (int c = 126; c >= 32; --c) {
            bool offered = false;
            for (const ChoiceEntry& choice : page.menu.choices) offered = offered || choice.key == c;
            if (!offered) {
                probe = static_cast<char>(c);
                break;
            }
        }
        Screen invalid = after(Keys{std::string(1, probe), kEnter});
        Cell& typedCell = cellAt(invalid, fieldRow, fieldColumn);
        made.keep = typedCell.code == static_cast<std::uint8_t>(probe);
        if (made.keep) typedCell = blankField;
        made.invalid = changes(invalid);
        if (toDestination) made.destination = destinationRuns(made.keep);
        made.shared = shared;
        made.users = 1;
        sets.push_back(std::move(made));
        byBottom[key] = sets.size() - 1;
        return sets.size() - 1;
    }
};

// The page's own data; `set` is the JSON of its set or the set's index in the shared file. The menu
// itself the script reads from the page's list of choices, the answer field from where the grid's
// cursor stands.
//
// Without page 1 the viewer halts at F3, and at F2 when the previous menu is missing too. The halt's
// notice scrolls the screen as it stands, so each waiting state has its own: drawn once for the
// states drawn alike, which name the first of them.
std::string pageJson(const PublishedSubject& subject, std::size_t index, const PageScreen& page,
                     const SiteDirectory& directory, const ScreenSet* set, const std::string& setJson) {
    std::string json = "{\"page\":" + std::to_string(page.page.number) + (page.page.opening ? ",\"opening\":true" : "");
    if (!set) return json + ",\"stopped\":true}";
    json += ",\"set\":" + setJson;
    if (directory.has(1)) return json + "}";
    const bool haltsAtF2 = page.menu.previousMenuPage <= 0 || !directory.has(page.menu.previousMenuPage);
    auto halted = [&](const std::vector<std::string>& keys, int key) {
        return changedRuns(page.screen, screenAfterKeys(subject, index, keys + Keys{functionKey(key)}).screen);
    };
    json += ",\"halt\":{";
    std::map<std::string, std::string> drawnAlike;  // runs -> the first state drawn so
    for (const ScreenSet::Waiting& state : set->waiting) {
        json += std::string(json.back() == '{' ? "" : ",") + "\"" + state.name + "\":";
        const auto [alike, first] = drawnAlike.emplace(state.runs, state.name);
        if (!first) {
            json += "\"" + alike->second + "\"";
            continue;
        }
        json += "{\"3\":" + halted(state.keys, 3);
        if (haltsAtF2) json += ",\"2\":" + halted(state.keys, 2);
        json += "}";
    }
    return json + "}}";
}

bool answersKeys(const PageScreen& page) { return !page.stopped && page.screen.cursorVisible; }

}  // namespace

std::vector<ChoiceEntry> usableChoices(const PageMenu& menu) {
    std::vector<ChoiceEntry> usable;
    std::set<std::uint8_t> seen;
    for (const ChoiceEntry& choice : menu.choices)
        if (choice.key >= 32 && choice.key <= 126 && seen.insert(choice.key).second) usable.push_back(choice);
    return usable;
}

SiteScriptData siteScriptData(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                              const SiteDirectory& directory) {
    SetMaker maker{subject, directory, {}, {}};
    std::vector<std::size_t> setOf(screens.size(), 0);
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (answersKeys(screens[i])) setOf[i] = maker.setFor(i, screens[i]);

    SiteScriptData data;
    std::map<std::size_t, std::size_t> sharedIndex;  // set -> its place in the shared file
    std::string sharedSets;
    for (std::size_t s = 0; s < maker.sets.size(); ++s) {
        if (maker.sets[s].users < 2) continue;
        sharedSets += (sharedSets.empty() ? "" : ",") + maker.sets[s].json();
        const std::size_t place = sharedIndex.size();
        sharedIndex[s] = place;
    }
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenSet* set = answersKeys(screens[i]) ? &maker.sets[setOf[i]] : nullptr;
        std::string setJson;
        if (set) {
            const auto shared = sharedIndex.find(setOf[i]);
            setJson = shared != sharedIndex.end() ? std::to_string(shared->second) : set->json();
        }
        data.pages.push_back(pageJson(subject, i, screens[i], directory, set, setJson));
    }
    data.shared = "{\"dir\":[";
    bool comma = false;
    for (std::int16_t number : directory.numbers) {
        data.shared += (comma ? "," : "") + std::to_string(number);
        comma = true;
    }
    data.shared += std::string("],\"one\":") + (directory.oneIsOpening ? "\"index.html\"" : "\"page1.html\"") +
                   ",\"sets\":[" + sharedSets + "]}";
    return data;
}

}  // namespace quorin
