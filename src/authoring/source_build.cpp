/*
 * Compiles the text in memory, formats its diagnostics, then writes the file, so an early return
 * still carries every diagnostic gathered.
 */
#include "authoring/source_build.h"

#include "authoring/subject_source.h"
#include "files/output_file.h"

namespace quorin {

SourceBuild buildSourceInto(std::string_view sourceName, std::string_view text, const std::string& subjectPath) {
    SourceBuild build;
    const CompiledSource compiled = buildSubject(text);
    for (const SourceDiagnostic& diagnostic : compiled.diagnostics) {
        build.diagnostics.push_back(formatDiagnostic(sourceName, diagnostic));
        if (diagnostic.severity == Severity::Error) build.errors.push_back(build.diagnostics.back());
    }
    // Nothing is written here, so a file already at subjectPath stays as it was; writeError stays
    // empty, which tells this case from a failed write.
    if (!compiled.bytes) return build;
    if (const Status status = writeFileSafely(subjectPath, *compiled.bytes); !status.ok) {
        build.writeError = status.error;
        build.errors.push_back("sjt: " + status.error);
        return build;
    }
    build.written = true;
    build.bytes = compiled.bytes->size();
    return build;
}

}  // namespace quorin
