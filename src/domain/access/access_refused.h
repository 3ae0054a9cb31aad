#pragma once

#include "core/errors/app_exception.h"
#include "domain/access/permission_catalog.h"

namespace qiv {

enum class AccessRefusal {
  // The member does not hold the capability (or is not an active member of a real clinic).
  notHeld,
  // The member holds it for some patients, not for this one (the doctor scope).
  outsideScope,
  // Whether the patient lies in the doctor scope could not be read; the
  // write is refused and may be tried again.
  scopeUndecided,
};

template <>
struct EnumCodes<AccessRefusal> {
  using E = AccessRefusal;
  static constexpr std::string_view type = "AccessRefusal";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(notHeld, "notHeld"), QIV_CODE(outsideScope, "outsideScope"),
                                             QIV_CODE(scopeUndecided, "scopeUndecided")};
};

// A write the signed-in member may not make. Thrown by the write check of
// the repositories before anything is written; nothing of the write stays.
// Its text names the capability and the reason, never a record.
class AccessRefused : public AppException, public KnownFailure {
 public:
  AccessRefused(Capability capability, AccessRefusal reason);
  Capability capability() const { return capability_; }
  AccessRefusal reason() const { return reason_; }
  // Only an undecided scope check may succeed when tried again.
  bool retryable() const { return reason_ == AccessRefusal::scopeUndecided; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  Capability capability_;
  AccessRefusal reason_;
};

}  // namespace qiv
