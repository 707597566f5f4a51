// Subjects whose pages share one long chain of records, each page entering it at a record of its own:
// the files on which what one page's walk learnt is taken up by the next. Each chain holds more
// states (record and row counter) than a block of the walks' book, so pages take blocks whole, enter
// them part way and stop inside them.
#pragma once

#include <string>
#include <vector>

namespace quorin::test {

struct SharedChainSubject {
    std::string name;
    std::string bytes;
};

std::vector<SharedChainSubject> sharedChainSubjects();

}  // namespace quorin::test
