#pragma once

// The head of the report: whose interview it is, of what kind and when, the
// reason for the visit, who answered and how it went (pills), the links to
// the full questions and answers, and how far the review got, with Confirm
// all over the rows still unreviewed.

#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace qiv {

class AppLocalizations;
class OrvaneButton;
class ThemedIcon;
class ThemedLabel;
struct InterviewItem;
struct InterviewReportState;
struct ReportContext;

// The facts and carried rows, one per id, a carried row standing for a fact
// of its id: what the summary's and the actions bar's Confirm all cover.
std::vector<InterviewItem> reviewedRows(const InterviewReportState& state);
// A new interview may take this one's place: for a member who may review or
// run interviews, unless it was replaced or erased.
bool mayInterviewAgain(const InterviewReportState& state, const ReportContext& context);

// Who answered, how far the interview got and what it used, in order.
QStringList summaryPills(const InterviewReportState& state, const AppLocalizations& t, bool fa);

class ReportSummary : public QWidget {
  Q_OBJECT
 public:
  ReportSummary(const ReportContext& context, std::function<void()> openQa, std::function<void()> interviewAgain,
                QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);
  OrvaneButton* qaButton() const { return qa_; }
  OrvaneButton* againButton() const { return again_; }

 private:
  const ReportContext& context_;
  ThemedLabel* name_;
  ThemedLabel* line_;
  ThemedLabel* complaint_;
  ThemedIcon* aiMark_;
  QWidget* pills_;
  OrvaneButton* qa_;
  OrvaneButton* again_;
  QWidget* bar_;
  ThemedLabel* reviewed_;
  QHBoxLayout* reviewRow_;
  QWidget* confirmAll_ = nullptr;
};

}  // namespace qiv
