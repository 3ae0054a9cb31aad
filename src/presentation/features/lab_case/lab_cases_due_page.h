#pragma once

#include "data/analytics/operations_rows.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace qiv {

class CardListView;
class EmptyState;
class ErrorView;
class LabCaseRepository;
class LabDueCardDelegate;
struct LabDueTile;
template <typename Record>
class RecordListModel;
class RecordListView;
class OperationsService;
class IconButton;
class PatientRepository;
class ThemedLabel;
class ValueWatchBase;

struct LabCasesDuePageDeps {
  OperationsService* operations = nullptr;
  LabCaseRepository* labCases = nullptr;
  PatientRepository* patients = nullptr;
  std::function<bool()> labMember;
  std::function<bool(const QString& location)> allowsLocation;
  std::function<std::optional<QString>(QWidget* screen, const std::optional<QString>& userId)> staffBy;
};

// The worklist of lab cases due back within a week or late, each marked
// received with one tap (and undone from the notice). It reads again
// whenever lab cases or patients change; one read runs at a time, and any
// number of changes during it cause exactly one more.
class LabCasesDuePage : public QWidget {
  Q_OBJECT
 public:
  explicit LabCasesDuePage(LabCasesDuePageDeps deps, QWidget* parent = nullptr);
  ~LabCasesDuePage() override;

  IconButton* allCasesButton() const { return all_; }
  EmptyState* emptyState() const { return empty_; }
  ErrorView* errorView() const { return error_; }
  // The cases listed, in their order, and what each card shows.
  QStringList shownIds() const;
  const LabDueTile* tileFor(const QString& id) const;
  RecordListView* list() const;
  // A card, its received button and its name and line as painted, in the list's viewport.
  QRect cardRect(const QString& id) const;
  QRect receivedRect(const QString& id) const;
  QStringList shownTexts(const QString& id) const;
  bool showsProgress() const;
  bool showsError() const;
  QString titleText() const;
  // Reads started so far.
  int loadsStarted() const { return loads_; }
  bool loading() const { return loading_; }

  void reload();
  void retry();
  // The case as its card showed it: the write holds only if it is still so.
  QCoro::Task<> markReceived(LabCaseDue due);
  QCoro::Task<> undoReceived(QString id, QString earlier);
  QCoro::Task<> openPatient(QString id);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> runLoads();
  void render();
  bool fa() const;
  std::optional<LabCaseDue> dueById(const QString& id) const;
  QString nameFor(const LabCaseDue& due) const;

  LabCasesDuePageDeps deps_;
  std::optional<QList<LabCaseDue>> list_;
  std::exception_ptr error_ptr_;
  bool loading_ = false;
  bool wanted_ = false;
  int loads_ = 0;
  std::unique_ptr<ValueWatchBase> caseWatch_;
  std::unique_ptr<ValueWatchBase> patientWatch_;
  ThemedLabel* title_;
  IconButton* all_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  EmptyState* empty_;
  QWidget* listArea_;
  RecordListModel<LabDueTile>* tiles_;
  CardListView* cards_;
  LabDueCardDelegate* delegate_;
};

}  // namespace qiv
