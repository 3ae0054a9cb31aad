#pragma once

// The dentist's view of one pre-visit interview: how far its report is
// built, what it says at a glance, today's work at the chair, the
// interviewer's analysis, the facts with their review (confirm, correct, set
// aside), the history across visits, and the full questions and answers.

#include "core/utils/date_time.h"
#include "presentation/features/interview_report/report_cards.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace qiv {

class AnalysisSection;
class AtAGlanceSection;
class InterviewHistoryCard;
class InterviewReportCubit;
class OrvaneButton;
class ReportStateBanner;
class ThemedLabel;
class TodayWorkSection;
struct InterviewItem;
struct InterviewReportState;

class InterviewReportPage : public QWidget {
  Q_OBJECT
 public:
  // The page owns the state holder and loads it at once.
  InterviewReportPage(std::unique_ptr<InterviewReportCubit> cubit, ReportContext context, DateTime builtAt,
                      QWidget* parent = nullptr);
  ~InterviewReportPage() override;
  InterviewReportCubit& cubit() const { return *cubit_; }
  OrvaneButton* qaButton() const { return qa_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render(const InterviewReportState& state);
  QWidget* factRow(const InterviewReportState& state, const InterviewItem& fact, const QString& group);
  QCoro::Task<> confirm(InterviewItem fact);
  QCoro::Task<> correct(InterviewItem fact);
  QCoro::Task<> setAside(InterviewItem fact);
  QCoro::Task<> showSource(InterviewItem fact);
  QCoro::Task<> openQa();
  // "Saved" with "Undo", which writes the row back as it was.
  void savedWithUndo(const InterviewItem& before);

  std::unique_ptr<InterviewReportCubit> cubit_;
  ReportContext context_;
  DateTime builtAt_;
  ThemedLabel* subtitle_;
  OrvaneButton* qa_;
  ThemedLabel* later_;
  ThemedLabel* message_;
  ReportStateBanner* banner_;
  AtAGlanceSection* glance_;
  TodayWorkSection* today_;
  AnalysisSection* analysis_;
  QWidget* factsCard_;
  QVBoxLayout* facts_;
  InterviewHistoryCard* history_;
};

}  // namespace qiv
