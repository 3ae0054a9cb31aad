#pragma once

#include "core/utils/json.h"

#include <QString>

namespace qiv {

// Removes from free text what must not leave the device or reach the log:
// SQL values, secrets and tokens, addresses' query strings, e-mail local
// parts, user folder names, phone numbers and (for routes) record ids.
// The one set of these patterns in the program.
class ErrorScrubber {
 public:
  // The full scrub, for texts that leave the device and for every log line:
  // every secret shape (tokens, hashes, key-value secrets whatever their
  // spelling and quoting, one-time codes, PINs and exit codes after their
  // word, recovery codes, invitation codes, mobile tickets, device secrets,
  // temporary passwords), in Latin and Persian digits alike; and every
  // secret the app names in its own English and Persian words (password,
  // "گذرواژه", temporary password, invitation code, recovery code, mobile)
  // as "word: value", "word value" and "word is value".
  static QString scrub(const QString& text);
  // The full scrub and more, for what a person outside the clinic reads (a
  // support request's diagnostics): national ids, whole e-mail addresses
  // and SQL text with whatever values it held.
  static QString scrubForSupport(const QString& text);
  static QString scrubRoute(const QString& text);
  static QString withoutIds(const QString& text);
  static QString withoutSqlValues(const QString& text);
  static QString normalizeDigits(const QString& text);
  // A copy whose string values are scrubbed; keys and order stay.
  static Json scrubMap(const Json& map);

  // Keeps the first one or two characters of an address's local part.
  static QString maskEmails(const QString& text);
  // The user's own home folder becomes "~", and the folder name of any other
  // home where a path begins "<user>".
  static QString withoutUserFolders(const QString& text);
};

}  // namespace qiv
