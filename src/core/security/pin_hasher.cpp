#include "core/security/pin_hasher.h"

#include <openssl/evp.h>
#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QRandomGenerator>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace qiv {

namespace {

struct ParsedHash {
  int iterations = 0;
  QByteArray salt;
  QByteArray key;
};

std::optional<QByteArray> fromBase64(const QString& text) {
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

std::optional<ParsedHash> parse(const QString& stored, int floor = 1) {
  const QStringList parts = stored.split(u'$');
  if (parts.size() != 4 || parts[0] != QLatin1String(PinHasher::kAlgorithm)) return std::nullopt;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < std::max(floor, 1) || iterations > PinHasher::kMaxIterations) return std::nullopt;
  auto salt = fromBase64(parts[2]);
  auto key = fromBase64(parts[3]);
  // A key of another length can never match a derived one.
  if (!salt || !key || key->size() != PinHasher::kKeyBytes) return std::nullopt;
  return ParsedHash{iterations, *salt, *key};
}

// PBKDF2 (RFC 8018) with HMAC-SHA256, by libcrypto: its HMAC keeps the
// keyed inner and outer states and copies them for each iteration, and its
// SHA-256 uses the processor's hashing instructions. Qt's HMAC hashed both
// key pads again on every iteration (four compressions where two do) through
// a SHA-256 fed a byte at a time, and took ten times as long for the same key.
QByteArray derive(const QString& pin, const QByteArray& salt, int iterations) {
  const QByteArray password = pin.toUtf8();
  QByteArray key(PinHasher::kKeyBytes, Qt::Uninitialized);
  const int ok = PKCS5_PBKDF2_HMAC(
      password.constData(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
      int(salt.size()), iterations, EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char*>(key.data()));
  // Only an allocation failing inside libcrypto gets here, where no key can be trusted.
  if (ok != 1) qFatal("the PIN's key could not be derived");
  return key;
}

}  // namespace

std::optional<PinProblem> pinProblem(const QString& pin) {
  for (QChar c : pin) {
    if (c < u'0' || c > u'9') return PinProblem::notDigits;
  }
  if (pin.size() < 4) return PinProblem::tooShort;
  if (pin.size() > 8) return PinProblem::tooLong;
  return std::nullopt;
}

QString PinHasher::hashNow(const QString& pin, int iterations) {
  QByteArray salt(kSaltBytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(salt.begin(), salt.end());
  const QByteArray key = derive(pin, salt, iterations);
  return QStringList{QLatin1String(kAlgorithm), QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                     QString::fromLatin1(key.toBase64())}
      .join(u'$');
}

bool PinHasher::verifyNow(const QString& pin, const QString& stored, int floor) {
  const auto parsed = parse(stored, floor);
  if (!parsed) return false;
  const QByteArray derived = derive(pin, parsed->salt, parsed->iterations);
  if (derived.size() != parsed->key.size()) return false;
  // Every byte is visited, so the time taken says nothing about where a
  // wrong PIN first differs.
  unsigned char difference = 0;
  for (qsizetype i = 0; i < derived.size(); ++i) difference |= static_cast<unsigned char>(derived[i] ^ parsed->key[i]);
  return difference == 0;
}

bool PinHasher::needsRehash(const QString& stored, int iterations) {
  const auto parsed = parse(stored);
  return parsed && parsed->iterations < iterations;
}

QCoro::Task<QString> PinHasher::hash(QString pin, int iterations) {
  co_return co_await QtConcurrent::run([pin, iterations] { return hashNow(pin, iterations); });
}

QCoro::Task<bool> PinHasher::verify(QString pin, QString stored, int floor) {
  co_return co_await QtConcurrent::run([pin, stored, floor] { return verifyNow(pin, stored, floor); });
}

}  // namespace qiv
