#pragma once

#include <QByteArray>

namespace qiv::test {

// The key of the tests' stores: a raw 256-bit key (SQLCipher's x'...' form,
// as the quarantine store uses). A passphrase would cost every open its
// key derivation (about 80 ms), more than most tests that open a store take;
// the app's own minted key goes through the store tests instead.
inline QByteArray testStoreKey() {
  return QByteArrayLiteral("x'e6a11ad1656911505d75f8246d6e966985776d74b21ff4f2ba20d46a7518241c'");
}

}  // namespace qiv::test
