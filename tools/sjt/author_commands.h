// The sjt commands of the author's loop: new, preview and serve. The work is in src/authoring
// (starter, preview, source watch) and src/serve.
#pragma once

#include <string>
#include <vector>

namespace sjt {

// Each takes the arguments after its command name and gives the exit status.
int newCommand(const std::vector<std::string>& args);
int previewCommand(const std::vector<std::string>& args);
int serveCommand(const std::vector<std::string>& args);

}  // namespace sjt
