/*
 * Checks that an update manifest passes only when its exact bytes carry a signature made by the
 * expected key. Keys come from seeds of one repeated byte, and body, signature and public key then
 * go to the code under test. Reading adds further checks after the signature, for UTF-8 and for a
 * JSON object, and the refusal text tells which one stopped it.
 */
#include "domain/update/update_signature.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const QByteArray kBody = R"({"version":"1.3.0","platforms":{"windows":{"url":"https://dl.example/s.exe"}}})";

// The seed has to be 32 bytes long: for 31 or 33 fromSeed gives nothing, and dereferencing an
// empty optional is undefined. Different fill characters act as different signers.
UpdateSigningKey keyOf(char fill) { return *UpdateSigningKey::fromSeed(QByteArray(32, fill)); }

TEST(UpdateSignatureTest, OnlyTheExactBytesUnderTheBuiltInKeyPass) {
  const auto maker = keyOf('m');
  const QString signature = maker.sign(kBody);
  EXPECT_TRUE(isUpdateManifestSigned(kBody, signature, maker.publicKey()));
  EXPECT_TRUE(isUpdateManifestSigned(kBody, QStringLiteral(" ") + signature + QStringLiteral("\n"), maker.publicKey()));

  QByteArray raised = kBody;
  raised.replace("1.3.0", "1.3.1");
  // A trailing space does not change what the JSON means, so refusing it shows that the signature
  // covers raw bytes, not parsed content.
  QByteArray spaced = kBody + ' ';
  struct Case {
    const char* what;
    QByteArray body;
    QString signature;
    QByteArray key;
  };
  // Each row changes one argument of the accepted call. The cut signature is decoded, shortened to
  // 63 bytes and encoded again, so it is still valid base64 and just its length is wrong.
  const Case refused[] = {
      {"another version", raised, signature, maker.publicKey()},
      {"one more byte", spaced, signature, maker.publicKey()},
      {"another signer", kBody, keyOf('x').sign(kBody), maker.publicKey()},
      {"another key", kBody, signature, keyOf('x').publicKey()},
      {"no signature", kBody, QString(), maker.publicKey()},
      {"not base64", kBody, QStringLiteral("!") + signature.mid(1), maker.publicKey()},
      {"cut signature", kBody, QString::fromLatin1(QByteArray::fromBase64(signature.toLatin1()).left(63).toBase64()),
       maker.publicKey()},
      {"short key", kBody, signature, maker.publicKey().left(31)},
      {"no key", kBody, signature, QByteArray()},
  };
  for (const auto& c : refused) EXPECT_FALSE(isUpdateManifestSigned(c.body, c.signature, c.key)) << c.what;
}

TEST(UpdateSignatureTest, AKeyComesOnlyFromAFullSeedAndTheSameSeedGivesTheSameKey) {
  EXPECT_FALSE(UpdateSigningKey::fromSeed(QByteArray(31, 'm')));
  EXPECT_FALSE(UpdateSigningKey::fromSeed(QByteArray(33, 'm')));
  EXPECT_EQ(keyOf('m').publicKey(), keyOf('m').publicKey());
  EXPECT_NE(keyOf('m').publicKey(), keyOf('x').publicKey());
  EXPECT_EQ(keyOf('m').publicKey().size(), updateSigningPublicKeyBytes);
}

// Turns a refusal into its text. A manifest that is read gives a marker instead, so a wrong
// acceptance shows up in the comparison.
QString readRefusal(const QByteArray& body, const QString& signature, const QByteArray& key) {
  try {
    readSignedUpdateManifest(body, signature, key);
  } catch (const UpdateManifestFormatError& error) {
    return error.text();
  }
  return QStringLiteral("<read>");
}

TEST(UpdateSignatureTest, ASignedManifestIsReadAndAnyOtherRefusedBeforeItsTextIsRead) {
  const auto maker = keyOf('m');
  EXPECT_EQ(readSignedUpdateManifest(kBody, maker.sign(kBody), maker.publicKey()).version, "1.3.0");
  EXPECT_EQ(readRefusal(kBody, keyOf('x').sign(kBody), maker.publicKey()), "update manifest is not signed");
  EXPECT_EQ(readRefusal(kBody, QString(), maker.publicKey()), "update manifest is not signed");
  // Signed bytes are still only a manifest when they are UTF-8 and one.
  const QByteArray latin1 = "{\"version\":\"1.3.0\",\"notes\":{\"en\":\"caf\xe9\"}}";
  // The signature over these bytes is good, so the refusal comes from the next check: 0xE9
  // followed by a quote is not valid UTF-8.
  EXPECT_EQ(readRefusal(latin1, maker.sign(latin1), maker.publicKey()), "update manifest is not UTF-8");
  const QByteArray array = R"(["1.3.0"])";
  EXPECT_EQ(readRefusal(array, maker.sign(array), maker.publicKey()), "update manifest is not a JSON object");
}

}  // namespace
}  // namespace qiv
