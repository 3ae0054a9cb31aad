#pragma once

#include <QString>

namespace qiv {

// A random (version 4) UUID without braces, the form record ids take on the
// wire and in the store. Safe from any thread.
QString newUuid();

}  // namespace qiv
