#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

// Why a typed PIN cannot be used (declaration order is the order of checks).
enum class PinProblem { notDigits, tooShort, tooLong };

// A PIN is 4 to 8 ASCII digits. Anything but 0-9 (Persian digits included:
// the lock screen converts them first) is notDigits; then the length.
std::optional<PinProblem> pinProblem(const QString& pin);

// Salted PBKDF2-HMAC-SHA256 hashes of app-lock PINs, stored as
// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>" (16-byte salt,
// 32-byte key). The stored count is what verifies, so hashes written with an
// older, lower count stay readable down to a floor; `needsRehash` tells the
// caller to replace them once the PIN has been proven. A count below the
// floor (a synced form of one iteration) matches nothing: it would hand an
// offline guesser the code at once.
class PinHasher {
 public:
  static constexpr char kAlgorithm[] = "pbkdf2-sha256";
  // The cost of every new hash. A PIN has few possible values, so the
  // derivation cost is what slows a guesser who has the stored text; each
  // unlock waits for one derivation (about a tenth of a second on a clinic
  // desktop's core).
  static constexpr int kIterations = 310000;
  // A stored count above this is refused rather than run: it would keep the
  // derivation busy for minutes.
  static constexpr int kMaxIterations = 10000000;
  // The least stored count that verifies (the lowest any build wrote).
  static constexpr int kMinIterations = 10000;
  static constexpr int kSaltBytes = 16;
  static constexpr int kKeyBytes = 32;

  // Both run the derivation on a worker thread and resume on the caller's loop.
  static QCoro::Task<QString> hash(QString pin, int iterations = kIterations);
  // `floor`: the least count accepted (a lowered test cost passes its own).
  static QCoro::Task<bool> verify(QString pin, QString stored, int floor = kMinIterations);

  // The same, on the calling thread.
  static QString hashNow(const QString& pin, int iterations = kIterations);
  static bool verifyNow(const QString& pin, const QString& stored, int floor = kMinIterations);

  // A well-formed hash whose count is below the given cost.
  static bool needsRehash(const QString& stored, int iterations = kIterations);
};

}  // namespace qiv
