#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/visit_digest.h"
#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "presentation/shared/records/signatures_shown.h"
#include "uikit/layout/queued_once.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class IconButton;
class OrvaneButton;
class PatientRepository;
class ThemedLabel;
struct Patient;
class VisitNoteRepository;
class VisitWrapupRepository;
template <typename T>
class ValueWatch;

struct PatientRecordsPageDeps {
  VisitWrapupRepository* wrapups = nullptr;
  VisitNoteRepository* notes = nullptr;   // none: drafts are read without their notes
  PatientRepository* patients = nullptr;  // whose problems the title names; none: it names no one
  // What stops the member writing this patient's clinical records; none: nothing.
  std::function<QCoro::Task<std::optional<std::exception_ptr>>(QString patientId)> writeBlocker;
  std::function<bool()> maySign;
  std::function<DateTime()> now;
  // The reason prompt's dictation.
  WrapupScreenDeps screen;
  // Makes a record between visits of the patient and opens its wrap-up.
  std::function<QCoro::Task<>(QWidget* context, QString patientId, BetweenVisits start)> openBetweenVisits;
};

// What the page shows of the patient's records, worked out from the store:
// the factors and medical changes come from the 30 newest signed records.
struct PatientRecordsView {
  QStringList factors;         // standing patient factors of signed visits
  QStringList medicalChanges;  // medical history changed within a year
  QList<VisitRecord> listed;   // live records, newest first
};
PatientRecordsView patientRecordsView(const QList<VisitRecord>& records,
                                      const QHash<QString, QList<ClinicalEntry>>& entriesByRecord, const DateTime& now);
// A record row's title and summary line in the UI language.
QString recordTileTitle(const VisitRecord& record, bool fa);
QString recordTileSummary(const VisitRecord& record, const std::optional<VisitDigest>& digest, bool fa);

// The clinician's long view of one patient's wrap-ups: the clinical problems
// with their visits, what signed visits say of the patient, and every visit
// record, signed or draft. A problem's status changes through a record
// between visits, which changes it when signed.
class PatientRecordsPage : public QWidget {
  Q_OBJECT
 public:
  PatientRecordsPage(PatientRecordsPageDeps deps, QString patientId, QWidget* parent = nullptr);
  ~PatientRecordsPage() override;

  bool loaded() const { return loaded_; }
  bool mayWrite() const { return mayWrite_; }
  int reloadsApplied() const { return applied_; }
  // Every text the body shows, in order.
  QStringList shownTexts() const;
  // The page's title as shown.
  QString title() const;
  QWidget* body() const { return body_; }
  IconButton* betweenVisitsButton() const { return between_; }
  // The row of a record, for tests; none when not listed.
  QWidget* recordRow(const QString& recordId) const;
  QCoro::Task<> changeStatus(ClinicalProblem problem, ProblemStatus status);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> reload();
  QCoro::Task<> checkWrite();
  void render();
  bool fa() const;

  PatientRecordsPageDeps deps_;
  QString patientId_;
  QList<VisitRecord> records_;
  QList<ClinicalProblem> problems_;
  QHash<QString, QList<ClinicalEntry>> entriesByRecord_;
  QHash<QString, VisitDigest> digests_;
  bool loaded_ = false;
  // The signatures of the records as this page showed them.
  SignaturesShown signedShown_;
  bool mayWrite_ = false;
  int generation_ = 0;
  int applied_ = 0;
  // A change reaches every widget of the page in turn: the old ones go after
  // it has, never while it is on its way.
  QueuedOnce renderSoon_;
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> recordWatch_;
  std::unique_ptr<ValueWatch<QList<ClinicalProblem>>> problemWatch_;
  std::unique_ptr<ValueWatch<std::optional<Patient>>> patientWatch_;
  QString patientName_;
  OrvaneButton* back_;
  ThemedLabel* title_;
  IconButton* between_;
  QStackedLayout* stack_;
  QWidget* progress_;
  QScrollArea* scroller_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  QWidget* body_ = nullptr;
};

}  // namespace qiv
