#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/patient.h"
#include "domain/messaging/patient_channels.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class FamilyRepository;
class PatientRepository;

// Where one message goes: the address on the active channel, and the head of
// household when the message goes to them on behalf of a minor.
struct CommsRecipient {
  QString address;
  std::optional<Patient> head;

  friend bool operator==(const CommsRecipient&, const CommsRecipient&) = default;
};

// The one source of who may be messaged, on which channel and at which
// address. Everything that messages a patient asks here first. The channel
// defaults to this build's active one; a build listing other channels
// passes its own.
class PatientComms {
 public:
  static PatientChannel active() { return activePatientChannel(buildPatientChannels()); }
  // "sms", "telegram" or "email": the code the communication log keeps.
  static QString channel(PatientChannel channel = active());
  static bool smsActive(PatientChannel channel = active()) { return channel == PatientChannel::sms; }
  static bool telegramActive(PatientChannel channel = active()) { return channel == PatientChannel::telegram; }
  static bool messengerActive(PatientChannel channel = active()) { return channel != PatientChannel::email; }

  // Never the demo patient nor an archived one.
  static bool isReachable(const Patient& patient);
  // Why an unreachable patient gets nothing.
  static QString notReachableText(bool fa, const Patient& patient);
  // The patient's own address on the channel, or none.
  static std::optional<QString> addressOf(const Patient& patient, PatientChannel channel = active());
  // A stored handle as it is sent: without invisible marks, in Latin digits,
  // trimmed, a bare user name with "@" in front; none when nothing is left.
  static std::optional<QString> telegramAddress(const std::optional<QString>& handle);
  // Under 18 on the calendar day of `now`, read as it stands.
  static bool isMinor(const Patient& patient, const DateTime& now);
  // Without storage: a minor without an address of their own reaches the
  // head given, when the head is another reachable member of the household.
  static std::optional<CommsRecipient> recipientFor(const Patient& patient, const DateTime& now,
                                                    const std::optional<Patient>& head = std::nullopt,
                                                    PatientChannel channel = active());
  // With the household and its head read from storage; a failed read counts
  // as no head and is never reported.
  static QCoro::Task<std::optional<CommsRecipient>> resolve(Patient patient, FamilyRepository& families,
                                                            PatientRepository& patients,
                                                            std::optional<DateTime> now = std::nullopt,
                                                            PatientChannel channel = active());
};

}  // namespace qiv
