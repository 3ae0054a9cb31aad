#pragma once

#include "domain/follow_ups/follow_up_list_data.h"
#include "presentation/features/follow_ups/follow_up_card.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace qiv {

class PatientTitle;

class PatientRepository;

class CardListView;
class EmptyState;
class ErrorView;
class FollowUpActions;
class FollowUpCarePanels;
class VisitWrapupRepository;
class OrvaneButton;
template <typename T>
class ValueWatch;

struct PatientFollowUpsPageDeps {
  // The patient's live list (every status), made anew by Retry.
  std::function<std::unique_ptr<ValueWatch<FollowUpListData>>()> watch;
  FollowUpActions* actions = nullptr;
  std::function<DateTime()> now;
  std::function<bool()> showValue;
  std::optional<QString> userId;
  // The care panels of post-op cards read the visit's signed wrap-up; none: no panels.
  VisitWrapupRepository* wrapups = nullptr;
  // Whose record the page is: its title names them; none names no one.
  PatientRepository* patients = nullptr;
  // What the next automatic message needs; none while this build sends none.
  std::function<std::optional<FollowUpMessagePlan>()> messagePlan;
};

// One patient's follow-ups ("/patients/:id/follow-ups"), open ones first in
// the worklist's order, then the finished ones newest first, each a full
// card with its buttons and menu; an add button for members who may contact
// patients.
class PatientFollowUpsPage : public QWidget {
  Q_OBJECT
 public:
  PatientFollowUpsPage(PatientFollowUpsPageDeps deps, QString patientId, QWidget* parent = nullptr);
  ~PatientFollowUpsPage() override;

  QLabel* title() const { return title_; }
  QStackedWidget* area() const { return area_; }
  EmptyState* empty() const { return empty_; }
  OrvaneButton* addButton() const { return add_; }
  CardListView* list() const { return list_; }
  // The listed follow-ups' ids, in order.
  QStringList listed() const;
  const FollowUpCardTile* tileOf(const QString& followUpId) const;
  void retry();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  bool fa() const;
  void press(const QString& id, const QString& button);

  PatientFollowUpsPageDeps deps_;
  QString patientId_;
  std::unique_ptr<ValueWatch<FollowUpListData>> watch_;
  std::optional<FollowUpListData> data_;
  std::optional<QString> error_;
  QLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  OrvaneButton* add_;
  QStackedWidget* area_;
  QWidget* errorHost_;
  ErrorView* errorView_ = nullptr;
  EmptyState* empty_;
  RecordListModel<FollowUpCardTile>* model_;
  CardListView* list_;
  FollowUpCarePanels* care_;
};

}  // namespace qiv
