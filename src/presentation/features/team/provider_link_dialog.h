#pragma once

#include "presentation/features/team/admin_team_cubit.h"

#include <QDialog>
#include <QHash>
#include <optional>

class QRadioButton;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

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

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  // One row: "Not linked" (no provider) or a provider, with whoever holds it.
  struct Option {
    std::optional<Provider> provider;
    std::optional<ClinicMember> taker;
    std::optional<PendingInvitation> holder;
    QRadioButton* row = nullptr;
    // Under a row someone else holds.
    ThemedLabel* subtitle = nullptr;
  };
  void retranslate();
  void pick(const std::optional<QString>& providerId);

  ClinicMember member_;
  AdminTeamState state_;
  std::optional<QString> current_;
  std::optional<QString> picked_;
  QHash<QString, QRadioButton*> rows_;
  QHash<QString, QString> subtitles_;
  QList<Option> options_;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* heading_ = nullptr;
  ThemedLabel* intro_ = nullptr;
  ThemedLabel* empty_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* save_ = nullptr;
  std::optional<ProviderLinkChoice> choice_;
};

}  // namespace qiv
