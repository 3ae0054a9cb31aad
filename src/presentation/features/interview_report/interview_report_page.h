#pragma once

// The dentist's view of one pre-visit interview: how far its report is
// built, what it says at a glance, today's work at the chair, the
// interviewer's analysis, the facts with their review (confirm, correct, set
// aside), the history across visits, and the full questions and answers.

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/form_template.h"
#include "presentation/features/interview_report/report_cards.h"
#include "uikit/layout/responsive_grid.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qiv {

class AnalysisSection;
class AsyncIconButton;
class IconButton;
class AtAGlanceSection;
class FactsSection;
class QueueSection;
class ErasedInterview;
class NextStepsBlock;
class ReportNotices;
class ReplacedNote;
class ReportSummary;
class InterviewHistoryCard;
class InterviewReportCubit;
class CarryOverLink;
class NarrativeLineBox;
class OrvaneButton;
class ReportStateBanner;
class ThemedLabel;
class TodayWorkSection;
struct FilingWords;
struct Interview;
struct InterviewItem;
struct InterviewReportState;

class InterviewReportPage : public QWidget {
  Q_OBJECT
 public:
  // How the sections stand by the width the page's body has: one column,
  // centred and at most 680 wide, in the order they were added; or, from
  // 1200 wide, two columns side by side in the ratio 3 : 2, each section in
  // the column it was added for. Below 600 the analysis stands compact.
  static constexpr int kColumnWidth = 680;
  static constexpr int kTwoColumnsFrom = 1200;
  static constexpr int kNarrowBelow = 600;
  static constexpr int kColumnGap = 24;

  // The page owns the state holder and loads it at once.
  InterviewReportPage(std::unique_ptr<InterviewReportCubit> cubit, ReportContext context, DateTime builtAt,
                      QWidget* parent = nullptr);
  ~InterviewReportPage() override;
  InterviewReportCubit& cubit() const { return *cubit_; }
  OrvaneButton* qaButton() const;
  AsyncIconButton* pdfButton() const { return pdf_; }
  IconButton* moreButton() const { return more_; }
  OrvaneButton* seenAllButton() const { return seenAll_; }
  OrvaneButton* confirmAllButton() const { return confirmAll_; }
  OrvaneButton* fileButton() const { return file_; }
  QueueSection* queueSection() const { return queue_; }
  FactsSection* factsSection() const { return facts_; }
  ReportSummary* summary() const { return summary_; }
  NextStepsBlock* nextSteps() const { return nextSteps_; }
  NextStepsBlock* barNextSteps() const { return barNext_; }
  CarryOverLink* wrapupLink() const { return wrapupLink_; }
  NarrativeLineBox* narrativeBox() const { return narrative_; }
  AnalysisSection* analysisSection() const { return analysis_; }
  ReportSectionTitle* todayTitle() const { return todayTitle_; }
  ResponsiveGridLayout* columns() const { return columns_; }
  QScrollArea* scroller() const { return scroller_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render(const InterviewReportState& state);
  // Everything but what stands alone (the interview is not here, or was erased).
  void hideReport();
  void holdHeight();
  void letHeightGo();
  // The sections moved between one column and two, or the width fell below
  // the compact analysis's line.
  void relaid(int width);
  // The bar's next step, shown only while the head's one is out of sight.
  void showNextStepOnce();
  // The visit's carry-over and the member's narrative line, once the interview is known.
  void renderWrapup(const InterviewReportState& state, bool fa);
  QCoro::Task<> openQa();
  // The app bar's flows: the PDF, and the "More" menu's problem report and erasure.
  QCoro::Task<> exportPdf();
  void openMore();
  QCoro::Task<> reportProblem();
  QCoro::Task<> deleteAtPatientRequest();
  // The actions bar's flows: confirm rows as one batch (asking first when
  // some wait in "Needs your confirmation"), file what that made fileable,
  // and file now through the preview.
  QCoro::Task<> confirmAllRows(std::vector<InterviewItem> rows);
  // `done`: the notice of the filing; none: "Confirmed and filed to the chart".
  QCoro::Task<bool> fileConfirmed(std::optional<QString> done = std::nullopt);
  QCoro::Task<> fileNow();
  // Follows the patient's chart versions: an answer this member confirmed
  // that is marked filed into a version not holding it (the server refused
  // the filing, another desk having completed the version first) is filed
  // again over the chart as it now stands, and the dentist is told.
  void followChart();
  QCoro::Task<> fileWhatTheChartLacks();
  // What a filing plans over: the interview's current rows and the carried
  // rows reviewed here, as stored now. Versions an earlier opening of the
  // report filed and left as drafts (the app went before it ended them) are
  // ended first, so that this opening files a version of its own.
  QCoro::Task<std::vector<InterviewItem>> rowsToFile(Interview interview);
  // Those rows as stored now, nothing ended.
  QCoro::Task<std::vector<InterviewItem>> storedRows(Interview interview);
  // Notes the version a filing of this opening wrote; one the page outlived
  // ends at once.
  void filedInto(const std::optional<QString>& formId, const QString& patientId);
  QCoro::Task<> markSeen();
  void showConfirmed(std::vector<InterviewItem> before);
  // The visit's next step: no row may still wait in "Needs your
  // confirmation" (the dentist confirms them or goes back to read them);
  // after a filing the step is offered in a sheet.
  QCoro::Task<bool> readyForNext();
  QCoro::Task<> askNextStep();
  QCoro::Task<> goToStep(QString step);
  // A new interview in this one's place, unless the visit's wrap-up already works from this one.
  QCoro::Task<> interviewAgain();
  FilingWords filingWords(const Interview& interview) const;

  std::unique_ptr<InterviewReportCubit> cubit_;
  ReportContext context_;
  // The form version this opening of the report files into: a draft,
  // written again by each filing, completed when the page goes.
  struct SessionForm {
    QString patientId;
    QString formId;
  };
  std::optional<SessionForm> session_;
  std::unique_ptr<ValueWatch<QList<IntakeForm>>> versions_;
  // A look at the chart runs at a time; one asked meanwhile runs after it.
  bool following_ = false;
  bool followAgain_ = false;
  DateTime builtAt_;
  ResponsiveGridLayout* columns_;
  // The last width told, read as narrow (0), one column or two.
  std::optional<int> band_;
  // The content's own minimum height while render() holds the page's height.
  std::optional<int> heldMinimum_;
  int holdTurn_ = 0;
  QScrollArea* scroller_;
  ReportSectionTitle* todayTitle_;
  AsyncIconButton* pdf_;
  IconButton* more_;
  ReportSummary* summary_;
  ReportNotices* urgency_;
  ReportNotices* notices_;
  ErasedInterview* erased_;
  NextStepsBlock* nextSteps_;
  NextStepsBlock* barNext_;
  bool barOffers_ = false;
  ThemedLabel* later_;
  ThemedLabel* message_;
  ReportStateBanner* banner_;
  AtAGlanceSection* glance_;
  TodayWorkSection* today_;
  AnalysisSection* analysis_;
  ReplacedNote* replaced_;
  QueueSection* queue_;
  FactsSection* facts_;
  InterviewHistoryCard* history_;
  QWidget* wrapupSlot_;
  QWidget* narrativeSlot_;
  CarryOverLink* wrapupLink_ = nullptr;
  NarrativeLineBox* narrative_ = nullptr;
  QWidget* bar_;
  OrvaneButton* seenAll_;
  OrvaneButton* confirmAll_;
  OrvaneButton* file_;
};

}  // namespace qiv
