#include "subject/page_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/console.h"
#include "publish/publish_fixtures.h"
#include "subject/page_directory.h"
#include "support/shared_chains.h"

namespace quorin {
namespace {

bool acts(const WalkedRow& row) {
    return std::any_of(row.text.begin(), row.text.end(), [](char c) { return actsOnScreen(static_cast<std::uint8_t>(c)); });
}

std::string where(const WalkedRow& row) {
    return "record " + std::to_string(row.record) + " slot " + std::to_string(row.slot) + " text row " +
           std::to_string(row.textRow);
}

// A book carries what one page's walk learnt to the next and must change nothing a walk finds: every
// page of each subject summarized with the book of the pages before it, in directory order and in
// the reverse order, against the walk of all its rows.
TEST(ChainBook, SummariesAreThoseOfTheWalkOfEveryRow) {
    std::vector<test::SharedChainSubject> subjects = test::sharedChainSubjects();
    const std::size_t shared = subjects.size();
    for (const test::OddSubject& odd : test::oddSubjects()) subjects.push_back({odd.name, odd.bytes});
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        const test::SharedChainSubject& subject = subjects[s];
        std::vector<int> firstRecords{kFirstPageRecord};
        const PageDirectory directory = directoryOfBytes(subject.bytes);
        for (int cell = 0; cell < kDirectoryCells; ++cell)
            if (directoryCell(directory, cell).pageNumber != 0 && directoryCell(directory, cell).recordNumber > 0)
                firstRecords.push_back(directoryCell(directory, cell).recordNumber);
        for (bool reversed : {false, true}) {
            if (reversed) std::reverse(firstRecords.begin(), firstRecords.end());
            ChainBook book;
            for (int first : firstRecords) {
                SCOPED_TRACE(subject.name + ", page at record " + std::to_string(first) + (reversed ? ", reversed" : ""));
                const PageWalk walk = walkPage(subject.bytes, first);
                const PageWalkSummary summary = summarizePage(book, subject.bytes, first);
                EXPECT_EQ(summary.end, walk.end);
                EXPECT_EQ(summary.linkIntoHeader, walk.linkIntoHeader);
                ASSERT_FALSE(walk.rows.empty());
                EXPECT_EQ(where(summary.lastRow), where(walk.rows.back()));
                const auto acting = std::find_if(walk.rows.begin(), walk.rows.end(), acts);
                EXPECT_EQ(summary.actingRows, std::count_if(walk.rows.begin(), walk.rows.end(), acts));
                if (acting != walk.rows.end()) {
                    EXPECT_EQ(where(summary.firstActingRow), where(*acting));
                }
            }
            // On the shared chains the later pages take what the earlier ones laid down.
            if (s < shared) {
                EXPECT_TRUE(std::any_of(book.blocks.begin(), book.blocks.end(),
                                        [](const ChainBlock& block) { return block.taken != 0; }));
            }
        }
    }
}

}  // namespace
}  // namespace quorin
