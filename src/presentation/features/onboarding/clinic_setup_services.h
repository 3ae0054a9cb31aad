#pragma once

#include "presentation/features/auth/auth_page_services.h"

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace qiv {

class AnalyticsService;
class ClinicConfig;
class ClinicMemberRepository;
class HelpGuides;
class ClinicSettingsRepository;
class SyncStatus;

// What the setup wizard and the clinic details page use; the composition
// root fills it. Without a settings repository nothing is saved.
struct ClinicSetupServices {
  // Signing out (with its confirmation), the session and the language.
  AuthPageServices auth;
  ClinicSettingsRepository* settings = nullptr;
  ClinicConfig* config = nullptr;
  // The signed-in account, named in the footer.
  QString email;
  // The mobile the signed-in owner's account proved by its code, as its
  // session holds it: empty for another member, or an account that proved none.
  std::function<QString()> provenMobile;
  // The chairs the clinic's appointments use, once they are pulled; none:
  // the configuration's chairs stay.
  AnalyticsService* analytics = nullptr;
  SyncStatus* sync = nullptr;
  // Whether the member may open a location (the import of the first move);
  // none opens every one.
  std::function<bool(const QString& location)> allowsLocation;
  // The guide sheets; without them the wizard offers no help button.
  HelpGuides* help = nullptr;
  // Where the owner's answer whether she treats patients goes; without it
  // the wizard does not ask.
  ClinicMemberRepository* members = nullptr;
};

// The sentence for a failed save of the clinic's setup: the shared message
// when the error words itself (settings not loaded yet, a write the server
// refused), else "Couldn't save your setup. Try again.".
QString setupSaveFailureText(const QWidget* page, const std::exception& error);

}  // namespace qiv
