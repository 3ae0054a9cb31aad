#pragma once

#include "presentation/features/auth/auth_page_services.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

namespace qiv {

class AuthFrame;
class LanguageCorner;
class OrvaneButton;
class ThemedLabel;
enum class ClinicSessionLoad;

// The page "/clinic-unknown": a signed-in account whose clinic this device
// could not learn because loading the clinic session failed. It checks again
// every 15 seconds by itself and on request, goes to "/home" once the session
// loads, and lets the user sign out. It never shows the failure's details.
class ClinicUnknownPage : public QWidget {
  Q_OBJECT
 public:
  using Load = std::function<QCoro::Task<ClinicSessionLoad>()>;
  static constexpr int kCheckEveryMs = 15000;

  // `retry` loads the clinic session again (none: the services' session);
  // `email` names the signed-in account in the footer.
  ClinicUnknownPage(AuthPageServices services, QString email, Load retry = {}, int checkEveryMs = kCheckEveryMs,
                    QWidget* parent = nullptr);

  OrvaneButton* retryButton() const { return retry_; }
  OrvaneButton* logOutButton() const { return logOut_; }
  LanguageCorner* languageCorner() const { return corner_; }
  bool checking() const { return checking_; }
  bool retrying() const { return retrying_; }
  bool stillNoAnswer() const { return stillNoAnswer_; }
  // The error line as shown ("" while hidden).
  QString shownStillNoAnswer() const;

  // One check of the session; `manual` when the user asked for it. Only one
  // load runs at a time: a check that finds one running only marks the
  // request, and the running one answers it.
  QCoro::Task<> check(bool manual);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refresh();
  bool sessionLoaded(ClinicSessionLoad answer) const;

  AuthPageServices s_;
  QString email_;
  Load load_;
  QTimer* timer_;
  bool checking_ = false;
  bool retrying_ = false;
  bool stillNoAnswer_ = false;

  LanguageCorner* corner_;
  QWidget* ui_ = nullptr;
  ThemedLabel* still_ = nullptr;
  OrvaneButton* retry_ = nullptr;
  OrvaneButton* logOut_ = nullptr;
};

}  // namespace qiv
