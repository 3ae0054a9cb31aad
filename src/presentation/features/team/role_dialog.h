#pragma once

#include "domain/entities/clinic_member.h"

#include <QDialog>
#include <QList>
#include <optional>

class QAbstractButton;

namespace qiv {

// Picks a member's new role among the offered ones; a role the member
// cannot take (lab for a provider) stays listed, disabled, with the reason.
class RoleDialog : public QDialog {
  Q_OBJECT
 public:
  RoleDialog(ClinicMember member, QList<UserRole> roles, QWidget* parent = nullptr);

  // The role tapped; none when cancelled.
  std::optional<UserRole> chosen() const { return chosen_; }
  QAbstractButton* rowFor(UserRole role) const;
  QString subtitleOf(UserRole role) const;

 private:
  ClinicMember member_;
  QList<UserRole> roles_;
  QList<QAbstractButton*> rows_;
  std::optional<UserRole> chosen_;
};

}  // namespace qiv
