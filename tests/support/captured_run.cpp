#include "support/captured_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin::test {

CapturedRun runCapturing(const std::vector<std::string>& words, const RunOptions& options) {
    TempFolder capture;
    std::string command = options.environment;
    for (const std::string& word : words) command += " " + shellQuote(word);
    command += " <" + shellQuote(options.input.empty() ? "/dev/null" : options.input);
    command += " >" + shellQuote(capture.file("out")) + " 2>" + shellQuote(capture.file("err"));
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), readFile(capture.file("out")), readFile(capture.file("err"))};
}

#ifdef SJT_BINARY
CapturedRun runSjtBinary(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> words{SJT_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return runCapturing(words, options);
}
#endif

}  // namespace quorin::test
