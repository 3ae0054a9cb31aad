#pragma once

// The intake link: a mail to the patient (or, for a minor without an address
// of their own, the head of the household) with the link to the pre-visit
// questionnaire; the answers come back as pending intakes.

#include "core/utils/date_time.h"
#include "domain/messaging/patient_comms.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace qiv {

class FamilyRepository;
class PatientRepository;

// How a request for the intake link ended.
enum class IntakeLinkSent {
  sent,     // the backend answered 200, whatever the body
  refused,  // the backend says the member may not contact patients
  notSent,  // any other answer, or none
};

// Offered only while the clinic's patient channel is e-mail and the member
// may contact patients (whatever their doctor scope).
bool intakeLinkOffered(PatientChannel channel, bool mayContactPatients);

// Where the link goes, always by e-mail: none for the demo patient or an
// archived one. On the e-mail channel the household's head stands in for a
// minor without an address (with a family repository; without one only the
// patient's own address counts); on any other channel only the patient's own
// address, trimmed, counts.
QCoro::Task<std::optional<CommsRecipient>> intakeLinkRecipient(Patient patient, FamilyRepository* families,
                                                               PatientRepository* patients,
                                                               PatientChannel channel = PatientComms::active(),
                                                               std::optional<DateTime> now = std::nullopt);

}  // namespace qiv
