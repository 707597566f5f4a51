/*
 * Picks which of a subject's pages to give and turns a drawn page into text, its heading above its
 * rows.
 */
#include "publish/page_text.h"

namespace quorin {

std::vector<std::size_t> exportedPages(const PublishedSubject& subject) {
    std::vector<std::size_t> pages;
    // Keeps the position in subject.pages, not the page number, so it also indexes screens held in
    // that order.
    for (std::size_t i = 0; i < subject.pages.size(); ++i)
        if (!isOpeningAgain(subject, i)) pages.push_back(i);
    return pages;
}

std::string pageHeading(const PageScreen& page) {
    std::string heading = "--- page " + std::to_string(page.page.number);
    if (page.page.opening) heading += " (opening)";
    // A stopped opening carries both notes, "(opening)" first.
    if (page.stopped) heading += " (the viewer stops here: " + page.stopNotice + ")";
    return heading + " ---\n";
}

std::string pageText(const PageScreen& page) { return pageHeading(page) + screenText(page.screen); }

}  // namespace quorin
