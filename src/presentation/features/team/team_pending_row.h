#pragma once

#include "presentation/features/team/admin_team_cubit.h"

#include <QWidget>

class QLabel;

namespace qiv {

class OrvaneButton;
class Spinner;
class ThemedLabel;

// One open invitation: who it is for, the role, the phone, its expiry, and
// "Revoke" for a viewer who may withdraw it.
class TeamPendingRow : public QWidget {
  Q_OBJECT
 public:
  explicit TeamPendingRow(QWidget* parent = nullptr);

  // `phone` formats the contact phone as an isolated run.
  void setInvitation(const PendingInvitation& invitation, const AdminTeamState& state, bool mayManage, bool fa,
                     const std::function<QString(const QString&)>& phone);
  const PendingInvitation& invitation() const { return invitation_; }
  QString title() const;
  QString subtitle() const;
  bool subtitleIsError() const { return expired_; }
  OrvaneButton* revokeButton() const { return revoke_; }
  bool showsSpinner() const;

 Q_SIGNALS:
  void revokeAsked(const QString& invitationId);

 private:
  PendingInvitation invitation_;
  QLabel* glyph_;
  ThemedLabel* title_;
  ThemedLabel* subtitle_;
  Spinner* spinner_;
  OrvaneButton* revoke_;
  bool expired_ = false;
};

}  // namespace qiv
