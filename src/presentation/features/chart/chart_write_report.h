#pragma once

#include "core/errors/app_error_kind.h"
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
  // A value the member changed was changed on another device meanwhile (the
  // finding's status among them): its editor closes too, the chart shows the
  // finding as it stands, and the page tells each value now beside the
  // member's (generalError holds the refusal).
  bool changedElsewhere = false;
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
// The write was refused because what it changed was changed elsewhere meanwhile.
bool chartChangedElsewhere(const ChartWriteOutcome& outcome);
// How a refused value of a finding reads: its field, and its value.
QString chartClashField(const ColumnClash& clash, bool fa);
QString chartClashValue(const ColumnClash& clash, const Json& value, bool fa);
// The sentence of a refusal; none for any other error (the general notice shows it).
std::optional<QString> chartWriteErrorText(const std::exception_ptr& error, bool fa);

}  // namespace qiv
