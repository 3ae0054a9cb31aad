/*
 * Checks a detached Ed25519 signature over the raw manifest bytes with libsodium, and makes such
 * signatures from a seed. Reading goes from signature to UTF-8 to JSON, each step running only
 * when the one before it succeeded. Both entry points into libsodium, the check and fromSeed,
 * first make sure the library is initialized.
 */
#include "domain/update/update_signature.h"

#include <sodium.h>
#include <QStringDecoder>

namespace qiv {
namespace {

// The result is kept for the whole run: after a failed start every check answers false and
// fromSeed gives none.
bool sodiumReady() {
  // sodium_init is safe to call again and from several threads.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool isUpdateManifestSigned(const QByteArray& manifestBytes, const QString& signatureBase64,
                            const QByteArray& publicKey) {
  // libsodium takes the key as a bare pointer and reads a fixed length, so a shorter array would
  // be read past its end.
  if (!sodiumReady() || publicKey.size() != qsizetype(crypto_sign_PUBLICKEYBYTES)) return false;
  // Without the abort option Qt skips characters outside the alphabet, and a damaged signature
  // text could still decode.
  const auto decoded =
      QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != qsizetype(crypto_sign_BYTES)) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                                     reinterpret_cast<const unsigned char*>(manifestBytes.constData()),
                                     quint64(manifestBytes.size()),
                                     reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

UpdateManifest readSignedUpdateManifest(const QByteArray& manifestBytes, const QString& signatureBase64,
                                        const QByteArray& publicKey) {
  if (!isUpdateManifestSigned(manifestBytes, signatureBase64, publicKey)) {
    throw UpdateManifestFormatError(QStringLiteral("update manifest is not signed"));
  }
  // Bad bytes become replacement characters instead of failing, and the conversion runs on
  // assignment to the QString, so hasError is asked only after it.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(manifestBytes);
  if (utf8.hasError()) throw UpdateManifestFormatError(QStringLiteral("update manifest is not UTF-8"));
  return UpdateManifest::parse(text);
}

std::optional<UpdateSigningKey> UpdateSigningKey::fromSeed(const QByteArray& seed) {
  if (!sodiumReady() || seed.size() != qsizetype(crypto_sign_SEEDBYTES)) return std::nullopt;
  UpdateSigningKey key;
  // Both buffers get their full size first because libsodium writes through the raw pointers.
  key.secret_.resize(crypto_sign_SECRETKEYBYTES);
  key.public_.resize(crypto_sign_PUBLICKEYBYTES);
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(key.public_.data()),
                           reinterpret_cast<unsigned char*>(key.secret_.data()),
                           reinterpret_cast<const unsigned char*>(seed.constData()));
  return key;
}

QByteArray UpdateSigningKey::publicKey() const { return public_; }

QString UpdateSigningKey::sign(const QByteArray& manifestBytes) const {
  QByteArray signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(manifestBytes.constData()), quint64(manifestBytes.size()),
                       reinterpret_cast<const unsigned char*>(secret_.constData()));
  return QString::fromLatin1(signature.toBase64());
}

}  // namespace qiv
