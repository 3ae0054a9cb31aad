#pragma once

#include "presentation/features/family/family_page_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QProgressBar;

namespace qiv {

class AppCard;
class EmptyState;
class FamilyMemberCard;
class OrvaneButton;
class PatientCoverageSource;
class ResponsiveGridLayout;
class ThemedLabel;

// What the household page's actions need besides its state.
struct FamilyPageDeps {
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  // Null: insurance coverages are not on this device.
  PatientCoverageSource* coverages = nullptr;
  // Opens a location ("/patients/<id>"); none: the page's router pushes it.
  std::function<void(const QString&)> open;
};

// The household of one patient: its members with the head first, the
// combined balance, the household's insurance notes, and the actions (create
// the household, add or move a member in, remove one, make one head), each
// confirmed where it changes someone's family insurance and undoable from
// its notice. The page is kept current by its state holder; a household
// changed meanwhile is reported and nothing is written.
class FamilyPage : public QWidget {
  Q_OBJECT
 public:
  FamilyPage(FamilyPageBloc* bloc, FamilyPageDeps deps, QWidget* parent = nullptr);
  ~FamilyPage() override;

  FamilyPageBloc* bloc() const { return bloc_; }
  // Back to the patient: the page under this one, else the patient's page.
  OrvaneButton* backButton() const { return back_; }
  void goBack();
  QString titleText() const;
  OrvaneButton* addButton() const { return addButton_; }
  EmptyState* emptyState() const { return empty_; }
  // The member cards in the order shown.
  QList<FamilyMemberCard*> memberCards() const;
  // The notes above the members, in order.
  QStringList noteTexts() const;
  // The balance card's rows ("label: amount") or its waiting/unavailable line.
  QStringList balanceLines() const;
  bool showsProgress() const;

  // The actions, as the buttons and menus start them.
  QCoro::Task<> createFamily();
  QCoro::Task<> addMember();
  QCoro::Task<> removeMember(QString memberId);
  QCoro::Task<> makeHead(QString memberId);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const FamilyPageState& s);
  void renderBody(const FamilyPageState& s);
  void renderBalance(const FamilyPageState& s);
  void changedElsewhere();
  void noticeWithUndo(const QString& text, std::function<QCoro::Task<bool>()> undo);
  // Each holder's coverages, named in the language a dialog shows them in.
  QCoro::Task<QHash<QString, QList<PatientCoverage>>> familyPolicies(QList<std::optional<QString>> holders);
  bool fa() const;

  FamilyPageBloc* bloc_;
  FamilyPageDeps deps_;
  ThemedLabel* title_;
  ThemedLabel* subtitle_;
  QStackedLayout* stack_;
  QWidget* progress_;
  EmptyState* empty_;
  QScrollArea* scroll_;
  QVBoxLayout* notes_;
  AppCard* balanceCard_;
  ThemedLabel* balanceTitle_;
  QVBoxLayout* balanceRows_;
  QProgressBar* balanceProgress_;
  QVBoxLayout* headNoteBox_;
  ResponsiveGridLayout* grid_;
  QHash<QString, FamilyMemberCard*> cards_;
  QList<FamilyMemberCard*> order_;
  OrvaneButton* back_ = nullptr;
  OrvaneButton* addButton_;
  bool busy_ = false;
};

}  // namespace qiv
