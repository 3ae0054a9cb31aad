#pragma once

#include "presentation/features/communication/communication_entry_sheet.h"
#include "presentation/features/communication/communication_log_cubit.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace qiv {

class PatientTitle;

class OlderRowsFooter;
class AuditFilterChip;
class CommunicationLogRepository;
class Database;
class EmptyState;
class ErrorView;
class IconButton;
class LiveTables;
class OrvaneButton;
class PatientRepository;
class RecordListView;
class ThemedLabel;
template <typename Record>
class RecordListModel;

struct CommunicationLogDeps {
  CommunicationLogRepository* log = nullptr;
  // Whether an entry's patient still exists; none: "Open patient" is never offered.
  PatientRepository* patients = nullptr;
  // The sheet of one entry; the shared bottom sheet by default.
  std::function<QCoro::Task<std::optional<CommunicationEntryAction>>(QWidget* parent, bool canOpenPatient,
                                                                     CommunicationEntry entry, bool showPatient)>
      openEntry;
  // A change of the log as stored (a pull, another window) reads it again;
  // none: it is read on opening and on Refresh only.
  Database* db = nullptr;
};

// The clinic's communication log ("/communications"), newest first a hundred
// at a time, or all of one patient's ("/patients/:id/communications"); a
// "Failed only" filter; a tap shows the entry in full. What another desk
// sent shows once pulled.
class CommunicationLogPage : public QWidget {
  Q_OBJECT
 public:
  CommunicationLogPage(CommunicationLogDeps deps, std::optional<QString> patientId, QWidget* parent = nullptr);
  ~CommunicationLogPage() override;

  CommunicationLogCubit& cubit() const { return *cubit_; }
  QStackedWidget* area() const { return area_; }
  EmptyState* empty() const { return empty_; }
  ErrorView* errorView() const { return error_; }
  AuditFilterChip* failedOnlyChip() const { return failedOnly_; }
  RecordListView* list() const { return list_; }
  QLabel* noFailedLine() const { return noFailed_; }
  QLabel* footerNote() const;
  OrvaneButton* olderButton() const;
  OrvaneButton* olderRetry() const;
  IconButton* refreshButton() const { return refresh_; }
  // The entries the list shows.
  const QList<CommunicationEntry>& shownEntries() const;
  bool opening() const { return opening_; }
  // Opens an entry as a tap on its row does.
  QCoro::Task<> openEntry(CommunicationEntry entry);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render(const CommunicationLogState& state);
  void relabel();
  bool fa() const;

  CommunicationLogDeps deps_;
  std::unique_ptr<CommunicationLogCubit> cubit_;
  LiveTables* live_;
  // A change that came while older entries were being read: read once they are in.
  bool changedMeanwhile_ = false;
  bool opening_ = false;
  ThemedLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  OrvaneButton* back_;
  IconButton* refresh_;
  QProgressBar* progress_;
  QStackedWidget* area_;
  QWidget* loading_;
  QWidget* errorHost_;
  ErrorView* error_ = nullptr;
  EmptyState* empty_;
  QWidget* listHost_;
  AuditFilterChip* failedOnly_;
  RecordListView* list_;
  RecordListModel<CommunicationEntry>* model_;
  QLabel* noFailed_;
  OlderRowsFooter* footer_;
};

}  // namespace qiv
