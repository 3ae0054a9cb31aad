#pragma once

#include "presentation/features/team/admin_team_cubit.h"
#include "uikit/theme/orvane_colors.h"

#include <QLabel>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace qiv {

class Spinner;
class ThemedLabel;

// A small rounded label: a role badge (filled) or a tag (outlined in its colour).
class TeamTag : public QLabel {
  Q_OBJECT
 public:
  enum class Look { badge, highlightedBadge, tag };
  TeamTag(const QString& text, Look look, QColor OrvaneColors::*color, QWidget* parent = nullptr);

 private:
  void restyle();
  Look look_;
  QColor OrvaneColors::*color_;
};

// One member of the roster: avatar, label with role badges, tags, last
// check-in, and the member's actions (a spinner while a call runs, a
// shield when there are none).
class TeamMemberRow : public QWidget {
  Q_OBJECT
 public:
  explicit TeamMemberRow(QWidget* parent = nullptr);

  void setMember(const ClinicMember& member, const AdminTeamState& state, const TeamViewer& viewer, bool fa);
  const ClinicMember& member() const { return member_; }
  QString label() const;
  QStringList tags() const;
  QString lastCheckIn() const;
  QString avatarText() const;
  // The offered actions, in menu order.
  const QList<TeamAction>& actions() const { return actions_; }
  QMenu* menu() const { return menu_; }
  QToolButton* menuButton() const { return menuButton_; }
  bool showsShield() const;
  QString shieldTip() const;
  bool showsSpinner() const;

 Q_SIGNALS:
  void actionChosen(const QString& memberId, qiv::TeamAction action);

 private:
  // Everything the row is drawn from: a new roster state leaves the rows it
  // does not change as they are, so a pulled change of one member redraws one.
  struct Drawn {
    ClinicMember member;
    QString label, providerName, assistant;
    bool linkProblem = false, busy = false, self = false, fa = false;
    std::optional<DateTime> seen;
    QList<TeamAction> actions;
    QString look;  // the theme's colours and fonts the row uses
    bool operator==(const Drawn&) const = default;
  };

  ClinicMember member_;
  std::optional<Drawn> drawn_;
  QList<TeamAction> actions_;
  QLabel* avatar_;
  ThemedLabel* title_;
  QWidget* badges_;
  QHBoxLayout* badgeRow_;
  QWidget* tags_;
  QHBoxLayout* tagRow_;
  ThemedLabel* seen_;
  Spinner* spinner_;
  QToolButton* menuButton_;
  QMenu* menu_;
  QLabel* shield_;
};

}  // namespace qiv
