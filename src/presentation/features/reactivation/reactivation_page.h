#pragma once

#include "domain/reminders/reactivation_candidate.h"
#include "presentation/features/reactivation/reactivation_outreach_sheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QAction;

namespace qiv {

class Database;
class LiveTables;
class OperationsService;
class OutreachListView;
class WorklistCard;

// The levers of a candidate that apply, each as its line: treatment not
// booked, balance past due, a late recall.
QStringList reactivationLevers(const ReactivationCandidate& candidate, bool fa);

struct ReactivationPageDeps {
  OperationsService* operations = nullptr;
  // A change of what the worklist is worked out from (a pull, another
  // window) reads it again; none: only Refresh does.
  Database* db = nullptr;
  // Whether the member may message patients.
  std::function<bool()> mayMessage;
  OutreachSheetDeps outreach;
};

// "/reactivation": the win-back worklist, patients ranked by what bringing
// them back is worth, each card opening the patient, booking a visit or
// drafting an outreach message.
class ReactivationPage : public QWidget {
  Q_OBJECT
 public:
  explicit ReactivationPage(ReactivationPageDeps deps, QWidget* parent = nullptr);
  ~ReactivationPage() override;

  OutreachListView* list() const { return list_; }
  QAction* refreshAction() const { return refresh_; }
  const QList<ReactivationCandidate>& candidates() const { return candidates_; }
  bool loading() const { return loading_; }

  void reload();
  QCoro::Task<> draftOutreach(ReactivationCandidate candidate);
  QCoro::Task<> book(QString patientId);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void render();
  WorklistCard* makeCard(const QString& patientId);
  void updateCard(WorklistCard* card, const ReactivationCandidate& candidate, int rank);
  QCoro::Task<> openPatient(QString patientId);
  bool fa() const;

  ReactivationPageDeps deps_;
  OutreachListView* list_;
  QAction* refresh_;
  LiveTables* live_;
  QList<ReactivationCandidate> candidates_;
  bool hasLoaded_ = false;
  bool loading_ = false;
  bool notAvailable_ = false;
  std::exception_ptr error_;
  int loads_ = 0;
};

}  // namespace qiv
