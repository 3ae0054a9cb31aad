// The reading of an intake's `conditions_json` under libFuzzer: the text
// comes from the server (pulled intakes and patients' own intake links), so
// whatever it holds may give no more than the limits allow and must never
// crash or throw.
//
// CI runs it as a smoke, a fixed number of inputs (ctest -R intake_conditions_fuzz). By hand:
//   build/<preset>/tests/qiv_intake_conditions_fuzzer -runs=1000000 <empty folder>

#include "domain/forms/intake_constants.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const qiv::ParsedConditions parsed = qiv::IntakeConstants::parseConditions(text);
  if (parsed.codes.size() > qiv::IntakeConstants::kMaxConditionCodes) std::abort();
  for (const QString& code : parsed.codes)
    if (code.size() > qiv::IntakeConstants::kMaxConditionCodeLength) std::abort();
  if (parsed.unreadable && !parsed.codes.isEmpty()) std::abort();
  return 0;
}
