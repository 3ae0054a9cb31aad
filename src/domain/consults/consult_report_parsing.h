#pragma once

// The stored answer of a pathology or an etiology consult read section by
// section: the shared consult JSON when the answer holds one, else its "##"
// Markdown sections matched by name. Pure functions; none fails.

#include "domain/consults/consult_reports.h"

#include <QString>
#include <optional>

namespace qiv {

struct EtiologyCase;
struct PathologyCase;

// None for a blank text; a text with neither JSON nor a known section gives
// an empty report (no structured content).
std::optional<PathologyReport> parsePathologyReport(const QString& text);
// None for a blank text, and for one whose sections say nothing.
std::optional<EtiologyReport> parseEtiologyReport(const QString& text);
// The one line lists show for a case: the report's diagnosis, impression or
// findings, else the answer itself unless it is JSON; empty when nothing is there.
QString pathologyHeadline(const PathologyCase& consult);

// The same for an etiology case: the likely cause or the findings, else the
// answer itself unless it is JSON or a fenced block.
QString etiologyHeadline(const EtiologyCase& consult);

}  // namespace qiv
