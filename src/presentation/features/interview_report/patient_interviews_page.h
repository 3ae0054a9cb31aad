#pragma once

// A patient's pre-visit interviews, newest first, under what they say across
// visits; each opens its report, and a walk-in's interview starts here. The
// export writes them all as one PDF or one data file in the screens'
// language, after the member's right to read the chart is checked and the
// member agreed that the file leaves the encrypted store; it is saved where
// the member chooses, and the clinic's audit log records each export.

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "presentation/features/interview_report/interview_export.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiv {

class EmptyState;
class FileHandover;
class IconButton;
class InterviewHistoryCard;
class InterviewStartSheets;
class OrvaneButton;
class Spinner;
class InterviewRepository;
class PatientRepository;
class PdfDocument;
class ThemedLabel;
struct Patient;

struct PatientInterviewsDeps {
  InterviewRepository* interviews = nullptr;
  PatientRepository* patients = nullptr;
  // The member may read this patient's chart (the export is checked again here, not only by the route).
  std::function<bool()> mayExport;
  // Records the export in the clinic's audit log.
  std::function<QCoro::Task<>(QString patientId)> audit;
  // Asks where the file goes, saves it there and opens it.
  FileHandover* handover = nullptr;
  // The local time of an export: its file's name and its "exportedAt".
  std::function<QDateTime()> now;
  std::chrono::milliseconds pdfLimit{20000};
  // The member may run interviews: "Start an interview" is offered.
  std::function<bool()> mayRunInterviews;
  InterviewStartSheets* startSheets = nullptr;
};

enum class InterviewExportChoice { pdf, json };

class PatientInterviewsPage : public QWidget {
  Q_OBJECT
 public:
  PatientInterviewsPage(QString patientId, PatientInterviewsDeps deps, QWidget* parent = nullptr);
  ~PatientInterviewsPage() override;
  IconButton* exportButton() const { return export_; }
  OrvaneButton* startButton() const { return start_; }
  EmptyState* emptyState() const { return empty_; }
  // The tile that opens the interview's report; null when not listed.
  QWidget* tileOf(const QString& interviewId) const;
  QCoro::Task<> exportAs(InterviewExportChoice choice);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void open(const QString& interviewId);
  void openExportMenu();
  void startInterview();

  QString patientId_;
  PatientInterviewsDeps deps_;
  std::unique_ptr<ValueWatch<std::vector<Interview>>> interviewsWatch_;
  std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> itemsWatch_;
  std::unique_ptr<ValueWatch<std::optional<Patient>>> patientWatch_;
  QString patientName_;
  IconButton* export_ = nullptr;
  OrvaneButton* start_ = nullptr;
  Spinner* loading_ = nullptr;
  EmptyState* empty_ = nullptr;
  InterviewHistoryCard* history_ = nullptr;
  QVBoxLayout* tiles_ = nullptr;
};

}  // namespace qiv
