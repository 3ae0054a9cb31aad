/*
 * Fixes the build's channel list and picks the active channel from such a list by precedence,
 * whatever order the list is in.
 */
#include "domain/messaging/patient_channels.h"

namespace qiv {

QList<CommsChannel> buildPatientChannels() { return {CommsChannel::sms, CommsChannel::inAppOnly}; }

PatientChannel activePatientChannel(const QList<CommsChannel>& channels) {
  if (channels.contains(CommsChannel::sms)) return PatientChannel::sms;
  if (channels.contains(CommsChannel::telegram)) return PatientChannel::telegram;
  return PatientChannel::email;
}

}  // namespace qiv
