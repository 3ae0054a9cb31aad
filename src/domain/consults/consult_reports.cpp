/*
 * Decides whether a consult report has content: one non-empty text or list is enough, while
 * confidence and the yes/no flags do not count.
 */
#include "domain/consults/consult_reports.h"

namespace qiv {

namespace {
bool said(const std::optional<QString>& text) { return text && !text->isEmpty(); }
}  // namespace

bool PathologyReport::hasStructuredContent() const {
  return said(findings) || said(impression) || said(diagnosis) || said(recommendations) || said(limitations) ||
         !differential.isEmpty() || !redFlags.isEmpty();
}

// Findings alone do not count here, unlike in a pathology report.
bool EtiologyReport::hasStructuredContent() const {
  return said(likelyCause) || said(limitations) || !differential.isEmpty() || !redFlags.isEmpty() ||
         !nextSteps.isEmpty();
}

}  // namespace qiv
