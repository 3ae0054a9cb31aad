#pragma once

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/patient.h"
#include "domain/perio/perio_examiners.h"
#include "presentation/features/perio/perio_chart_rules.h"
#include "presentation/features/perio/perio_cubit.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class AsyncIconButton;
class ChartWriteRights;
class ClinicSession;
class ClinicalRecordRepository;
class DetailHeader;
class EmptyState;
class ErrorView;
class GlassSheet;
class OrvaneButton;
class PdfExport;
class PerioChartView;
class PerioExamCard;
class PerioToothEditor;
class Permissions;
class Preferences;
class ThemedLabel;
class ValueWatchBase;

// What the perio page takes from the composition root.
struct PerioPageDeps {
  PerioExamRepository* exams = nullptr;
  // The dental chart: which teeth are absent or implants; none: all natural.
  ClinicalRecordRepository* records = nullptr;
  // The chart write guard; none: writes are never held back here (the store still checks).
  ChartWriteRights* rights = nullptr;
  const ClinicSession* session = nullptr;
  // The patient, for the title and the PDF; none: neither names one.
  std::function<QCoro::Task<std::optional<Patient>>()> loadPatient;
  // The table-view choice; none: the arches, and the choice is not kept.
  Preferences* preferences = nullptr;
  // Raises `revisionChanged` when the member's rights change.
  Permissions* permissions = nullptr;
  // The patient's safety strip and today's interview chip, when those features are here.
  std::function<QWidget*(QWidget* parent)> safetyStrip;
  std::function<QWidget*(QWidget* parent)> interviewChip;
  std::shared_ptr<PdfExport> pdfExport;  // none: a default one
  // The clinic's tooth numbering as it stands.
  std::function<ToothNumberingSystem()> numbering;
  // Who charted each exam (read once when the page opens); none: no author lines.
  std::function<QCoro::Task<PerioExaminers>()> examiners;
  // Watches of the clinic's members and providers, so the names follow
  // their changes (the first pull brings them); none: read once.
  std::function<std::vector<std::unique_ptr<ValueWatchBase>>()> watchRoster;
};

// "The perio exam of … and the 3 teeth charted in it will be deleted."
QString perioDeleteExamBody(bool fa, int count, const QString& date);

// One patient's periodontal charting: the exams with their summary and
// author, or the selected exam as arches of tiles or a table; new exams,
// deletion with undo, the tooth editor and the PDF.
class PerioPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTableViewKey = "perio.tableView";

  PerioPage(QString patientId, PerioPageDeps deps, QWidget* parent = nullptr);
  ~PerioPage() override;

  PerioCubit& cubit() { return *cubit_; }
  const QString& patientId() const { return patientId_; }
  DetailHeader* header() const { return header_; }
  OrvaneButton* newButton() const { return add_; }
  EmptyState* emptyState() const { return empty_; }
  PerioExamCard* row(const QString& examId) const { return rows_.value(examId); }
  PerioChartView* chartView() const { return chart_; }
  PerioToothEditor* editor() const;
  AsyncIconButton* exportButton() const { return export_; }
  bool gridView();
  std::optional<QString> patientName() const { return patientName_; }
  QString titleText() const;

  QCoro::Task<> createExam();
  QCoro::Task<> deleteExam(PerioExam exam);
  QCoro::Task<> openEditor(int tooth);
  QCoro::Task<> exportPdf();
  void scrollToTooth(int tooth);
  void setGridView(bool grid);
  // The page's Back: clears the selection while an exam is open.
  bool back();

 Q_SIGNALS:
  // A notice the page showed (tests listen).
  void noticed(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QCoro::Task<> undoDelete(PerioExamDeletion deletion);
  void render();
  void renderList(const PerioState& state);
  void onState(const PerioState& state);
  QCoro::Task<> loadPatient();
  QCoro::Task<> loadExaminers();
  bool readTablePref() const;
  bool primaryFor(const PerioState& state) const;
  std::optional<QString> writeMessage() const;
  void notice(const QString& text, bool error = false);
  bool fa() const;

  QString patientId_;
  PerioPageDeps deps_;
  std::unique_ptr<PerioCubit> cubit_;
  ToothNumberingSystem numbering_ = ToothNumberingSystem::fdi;
  std::optional<bool> gridView_;
  std::optional<QString> patientName_;
  std::optional<QString> fileNumber_;
  PerioExaminers examiners_;
  std::vector<std::unique_ptr<ValueWatchBase>> rosterWatches_;
  bool patientRead_ = false;  // the read answered (the patient may still be unknown)
  std::optional<bool> primaryOverride_;
  PerioGridMeasure measure_ = PerioGridMeasure::depth;
  bool editorOpen_ = false;
  std::optional<bool> errorFa_;  // the language of the error panel's words
  std::optional<QString> lastRemovedId_;
  QPointer<GlassSheet> sheet_;

  DetailHeader* header_ = nullptr;
  ThemedLabel* caption_ = nullptr;
  AsyncIconButton* export_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  ErrorView* error_ = nullptr;
  QWidget* body_ = nullptr;
  QStackedLayout* bodyStack_ = nullptr;
  QWidget* listPane_ = nullptr;
  QWidget* emptyPane_ = nullptr;
  EmptyState* empty_ = nullptr;
  QWidget* examplePane_ = nullptr;
  QWidget* rowsHost_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QStackedLayout* listStack_ = nullptr;
  QHash<QString, PerioExamCard*> rows_;
  PerioChartView* chart_ = nullptr;
  OrvaneButton* add_ = nullptr;
};

// One exam of the list: its date with the weekday, how much was charted and
// its summary once its teeth are read, its author, and Delete where allowed.
class PerioExamCard : public QWidget {
  Q_OBJECT
 public:
  PerioExamCard(PerioExam exam, PerioExamRepository& exams, QWidget* parent = nullptr);
  const PerioExam& exam() const { return exam_; }
  void render(const PerioState& state, const std::optional<QString>& author, bool mayDelete);
  QString subtitle() const;
  QWidget* deleteButton() const { return delete_; }

 Q_SIGNALS:
  void opened(const QString& examId);
  void deleteAsked(const PerioExam& exam);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> load();
  void renderTexts();

  PerioExam exam_;
  PerioExamRepository& exams_;
  std::optional<QList<PerioMeasurement>> teeth_;
  bool loading_ = false;
  PerioState state_;
  std::optional<QString> author_;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* subtitle_ = nullptr;
  QWidget* delete_ = nullptr;
};

}  // namespace qiv
