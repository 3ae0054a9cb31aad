#pragma once

#include "presentation/features/team/admin_team_cubit.h"

#include <QDialog>
#include <QHash>
#include <optional>

class QRadioButton;

namespace qiv {

class OrvaneButton;

// What the provider link dialog closed with: a provider id, or none to unlink.
struct ProviderLinkChoice {
  std::optional<QString> providerId;
};

// Chooses the schedule provider a member is linked to. Providers linked to
// someone else or held for an open invitation are shown, disabled, with who
// holds them.
class ProviderLinkDialog : public QDialog {
  Q_OBJECT
 public:
  ProviderLinkDialog(ClinicMember member, AdminTeamState state, QWidget* parent = nullptr);

  // None when cancelled.
  const std::optional<ProviderLinkChoice>& choice() const { return choice_; }
  // The "Not linked" row under the empty id.
  QRadioButton* rowFor(const QString& providerId) const { return rows_.value(providerId); }
  QString subtitleOf(const QString& providerId) const { return subtitles_.value(providerId); }
  OrvaneButton* saveButton() const { return save_; }

 private:
  void pick(const std::optional<QString>& providerId);

  ClinicMember member_;
  AdminTeamState state_;
  std::optional<QString> current_;
  std::optional<QString> picked_;
  QHash<QString, QRadioButton*> rows_;
  QHash<QString, QString> subtitles_;
  OrvaneButton* save_;
  std::optional<ProviderLinkChoice> choice_;
};

}  // namespace qiv
