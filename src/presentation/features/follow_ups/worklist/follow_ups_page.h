#pragma once

#include "domain/entities/clinic_member.h"
#include "presentation/features/follow_ups/follow_up_card.h"
#include "presentation/features/follow_ups/worklist/follow_ups_cubit.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace qiv {

class CardListView;
class EmptyState;
class FollowUpCarePanels;
class VisitWrapupRepository;
class ErrorView;
class FollowUpActions;
class OrvaneButton;
class Spinner;

struct FollowUpsPageDeps {
  FollowUpsCubit::Deps cubit;
  FollowUpActions* actions = nullptr;
  // The clinic's active doctors, for the doctor filter; a failure leaves it out.
  std::function<QCoro::Task<QList<Provider>>()> providers;
  // Whether money values may be shown (the reporting surface), asked on each drawing.
  std::function<bool()> showValue;
  std::optional<QString> userId;
  // The care panels of post-op cards read the visit's signed wrap-up; none: no panels.
  VisitWrapupRepository* wrapups = nullptr;
  // What the next automatic message needs; none while this build sends none.
  std::function<std::optional<FollowUpMessagePlan>()> messagePlan;
};

// The clinic's follow-up worklist ("/follow-ups"): the filters, then the
// sections Overdue, Today, Coming up, Booked and Finished (the last folded
// until opened), each a grid of painted follow-up cards with their buttons
// and menu; an add button for members who may contact patients.
class FollowUpsPage : public QWidget {
  Q_OBJECT
 public:
  FollowUpsPage(FollowUpsPageDeps deps, FollowUpOwner owner, bool openAdd, QWidget* parent = nullptr);
  ~FollowUpsPage() override;

  FollowUpsCubit& cubit() const { return *cubit_; }
  QStackedWidget* area() const { return area_; }
  EmptyState* empty() const { return empty_; }
  // The line that says how many open follow-ups are due past the list's days.
  ThemedLabel* laterLine() const { return later_; }
  OrvaneButton* addButton() const { return add_; }
  OrvaneButton* ownerChip(FollowUpOwner owner) const { return owners_.value(int(owner)); }
  OrvaneButton* urgentChip() const { return urgent_; }
  OrvaneButton* providerChip() const { return provider_; }
  OrvaneButton* kindChip(const QString& code) const { return kinds_.value(code); }
  // The shown sections' headings, top to bottom.
  QStringList sectionTitles() const;
  // The list that shows a section, and a follow-up's tile when listed.
  CardListView* sectionList(FollowUpSection section) const;
  const FollowUpCardTile* tileOf(const QString& followUpId) const;
  void toggleFinished();
  // What a card's button or menu entry starts.
  void press(const QString& followUpId, const QString& button);
  void choose(const QString& followUpId, FollowUpMenuAction action);
  QList<FollowUpMenuAction> menuOf(const QString& followUpId) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct SectionView {
    QWidget* box = nullptr;
    QLabel* head = nullptr;
    OrvaneButton* fold = nullptr;  // the finished section's heading
    RecordListModel<FollowUpCardTile>* model = nullptr;
    CardListView* list = nullptr;
  };
  void render();
  void relabel();
  bool fa() const;
  void apply(FollowUpFilter filter);
  QCoro::Task<> loadProviders();
  void openMenu(const QString& followUpId, const QPoint& at);
  std::optional<FollowUp> followUpOf(const QString& id) const;

  FollowUpsPageDeps deps_;
  std::unique_ptr<FollowUpsCubit> cubit_;
  QList<Provider> providers_;
  bool finishedOpen_ = false;
  QLabel* title_;
  OrvaneButton* add_;
  QStackedWidget* area_;
  Spinner* loading_;
  QWidget* errorHost_;
  ErrorView* error_ = nullptr;
  QWidget* content_;
  QWidget* filters_;
  QHash<int, OrvaneButton*> owners_;
  OrvaneButton* urgent_;
  OrvaneButton* provider_;
  QHash<QString, OrvaneButton*> kinds_;
  SectionView sections_[5];
  FollowUpCarePanels* care_;
  EmptyState* empty_;
  ThemedLabel* later_ = nullptr;
};

}  // namespace qiv
