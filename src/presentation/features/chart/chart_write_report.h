#pragma once

#include "domain/charting/chart_write_outcome.h"

#include <QString>
#include <exception>
#include <optional>

namespace qiv {

// What the screen shows after a chart write; the page turns it into a notice.
struct ChartWriteReport {
  bool landed = false;  // the caller may close its sheet
  // The finding edited was removed on another device: its editor closes too,
  // and the chart shows the finding gone.
  bool findingGone = false;
  std::optional<QString> text;  // none: no notice of the chart's own
  bool errorColour = false;
  std::optional<QString> actionLabel;  // "Open plan"
  std::optional<QString> route;        // where the action leads
  int durationMs = 4000;
  // A failure that is not a refusal: shown with the app's general error notice.
  std::exception_ptr generalError;
};

ChartWriteReport chartWriteReport(const ChartWriteOutcome& outcome, bool fa);
// The write found its finding removed (on another device): nothing to retry.
bool chartFindingGone(const ChartWriteOutcome& outcome);
// The sentence of a refusal; none for any other error (the general notice shows it).
std::optional<QString> chartWriteErrorText(const std::exception_ptr& error, bool fa);

}  // namespace qiv
