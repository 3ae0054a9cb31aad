#pragma once

// A patient's pre-visit interviews, newest first, under what they say across
// visits; each opens its report. The export prints them all as one PDF in
// the screens' language, after the member's right to read the chart is
// checked and the member agreed that the file leaves the encrypted store; the
// clinic's audit log records each export.

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "uikit/pdf/pdf_element.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace qiv {

class IconButton;
class InterviewHistoryCard;
class InterviewRepository;
class PatientRepository;
class PdfDocument;
class ThemedLabel;

// Everything an export prints, read afresh.
struct InterviewExportData {
  QString patientId;
  QString patientName;
  std::vector<Interview> interviews;  // newest first, erased ones too
  std::map<QString, std::vector<InterviewItem>> itemsByInterview;
  std::map<QString, std::vector<InterviewTurn>> turnsByInterview;

  static QCoro::Task<InterviewExportData> load(InterviewRepository& interviews, PatientRepository& patients,
                                               QString patientId);
  InterviewReportState reportOf(const Interview& interview) const;
  InterviewHistory history() const;
};

struct InterviewExport {
  static QList<PdfElementPtr> blocks(const InterviewExportData& data, bool fa);
  static std::shared_ptr<PdfDocument> document(const InterviewExportData& data, bool fa,
                                               const std::optional<QByteArray>& logo, const DateTime& today);
  static QCoro::Task<std::shared_ptr<PdfDocument>> pdf(InterviewExportData data, bool fa);
};

struct PatientInterviewsDeps {
  InterviewRepository* interviews = nullptr;
  PatientRepository* patients = nullptr;
  // The member may read this patient's chart (the export is checked again here, not only by the route).
  std::function<bool()> mayExport;
  // Records the export in the clinic's audit log.
  std::function<QCoro::Task<>(QString patientId)> audit;
  // Builds, saves and opens the PDF; the path saved.
  std::function<QCoro::Task<QString>(std::function<QCoro::Task<std::shared_ptr<PdfDocument>>()> build)> presentPdf;
};

class PatientInterviewsPage : public QWidget {
  Q_OBJECT
 public:
  PatientInterviewsPage(QString patientId, PatientInterviewsDeps deps, QWidget* parent = nullptr);
  ~PatientInterviewsPage() override;
  IconButton* exportButton() const { return export_; }
  // The tile that opens the interview's report; null when not listed.
  QWidget* tileOf(const QString& interviewId) const;
  QCoro::Task<> exportPdf();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void open(const QString& interviewId);

  QString patientId_;
  PatientInterviewsDeps deps_;
  std::unique_ptr<ValueWatch<std::vector<Interview>>> interviewsWatch_;
  std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> itemsWatch_;
  IconButton* export_;
  ThemedLabel* empty_;
  InterviewHistoryCard* history_;
  QVBoxLayout* tiles_;
};

}  // namespace qiv
