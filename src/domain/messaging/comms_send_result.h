#pragma once

#include "core/utils/code_enum.h"

#include <QString>
#include <optional>

namespace qiv {

// Why a patient message was not sent.
enum class CommsFailure {
  offline,             // no answer: the message may or may not have gone out
  notPatient,          // the backend has no such address on the patient's record
  dailyCap,            // the clinic's daily limit of messages is reached
  badAddress,          // empty, malformed, refused by the provider, or more than one recipient
  unsupported,         // an SMS the SMS function does not carry (kind, missing time or amount)
  clinicPhoneMissing,  // the SMS needs the clinic's phone number
  notConfigured,       // SMS is switched off for the clinic
  notAllowed,          // the member may not contact patients
  other
};

template <>
struct EnumCodes<CommsFailure> {
  using E = CommsFailure;
  static constexpr std::string_view type = "CommsFailure";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(offline, "offline"),
                                             QIV_CODE(notPatient, "notPatient"),
                                             QIV_CODE(dailyCap, "dailyCap"),
                                             QIV_CODE(badAddress, "badAddress"),
                                             QIV_CODE(unsupported, "unsupported"),
                                             QIV_CODE(clinicPhoneMissing, "clinicPhoneMissing"),
                                             QIV_CODE(notConfigured, "notConfigured"),
                                             QIV_CODE(notAllowed, "notAllowed"),
                                             QIV_CODE(other, "other")};
  static constexpr E fallback = E::other;
};

// The one outcome of a send: accepted (no failure), or a failure kind.
struct CommsSendResult {
  std::optional<CommsFailure> failure;
  // The backend stamped the reminder the request named as sent.
  bool stamped = false;
  // The text the backend says went out (SMS only).
  std::optional<QString> sentText;

  bool ok() const { return !failure; }
  // A failure is never stamped and carries no text.
  static CommsSendResult failed(CommsFailure kind) { return {kind, false, std::nullopt}; }

  friend bool operator==(const CommsSendResult&, const CommsSendResult&) = default;
};

}  // namespace qiv
