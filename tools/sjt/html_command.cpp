// sjt html NAME.SJT -o DIR: the web site export (src/publish/html_site).
#include "publish/html_site.h"
#include "sjt/command_line.h"
#include "sjt/commands.h"

namespace sjt {

int htmlCommand(const ParsedCommand& command) {
    const quorin::HtmlExportResult result = quorin::exportHtmlSite(command.operands.front(), command.value("output"));
    if (!result.warning.empty()) reportLine(result.warning);
    if (result.error.empty()) return kOk;
    reportError(result.error);
    return kFailed;
}

}  // namespace sjt
