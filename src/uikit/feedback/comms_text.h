#pragma once

#include "domain/messaging/comms_send_result.h"
#include "domain/messaging/patient_channels.h"

#include <QString>

namespace qiv {

class AppLocalizations;

// The text of a failed send; the channel matters only for a bad address and other failures.
QString commsFailureText(const AppLocalizations& texts, CommsFailure failure, PatientChannel channel);

class CommsChannelText {
 public:
  static QString sent(const AppLocalizations& texts, PatientChannel channel);
  static QString sendNow(const AppLocalizations& texts, PatientChannel channel);
  static QString noAddress(const AppLocalizations& texts, PatientChannel channel);
};

}  // namespace qiv
