#pragma once

#include "presentation/features/lab_case/lab_case_bloc.h"
#include "presentation/features/lab_case/lab_case_editor_dialog.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class EmptyState;
class ErrorView;
class LabCaseCard;
class OrvaneButton;
class PatientRepository;
class ResponsiveGridLayout;
class ThemedLabel;

struct LabCasePageDeps {
  PatientRepository* patients = nullptr;
  // Whether the signed-in member is a lab technician, asked at each build.
  std::function<bool()> labMember;
  // The line naming a case's author (none when unknown); the roster's by default.
  std::function<std::optional<QString>(QWidget* screen, const std::optional<QString>& userId)> staffBy;
};

// The clinic's lab cases: every case not done as a card with its status
// picker, the cases finished in the last 30 days on request, and the editor
// for adding, editing and deleting one. Moving a case to a done status and
// deleting one can be undone from the notice. A lab technician sees the same
// list and moves cases along, but adds and deletes none.
class LabCasePage : public QWidget {
  Q_OBJECT
 public:
  LabCasePage(LabCaseBloc* bloc, LabCasePageDeps deps, QWidget* parent = nullptr);
  ~LabCasePage() override;

  LabCaseBloc* bloc() const { return bloc_; }
  OrvaneButton* addButton() const { return add_; }
  OrvaneButton* showFinishedChip() const { return showFinished_; }
  EmptyState* emptyState() const { return empty_; }
  ErrorView* errorView() const { return error_; }
  QString titleText() const;
  // The cards shown, active ones first, then the finished ones.
  QList<LabCaseCard*> activeCards() const { return activeOrder_; }
  QList<LabCaseCard*> finishedCards() const { return finishedOrder_; }
  QString finishedHeading() const;
  QString finishedEmptyText() const;
  bool showsProgress() const;

  // What the controls start.
  QCoro::Task<> addCase();
  QCoro::Task<> openCase(QString id);
  QCoro::Task<> changeStatus(QString id, QString value);
  // The undo of a notice, run directly (tests reach it without the notice).
  QCoro::Task<> undoStatus(LabCase labCase, QString value, QString earlier);
  QCoro::Task<> undoDelete(QString id);
  QString patientName(const QString& patientId) const;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const LabCaseState& state);
  void renderCards(const LabCaseState& state);
  bool lab() const;
  bool fa() const;
  std::optional<LabCase> caseById(const QString& id) const;

  LabCaseBloc* bloc_;
  LabCasePageDeps deps_;
  std::unique_ptr<ValueWatch<QList<Patient>>> patientWatch_;
  std::optional<QHash<QString, QString>> names_;
  std::shared_ptr<const LabCaseFailure> shownFailure_;
  ThemedLabel* title_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  QScrollArea* scroll_;
  QWidget* activeHost_;
  ResponsiveGridLayout* activeGrid_;
  EmptyState* empty_;
  OrvaneButton* showFinished_;
  ThemedLabel* finishedTitle_;
  ThemedLabel* finishedEmpty_;
  QWidget* finishedHost_;
  ResponsiveGridLayout* finishedGrid_;
  OrvaneButton* add_;
  QList<LabCaseCard*> activeOrder_;
  QList<LabCaseCard*> finishedOrder_;
};

}  // namespace qiv
