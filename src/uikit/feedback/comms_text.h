#pragma once

#include <QString>

namespace qiv {

class AppLocalizations;

// The channels a patient message goes out on.
enum class PatientChannel { email, telegram, sms };

// Why a patient message was not sent.
enum class CommsFailure {
  offline,
  notPatient,
  dailyCap,
  badAddress,
  unsupported,
  clinicPhoneMissing,
  notConfigured,
  notAllowed,
  other
};

// The text of a failed send; the channel matters only for a bad address and other failures.
QString commsFailureText(const AppLocalizations& texts, CommsFailure failure, PatientChannel channel);

class CommsChannelText {
 public:
  static QString sent(const AppLocalizations& texts, PatientChannel channel);
  static QString sendNow(const AppLocalizations& texts, PatientChannel channel);
  static QString noAddress(const AppLocalizations& texts, PatientChannel channel);
};

}  // namespace qiv
