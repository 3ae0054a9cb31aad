#pragma once

#include "presentation/features/team/admin_team_cubit.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <optional>

class QCheckBox;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// Chooses the doctors an assistant works for; none makes a general
// assistant. Doctors who can no longer be linked stay listed, greyed, and
// can only be unchecked. Saving a choice that would widen the assistant's
// reach asks first.
class LinksDialog : public QDialog {
  Q_OBJECT
 public:
  LinksDialog(AdminTeamState state, ClinicMember member, QWidget* parent = nullptr);

  // The links to store; none when cancelled.
  const std::optional<QStringList>& result() const { return result_; }
  QStringList linksToStore() const;
  QCheckBox* rowFor(const QString& doctorMemberId) const { return rows_.value(doctorMemberId); }
  OrvaneButton* saveButton() const { return save_; }
  QString summary() const;
  bool warnsStale() const;

 private:
  void refresh();
  QCoro::Task<> save();

  AdminTeamState state_;
  ClinicMember member_;
  QStringList choosable_;
  QStringList stale_;
  QStringList selected_;
  QHash<QString, QCheckBox*> rows_;
  ThemedLabel* summary_ = nullptr;
  ThemedLabel* staleWarning_ = nullptr;
  OrvaneButton* save_;
  std::optional<QStringList> result_;
  bool asking_ = false;
};

}  // namespace qiv
