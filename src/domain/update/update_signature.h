#pragma once

#include "domain/update/update_types.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qiv {

// The maker signs the exact bytes of each update manifest with Ed25519 and
// publishes the signature beside it, in base64; the app trusts a manifest,
// fetched or kept from an earlier run, only when the signature checks against
// the public key it was built with.

// The 32 bytes of an Ed25519 public key.
inline constexpr qsizetype updateSigningPublicKeyBytes = 32;

// Whether `signatureBase64` (64 bytes in standard base64, surrounding
// whitespace allowed) signs exactly `manifestBytes` under `publicKey`. False
// for a key or signature of the wrong form.
bool isUpdateManifestSigned(const QByteArray& manifestBytes, const QString& signatureBase64,
                            const QByteArray& publicKey);

// The manifest of a fetched or kept body and its signature, checked before
// anything in it is read. Throws UpdateManifestFormatError when the signature
// does not check ("update manifest is not signed"), the bytes are not UTF-8
// ("update manifest is not UTF-8") or UpdateManifest::parse refuses the text.
UpdateManifest readSignedUpdateManifest(const QByteArray& manifestBytes, const QString& signatureBase64,
                                        const QByteArray& publicKey);

// The signing side, for the release tools and the local backend's demo
// manifest: a key made from its 32-byte seed, kept as a deployment setting.
class UpdateSigningKey {
 public:
  // None unless the seed is 32 bytes.
  static std::optional<UpdateSigningKey> fromSeed(const QByteArray& seed);
  QByteArray publicKey() const;
  // The base64 signature isUpdateManifestSigned accepts for these bytes.
  QString sign(const QByteArray& manifestBytes) const;

 private:
  UpdateSigningKey() = default;
  QByteArray secret_;
  QByteArray public_;
};

}  // namespace qiv
