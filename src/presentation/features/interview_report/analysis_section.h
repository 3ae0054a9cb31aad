#pragma once

// The interviewer's analysis of one interview as the dentist reads it: the
// explanation, the findings that matter together, the possibilities with
// their evidence, the limits and the ranking words found, each claim marked
// when it rests on a fact the dentist changed since; and the dentist's
// verdict on it, with a reading of their own.

#include "presentation/features/interview_report/report_cards.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace qiv {

struct InterviewReportState;

class AnalysisSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTwoColumns = 560;
  AnalysisSection(ReportContext context, bool compact, QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);
  // Compact: the explanation cut to two lines behind "Show more".
  void setCompact(bool compact);
  bool compact() const { return compact_; }
  bool expanded() const { return expanded_; }
  // Columns of the possibilities at a content width.
  static int ledgerColumns(int width) { return width >= kTwoColumns ? 2 : 1; }

 private:
  void rebuild();
  QWidget* verdictChips(const QString& current, const QString& currentText, bool enabled);
  QCoro::Task<> pickVerdict(QString picked, QString current, QString currentText);

  ReportContext context_;
  bool compact_;
  bool expanded_ = false;
  std::unique_ptr<InterviewReportState> state_;
  QVBoxLayout* body_;
};

}  // namespace qiv
