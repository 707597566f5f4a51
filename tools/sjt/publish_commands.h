// The sjt commands that publish a subject: text, find, map and png. The work is in src/publish.
#pragma once

#include <string>
#include <vector>

namespace sjt {

// Each takes the arguments after its command name and gives the exit status.
int textCommand(const std::vector<std::string>& args);
int findCommand(const std::vector<std::string>& args);
int mapCommand(const std::vector<std::string>& args);
int pngCommand(const std::vector<std::string>& args);

}  // namespace sjt
