/*
 * Hashes secrets with Argon2id and checks them against three stored forms, told apart by their
 * beginning: a current string starts with a dollar sign, a wrapped one with kWrapped, and anything
 * else is taken as a bare SHA-256 digest. Hashing throws when libsodium fails, while a mismatch is
 * just false.
 */
#include "local_backend/standin_password_hash.h"

#include <sodium.h>
#include <QCryptographicHash>
#include <atomic>
#include <stdexcept>

namespace qiv::local_backend {
namespace {

std::atomic<StandInPasswordHash::Cost> gCost{StandInPasswordHash::Cost::standard};

const QString kWrapped = QStringLiteral("sha256+");

void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not start");
}

QString legacyDigest(const QString& secret, const QString& salt) {
  return QString::fromLatin1(
      QCryptographicHash::hash((salt + u':' + secret).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString argon2(const QByteArray& secret) {
  ensureSodium();
  const bool minimal = gCost.load() == StandInPasswordHash::Cost::minimal;
  // OWASP's least for Argon2id (19 MiB, two passes) is what the program uses.
  const unsigned long long ops = minimal ? crypto_pwhash_OPSLIMIT_MIN : 2;
  // The shift turns 19 MiB into 19922944 bytes.
  const size_t mem = minimal ? crypto_pwhash_MEMLIMIT_MIN : size_t(19) << 20;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, secret.constData(), size_t(secret.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) !=
      0)
    throw std::runtime_error("password hash: out of memory");
  return QString::fromLatin1(out);
}

bool argon2Matches(const QString& stored, const QByteArray& secret) {
  ensureSodium();
  const QByteArray text = stored.toLatin1();
  return crypto_pwhash_str_verify(text.constData(), secret.constData(), size_t(secret.size())) == 0;
}

}  // namespace

void StandInPasswordHash::setCost(Cost cost) { gCost = cost; }

QString StandInPasswordHash::hash(const QString& secret) { return argon2(secret.toUtf8()); }

bool StandInPasswordHash::verify(const QString& stored, const QString& secret, const QString& legacySalt) {
  if (stored.startsWith(u'$')) return argon2Matches(stored, secret.toUtf8());
  // The Argon2id string was made from the hex digest, so the typed secret goes through
  // legacyDigest first and must give the same lowercase hex text.
  if (stored.startsWith(kWrapped))
    return argon2Matches(stored.mid(kWrapped.size()), legacyDigest(secret, legacySalt).toLatin1());
  // The comparison below reads exactly 64 bytes, so any other length, an empty string included, is
  // turned away here.
  if (stored.size() != 64) return false;
  const QByteArray expected = stored.toLatin1();
  const QByteArray actual = legacyDigest(secret, legacySalt).toLatin1();
  // Takes the same time wherever the digests differ.
  return sodium_memcmp(expected.constData(), actual.constData(), 64) == 0;
}

// True for a wrapped digest too, as it starts with kWrapped.
bool StandInPasswordHash::isLegacy(const QString& stored) { return !stored.startsWith(u'$'); }

QString StandInPasswordHash::wrapLegacy(const QString& stored) {
  // Makes a second pass harmless: a wrapped digest is not wrapped again.
  if (stored.startsWith(u'$') || stored.startsWith(kWrapped)) return stored;
  return kWrapped + argon2(stored.toLatin1());
}

}  // namespace qiv::local_backend
