#pragma once

#include <QString>
#include <optional>

namespace qiv {

// The patient's answer to a reminder, as stored in `confirmation_status`:
// "unconfirmed", "sent", "confirmed", "declined" or "left_message".
struct ConfirmationStatus {
  // Never fails: older spellings map onto the five codes, anything else
  // (a missing value included) is "unconfirmed".
  static QString normalize(const std::optional<QString>& value);
  // The confirmation screens show: a declined or confirmed answer stands,
  // otherwise a visit already confirmed in the flow shows as confirmed.
  static QString effective(const std::optional<QString>& confirmation, const std::optional<QString>& visitStatus);
};

}  // namespace qiv
