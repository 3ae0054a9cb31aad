/*
 * Builds the refusal's message from the constructor parameters, since the base class is
 * initialized before the members.
 */
#include "domain/access/access_refused.h"

namespace qiv {

AccessRefused::AccessRefused(Capability capability, AccessRefusal reason)
    : AppException(QStringLiteral("AccessRefused: %1 %2").arg(capabilityName(capability), code(reason))),
      capability_(capability),
      reason_(reason) {}

}  // namespace qiv
