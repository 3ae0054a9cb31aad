#pragma once

#include "domain/entities/clinic_member.h"

#include <QDialog>
#include <QList>
#include <optional>

class QAbstractButton;
class QLabel;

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

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  ClinicMember member_;
  QList<UserRole> roles_;
  QList<QAbstractButton*> rows_;
  QList<QLabel*> subtitles_;
  QLabel* title_ = nullptr;
  QLabel* note_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  std::optional<UserRole> chosen_;
};

}  // namespace qiv
