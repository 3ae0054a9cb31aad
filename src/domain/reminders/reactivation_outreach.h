#pragma once

#include "domain/reminders/reactivation_candidate.h"

#include <QString>
#include <exception>

namespace qiv {

// The strongest reason to write to a lapsed patient: planned treatment
// outranks a late check-up; a balance alone gives the general reason.
enum class OutreachReason { treatment, recall, general };
OutreachReason outreachReasonOf(const ReactivationCandidate& candidate);

// A prepared win-back message: the subject and the message staff may edit,
// and the greeting and sign-off that go around it unseen.
struct OutreachDraft {
  QString subject;
  QString body;
  QString greeting;
  QString signOff;

  // The greeting, the message and the sign-off, each trimmed, the empty ones
  // left out, a blank line between them.
  QString textAround(const QString& message) const;

  friend bool operator==(const OutreachDraft&, const OutreachDraft&) = default;
};

// The draft of a candidate, in Persian or English; `clinicName` is the name
// on the clinic's documents.
OutreachDraft buildReactivationDraft(const ReactivationCandidate& candidate, const QString& clinicName, bool persian);

// The send button: the recipient is settled (found, or its lookup failed,
// which the send repeats), nothing runs, the message is not blank, and on
// e-mail the subject is not blank either.
bool canSendOutreach(const QString& message, bool busy, bool hasRecipientOrError, bool needsSubject,
                     const QString& subject);

// A generic send failure counts as offline while the device is offline or
// when the error caught is an offline one.
bool outreachFailedOffline(bool deviceOffline, const std::exception_ptr& error);

}  // namespace qiv
