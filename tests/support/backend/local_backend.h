#pragma once

// The local backend as the tests meet it: its classes under the tests' own
// namespace, and the throw-away certificates of its HTTPS mode.
#include "local_backend/backend_standin.h"
#include "local_backend/standin_filters.h"
#include "support/test_paths.h"

#include <QString>

namespace qiv::test {

using namespace qiv::local_backend;

// The test certificates in tls/ beside this header: "server" (127.0.0.1 and
// localhost), "other" (another host name), "expired"; "ca" signs them.
inline QString tlsFixture(const QString& name) {
  return qiv::test::testSourceDir() + QStringLiteral("/support/backend/tls/") + name;
}

}  // namespace qiv::test
