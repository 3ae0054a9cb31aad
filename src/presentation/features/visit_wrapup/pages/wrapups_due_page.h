#pragma once

#include "data/analytics/operations_rows.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;

namespace qiv {

class Database;
class EmptyState;
class LiveTables;
class OrvaneButton;
class RecordListView;
class ThemedLabel;
template <typename Record>
class RecordListModel;

struct WrapupsDuePageDeps {
  // The member's visits whose wrap-up is still to sign; none: not available.
  std::function<QCoro::Task<QList<WrapupDue>>()> backlog;
  std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointmentsOf;
  // Opens the visit's wrap-up; ends when that page is closed again.
  std::function<QCoro::Task<>(QWidget* context, Appointment appointment)> openWrapup;
  // A change of the visits or their records as stored (a pull, another
  // window) reads the list again; none: it is read on opening and returning only.
  Database* db = nullptr;
};

// The member's finished visits of the last 30 days whose record is not
// signed yet, oldest first; a row opens the visit's wrap-up, and the list is
// read again when that closes or what it stands on changes, so a visit
// signed meanwhile, here or on another desk, leaves it.
class WrapupsDuePage : public QWidget {
  Q_OBJECT
 public:
  explicit WrapupsDuePage(WrapupsDuePageDeps deps, QWidget* parent = nullptr);
  ~WrapupsDuePage() override;

  // None until the first read ended.
  const std::optional<QList<WrapupDue>>& due() const { return due_; }
  // The rows' keys ("wrapupDue:" and the appointment id), in their order.
  QStringList shownKeys() const;
  RecordListView* list() const { return list_; }
  EmptyState* emptyState() const { return empty_; }
  bool showsProgress() const;
  bool showsEmpty() const;
  int loadsEnded() const { return loadsEnded_; }

  QCoro::Task<> load();
  QCoro::Task<> open(WrapupDue due);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  bool fa() const;

  WrapupsDuePageDeps deps_;
  LiveTables* live_;
  std::optional<QList<WrapupDue>> due_;
  int loadsStarted_ = 0;
  int loadsEnded_ = 0;
  OrvaneButton* back_;
  ThemedLabel* title_;
  QStackedLayout* stack_;
  QWidget* progress_;
  EmptyState* empty_;
  RecordListModel<WrapupDue>* rows_;
  RecordListView* list_;
};

}  // namespace qiv
