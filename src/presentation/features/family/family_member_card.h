#pragma once

#include "domain/entities/patient.h"
#include "domain/ledger/statement_totals.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace qiv {

class AppCard;
class PatientAvatar;
class ThemedLabel;

// One member of a household: avatar, name, the head label, age and money,
// status chips, the head's star and the member's actions.
class FamilyMemberCard : public QWidget {
  Q_OBJECT
 public:
  enum class Action { makeHead, remove };

  struct View {
    Patient member;
    bool canMakeHead = false;
    bool canRemove = false;
    bool isHead = false;
    std::optional<StatementTotals> totals;  // none until the ledger arrived, or without a ledger
  };

  explicit FamilyMemberCard(std::function<void(Action, const QString&)> onAction,
                            std::function<void(const QString&)> onOpen, QWidget* parent = nullptr);
  void setView(const View& view);

  const QString& memberId() const { return view_.member.id; }
  QString nameText() const;
  QString subtitleText() const;
  bool showsHead() const { return view_.isHead; }
  // The menu's entries now offered.
  QList<Action> actions() const;
  QToolButton* menuButton() const { return menu_; }
  void trigger(Action action);

 private:
  bool fa() const;
  std::function<void(Action, const QString&)> onAction_;
  std::function<void(const QString&)> onOpen_;
  View view_;
  AppCard* card_;
  PatientAvatar* avatar_;
  ThemedLabel* name_;
  ThemedLabel* headLabel_;
  ThemedLabel* figures_;
  QWidget* chips_;
  QHBoxLayout* chipRow_;
  QLabel* star_;
  QToolButton* menu_;
};

}  // namespace qiv
