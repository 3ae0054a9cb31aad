#pragma once

// What the review rows of the report share, in "Needs your confirmation" and
// in the facts: the status mark (which confirms, or sends a confirmed row
// back), the switch that shows the AI's readings, the "Confirm all" button
// over a list of rows, and the four row flows: one review action followed by
// "Saved" and Undo (or by the filing, after a confirmation), a correction, the
// row's action sheet, and deleting one answer at the patient's request.
//
// A flow is started from a section (its anchor) and touches the screen after
// each wait only while that section is still there. Rows never write: every
// change goes through the report's state holder, and the store's watchers
// bring the new report back.

#include "presentation/features/interview_report/report_cards.h"
#include "uikit/components/icon_button.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiv {

struct InterviewItem;
struct InterviewReportState;

// The AI's reading of the answer is there (not blank).
bool hasAiReading(const InterviewItem& item);

// "Show AI readings" / "Hide AI readings": a sparkle, filled in the brand
// colour while the readings are shown.
class AiReadingsToggle : public IconButton {
  Q_OBJECT
 public:
  AiReadingsToggle(bool shown, std::function<void()> onPress, bool fa, QWidget* parent = nullptr);
  bool shown() const { return shown_; }

 private:
  bool shown_;
};

// "Confirm all" over the rows' unreviewed ones: none (null) unless the member
// may review and at least `minimum` are unreviewed. Compact: the icon alone.
// The button is named "report:confirmAll:<name>".
QWidget* confirmAllButton(const ReportContext& context, const std::vector<InterviewItem>& rows,
                          const InterviewReportState& state, int minimum, bool compact, const QString& name, bool fa);

// The row's status: an icon in its colour, a button when the member may
// review (confirm an unreviewed row, send a confirmed one back, the action
// sheet for the others). Named "report:mark:<id>".
QWidget* statusMark(QWidget* anchor, const ReportContext& context, const InterviewItem& item,
                    const InterviewReportState& state, bool fa);

// One entry of a report sheet: the code it answers, its icon and words.
struct SheetChoice {
  QString code;
  AppIconKind icon;
  QString title;
  QString subtitle;
  bool danger = false;
};
// A sheet rising from the bottom with what `head` lays first, then the
// entries (each named "<name>:<code>"); the code tapped, empty when dismissed.
QCoro::Task<QString> chooseInSheet(QWidget* anchor, QString name, std::function<void(QVBoxLayout*)> head,
                                   QList<SheetChoice> choices);
// The notice after an erasure at the patient's request: `done` when it went
// through, else what the refusal code says (`forbidden` for the member's role).
QString erasureNotice(const std::optional<QString>& outcome, bool fa, const QString& done, const QString& forbidden);

struct ReviewRowFlows {
  // Runs the action; a failure says the clinician-only line. After a
  // confirmation the confirmed rows are filed when they can be; otherwise
  // "Saved" with Undo, which writes the row back as it was given.
  static QCoro::Task<> act(QPointer<QWidget> anchor, ReportContext context, InterviewItem item,
                           std::function<QCoro::Task<>()> action, bool confirmed = false);
  static QCoro::Task<> correct(QPointer<QWidget> anchor, ReportContext context, InterviewItem item);
  // The row's action sheet: where it came from, then what the member may do.
  static QCoro::Task<> more(QPointer<QWidget> anchor, ReportContext context, InterviewItem item,
                            InterviewReportState state);
  static QCoro::Task<> deleteRow(QPointer<QWidget> anchor, ReportContext context, InterviewItem item);
  // The codes the action sheet offers for the row, in order.
  static QStringList sheetCodes(const InterviewItem& item, const InterviewReportState& state);
};

}  // namespace qiv
