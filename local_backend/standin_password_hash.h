#pragma once

#include <QString>

namespace qiv::local_backend {

// Passwords and recovery codes as the backend keeps them: Argon2id strings
// of libsodium ("$argon2id$v=19$m=…,t=…,p=1$<salt>$<hash>"), each with its
// own salt and cost.
//
// Stores written before kept one round of salted SHA-256 (64 hex digits,
// with the account's salt). Such a password still verifies, and is hashed
// anew at its next successful sign-in; such a recovery code is wrapped in
// place ("sha256+" and an Argon2id string of that digest), since its plain
// text is gone.
class StandInPasswordHash {
 public:
  enum class Cost {
    standard,  // the program's: m = 19 MiB, t = 2
    minimal,   // libsodium's least: test programs that seed hundreds of accounts
  };
  // Process-wide: test programs lower it once in their main.
  static void setCost(Cost cost);

  static QString hash(const QString& secret);
  // Whether `secret` matches the stored form; `legacySalt` serves the old form.
  static bool verify(const QString& stored, const QString& secret, const QString& legacySalt);
  // Whether the stored form is older than the current one (a rehash is due).
  static bool isLegacy(const QString& stored);
  // An old recovery code's digest, wrapped in the current hash.
  static QString wrapLegacy(const QString& stored);
};

}  // namespace qiv::local_backend
