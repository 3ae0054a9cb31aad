#pragma once

#include "presentation/features/onboarding/clinic_details.h"
#include "presentation/features/onboarding/clinic_setup_services.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QWidget>

namespace qiv {

class AuthErrorRow;
class AuthFrame;
class ClinicDetailsFields;
class OrvaneButton;
class TextEditingController;

// The page "/onboarding/clinic-details": a clinic that finished its setup
// but lacks one of its six identity details gives them here, once. Only
// saving (or signing out) leaves it. Fields the user has not touched follow
// the clinic's settings as they change; touched ones keep what was typed.
class ClinicDetailsPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  explicit ClinicDetailsPage(ClinicSetupServices services, QWidget* parent = nullptr);

  ClinicDetails details() const;
  bool saving() const { return saving_; }
  QString saveError() const { return saveError_; }
  const QMap<QString, QString>& refused() const { return refused_; }
  ClinicDetailsFields* fields() const { return fields_; }
  OrvaneButton* saveButton() const { return save_; }
  TextEditingController* controller(const QString& key) const;
  const QString& country() const { return country_; }

  QCoro::Task<> save();
  // Typed details not saved yet ask before the page closes (a sign-out included).
  QCoro::Task<bool> confirmLeaving() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void seed(bool all);
  void edited(const QString& key);

  ClinicSetupServices s_;
  QMap<QString, TextEditingController*> text_;
  QString country_;
  QSet<QString> touched_;
  QMap<QString, QString> refused_;
  bool saving_ = false;
  QString saveError_;

  QWidget* ui_ = nullptr;
  AuthFrame* frame_ = nullptr;
  ClinicDetailsFields* fields_ = nullptr;
  AuthErrorRow* error_ = nullptr;
  OrvaneButton* save_ = nullptr;
  OrvaneButton* signOut_ = nullptr;
};

}  // namespace qiv
