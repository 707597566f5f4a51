// Measures what a page change costs on the terminal against a full repaint: every page of a subject
// is shown in directory order, and the bytes the renderer sends for each change are compared with
// the bytes of drawing the same screen from nothing.
//
// usage: render_cost SUBJECT.SJT
#include <filesystem>
#include <iomanip>
#include <iostream>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "console/renderer.h"

using namespace quorin;

// Renders each listed page twice in memory, once as a diff from the screen before it and once from
// nothing, and keeps only the two sizes. The previous screen is carried from page to page, so the
// results depend on directory order.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: render_cost SUBJECT.SJT\n";
        return 2;
    }
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);
    ViewerState state;
    state.workingFolder = file.parent_path().string();
    // The extension is dropped: /a/DEMO.SJT becomes folder /a and name DEMO.
    state.subjectName = file.stem().string();
    if (!openConsole(state.console, false)) return 1;
    try {
        if (!openSubject(state)) {
            std::cerr << "render_cost: cannot open " << file << "\n";
            return 1;
        }
        // A copy, because showPage changes the live screen; the first change is measured from what
        // openSubject left there.
        Screen shown = state.console.screen;
        long long diffBytes = 0;
        long long fullBytes = 0;
        int changes = 0;
        std::cout << " page   cells changed   change bytes   full repaint bytes   share\n";
        for (const auto& directoryRecord : state.directory.cells) {
            for (const DirectoryEntry& entry : directoryRecord) {
                // Number 0 marks an entry without a page; it neither counts as a change nor
                // touches `shown`.
                if (entry.pageNumber == 0) continue;
                state.currentPage = entry.pageNumber;
                lookupPage(state);
                showPage(state);
                const Screen& wanted = state.console.screen;
                // A new pen for each page, so no diff depends on where the last one ended.
                RenderPen pen{1, 1, 7};
                const std::size_t change = renderDiff(shown, wanted, pen).size();
                RenderPen fresh;
                const std::size_t full = renderFull(wanted, fresh).size();
                int cells = 0;
                for (std::size_t i = 0; i < wanted.cells.size(); ++i) cells += wanted.cells[i] != shown.cells[i];
                std::cout << std::setw(5) << entry.pageNumber << std::setw(16) << cells << std::setw(15) << change << std::setw(21) << full
                          << std::setw(7) << std::fixed << std::setprecision(1) << 100.0 * change / full << "%\n";
                diffBytes += static_cast<long long>(change);
                fullBytes += static_cast<long long>(full);
                ++changes;
                // `wanted` refers to the live screen, so it must be copied before the next
                // showPage.
                shown = wanted;
            }
        }
        // With no changes the share would divide by zero. It is weighted by bytes: 100 of 1000 and
        // 900 of 3000 give 25.0%, not the 20% mean.
        if (changes > 0)
            std::cout << "all " << changes << " changes: " << diffBytes << " bytes against " << fullBytes
                      << " for full repaints (" << std::setprecision(1) << 100.0 * diffBytes / fullBytes
                      << "%)\n";
    } catch (const ProgramStop& stop) {
        std::cerr << "render_cost: the subject stopped the viewer: " << stop.notice << "\n";
        return 1;
    }
    return 0;
}
