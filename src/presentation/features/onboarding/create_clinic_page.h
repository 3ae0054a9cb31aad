#pragma once

#include "presentation/features/auth/auth_page_services.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class AppTextField;
class AuthErrorRow;
class AuthFrame;
class CreateClinicDatasource;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

struct CreateClinicPageServices {
  // The state holder, the preferences (the remembered invite code), the
  // session; signing out uses them too.
  AuthPageServices auth;
  CreateClinicDatasource* clinics = nullptr;
  // Stops the sync engine and starts the session services again, which loads
  // the clinic session anew.
  std::function<QCoro::Task<>()> restartSession;
  // The signed-in account, named in the footer.
  QString email;
};

// The page "/onboarding/create-clinic" of a signed-in account that belongs to
// no clinic: it creates a clinic (then the setup wizard opens) or joins one
// with an invite code (then home). A code remembered on this device leads:
// the page opens on its join card and joins by itself once shown.
class CreateClinicPage : public QWidget {
  Q_OBJECT
 public:
  explicit CreateClinicPage(CreateClinicPageServices services, QWidget* parent = nullptr);

  TextEditingController* name() const { return name_; }
  TextEditingController* code() const { return code_; }
  bool creating() const { return creating_; }
  bool joining() const { return joining_; }
  bool inviteFirst() const { return inviteFirst_; }
  bool showsJoin() const { return showJoin_; }
  bool showsCreate() const { return showCreate_; }
  // The shown refusal in the interface language now; empty when none.
  QString createError() const;
  QString joinError() const;
  QString title() const;

  QCoro::Task<> submit();
  QCoro::Task<> join();
  // Reloads the session once; enters the clinic it now names.
  QCoro::Task<> retryUnknown();
  // Restarts the session services; true when a real clinic came and the page went home.
  QCoro::Task<bool> enterClinic();

  // The messages of the codes, in the interface language.
  static QString createErrorText(bool fa, const QString& code);
  static QString joinErrorText(bool fa, const QString& code);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void refresh();
  QCoro::Task<> dropHeldInvite();

  CreateClinicPageServices s_;
  TextEditingController* name_;
  TextEditingController* code_;
  bool creating_ = false;
  bool joining_ = false;
  // Kept as codes and worded when shown, so a change of language rewords them.
  std::optional<QString> createErrorCode_;
  std::optional<QString> joinErrorCode_;
  bool inviteFirst_ = false;
  bool showJoin_ = false;
  bool showCreate_ = true;
  bool firstShown_ = false;
  bool retryWhenShown_ = false;

  QWidget* ui_ = nullptr;
  AuthFrame* frame_ = nullptr;
  QWidget* createCard_ = nullptr;
  QWidget* joinCard_ = nullptr;
  QWidget* divider_ = nullptr;
  AppTextField* nameField_ = nullptr;
  AppTextField* codeField_ = nullptr;
  AuthErrorRow* createErrorRow_ = nullptr;
  AuthErrorRow* joinErrorRow_ = nullptr;
  ThemedLabel* joinLine_ = nullptr;
  OrvaneButton* createButton_ = nullptr;
  OrvaneButton* joinButton_ = nullptr;
  OrvaneButton* revealJoin_ = nullptr;
  OrvaneButton* revealCreate_ = nullptr;
  OrvaneButton* signOut_ = nullptr;
};

}  // namespace qiv
