// One check of a typed secret against its stored hash, as the screens wait
// for it: the staff exit code on the patient-mode pad (60,000 iterations) and
// the app-lock PIN (310,000), each derived on the hasher's worker thread and
// answered on the caller's loop. The stored forms are written the way every
// earlier build wrote them, so the counts and keys they hold are kept as is.
// Goal: one check within 300 ms on one core. The baseline, interleaved: the
// bare PBKDF2-HMAC-SHA256 derivation of the same count and salt on the
// calling thread, so the ratio is what the check adds around it.
#include "bench_goal.h"
#include "bench_patients.h"

#include "core/security/pin_hasher.h"
#include "domain/interview/exit_code.h"

#include <openssl/evp.h>
#include <QPasswordDigestor>

namespace qiv::bench {
namespace {

QByteArray fixedSalt() { return QByteArray::fromHex("8c1f42a7d03e5b6914c2e7f05a9b3d61"); }

// A stored form made by Qt's own PBKDF2, as older builds derived them.
QString storedForm(const QByteArray& secret, int iterations) {
  const QByteArray key =
      QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret, fixedSalt(), iterations, 32);
  return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
      .arg(iterations)
      .arg(QString::fromLatin1(fixedSalt().toBase64()), QString::fromLatin1(key.toBase64()));
}

QByteArray bareDerivation(const QByteArray& secret, int iterations) {
  const QByteArray salt = fixedSalt();
  QByteArray key(32, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                        int(salt.size()), iterations, EVP_sha256(), 32,
                        reinterpret_cast<unsigned char*>(key.data())) != 1)
    qFatal("the baseline could not derive");
  return key;
}

struct Check {
  const char* name;
  QByteArray secret;
  int iterations;
  std::function<bool(QString typed, QString stored)> verify;
};

void oneCheck() {
  const Check checks[] = {
      {"staff exit code on the pad", "482915", kExitCodeIterations,
       [](QString typed, QString stored) { return runTask(verifyExitCode(typed, stored)); }},
      {"app-lock PIN", "2468", PinHasher::kIterations,
       [](QString typed, QString stored) { return runTask(PinHasher::verify(typed, stored)); }},
  };
  for (const Check& check : checks) {
    const QString stored = storedForm(check.secret, check.iterations);
    const QString secret = QString::fromLatin1(check.secret);
    // Typed right, then one digit off: both take one derivation.
    bool right = true, wrong = false;
    int turn = 0;
    qsizetype sink = 0;
    const Paired paired = interleave(
        9,
        [&] {
          if (turn++ % 2 == 0) right = right && check.verify(secret, stored);
          else wrong = wrong || check.verify(secret.left(secret.size() - 1) + u'0', stored);
        },
        [&] { sink += bareDerivation(check.secret, check.iterations).size(); });
    report({QStringLiteral("one check of the %1 (%2 iterations, stored by an earlier build)")
                .arg(QLatin1String(check.name))
                .arg(check.iterations),
            millis(paired.subject), millis(paired.baseline) + QStringLiteral(" (bare derivation)"),
            ratioText(paired.ratio), QStringLiteral("<= 300 ms on one core, the stored form verified"),
            right && !wrong && sink > 0 && paired.subject.median <= 0.300});
  }
}
QIV_BENCH_GOAL(oneCheck);

}  // namespace
}  // namespace qiv::bench
