#pragma once

#include "domain/team/clinic_member_repository.h"
#include "presentation/features/team/team_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QWidget;

namespace qiv {

class AdminTeamCubit;
class AuditFilterChip;
class AppTextField;
class OrvaneButton;
class SyncStatus;
class TextEditingController;
class ThemedLabel;
struct AdminTeamState;

// Invites a person: a preset (or a role and provider flag set by hand), a
// name for the roster, an optional phone, the schedule provider of a
// provider and the doctor of an assistant. "Create code" mints the
// invitation on the server and closes with it.
class InviteWizard : public QDialog {
  Q_OBJECT
 public:
  enum class Preset { dentist, assistant, frontDesk, lab, advanced };

  // `viewer` is asked once, the first time the wizard needs it; `sync` (may
  // be null) tells whether the device is offline while the wizard is open.
  InviteWizard(AdminTeamCubit& cubit, std::function<TeamViewer()> viewer, SyncStatus* sync = nullptr,
               QWidget* parent = nullptr);

  // The role and provider flag the current preset stands for.
  std::pair<UserRole, bool> resolved() const;
  const std::optional<MintedInvitation>& minted() const { return minted_; }

  Preset preset() const { return preset_; }
  void choosePreset(Preset preset);
  void chooseAdvancedRole(UserRole role);
  void setAdvancedProvider(bool on);
  // None: not linked / a general assistant.
  void chooseProvider(const std::optional<QString>& providerId);
  void chooseDoctor(const std::optional<QString>& doctorMemberId);

  AuditFilterChip* chip(Preset preset) const;
  AppTextField* nameField() const { return name_; }
  AppTextField* phoneField() const { return phone_; }
  QComboBox* roleList() const { return roleList_; }
  QCheckBox* providerSwitch() const { return providerSwitch_; }
  QComboBox* providerList() const { return providerList_; }
  QComboBox* doctorList() const { return doctorList_; }
  OrvaneButton* createButton() const { return create_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  QString shownError() const;
  QString nameError() const;
  bool busy() const { return busy_; }
  bool offline() const { return offline_; }
  void reject() override;

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void retranslate();
  const TeamViewer& viewer();
  void rebuild();
  // The height the wrapped texts need at the dialog's width.
  void fitHeight();
  void fillProviders(const AdminTeamState& state);
  void fillDoctors(const AdminTeamState& state);
  void submit();
  QCoro::Task<> submitNow();
  void setBusy(bool busy);

  AdminTeamCubit& cubit_;
  std::function<TeamViewer()> viewerSource_;
  std::optional<TeamViewer> viewer_;
  Preset preset_ = Preset::dentist;
  UserRole advancedRole_ = UserRole::receptionist;
  bool advancedProvider_ = false;
  std::optional<QString> doctor_;
  std::optional<QString> provider_;
  bool busy_ = false;
  bool nameMissing_ = false;
  bool offline_ = false;
  std::optional<MintedInvitation> minted_;
  // The refusal's code while its sentence is shown.
  std::optional<QString> failure_;

  QList<AuditFilterChip*> chips_;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* description_;
  TextEditingController* nameText_;
  TextEditingController* phoneText_;
  AppTextField* name_;
  AppTextField* phone_;
  QWidget* advanced_;
  ThemedLabel* roleHeading_;
  QComboBox* roleList_;
  QCheckBox* providerSwitch_;
  ThemedLabel* providerNote_;
  QWidget* providerBox_;
  ThemedLabel* providerHeading_;
  QComboBox* providerList_;
  QWidget* doctorBox_;
  ThemedLabel* doctorHeading_;
  QComboBox* doctorList_;
  ThemedLabel* doctorNote_;
  ThemedLabel* offlineNote_;
  ThemedLabel* error_;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* create_ = nullptr;
};

}  // namespace qiv
