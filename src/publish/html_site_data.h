// What the site's script needs to answer keys as the viewer does, made by the viewer itself: as
// changes to each page's first screen, every screen the viewer shows while it stays on the page (the
// page-number prompt, the notices, the bottom rows after them, a halt). The menu itself the script
// reads from the page's list of choices, and the answer field from where the grid's cursor stands.
//
// Those screens are a small state machine the script walks without knowing it: each state has the
// changes to draw and the state that the page-number prompt leads to (`ask`) or that clearing it
// leads to (`cleared`); a set also names where every page starts (`start`) and where Esc after a
// notice leads (`after`). The names of the states are made here and nowhere else.
//
// Pages that the viewer draws alike on the bottom rows share one set; sets that two or more pages use
// go into the site's shared data file, the others into their page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "publish/page_screens.h"

namespace quorin {

struct SiteDirectory {
    std::set<std::int16_t> numbers;
    bool oneIsOpening = false;  // page 1 is record 10's page: index.html shows it, it has no file of its own
    bool has(std::int16_t number) const { return numbers.count(number) != 0; }
};

struct SiteScriptData {
    std::vector<std::string> pages;      // per page of the subject: its data, a JSON object
    std::string shared;                  // the shared data file's JSON object (the directory, shared sets)
};

SiteScriptData siteScriptData(const PublishedSubject& subject, const std::vector<PageScreen>& screens,
                              const SiteDirectory& directory);

// The first entry of each key the answer field can type (32 to 126), in the page's order.
std::vector<ChoiceEntry> usableChoices(const PageMenu& menu);

}  // namespace quorin
