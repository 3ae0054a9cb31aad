/*
 * Hashes the four warning types over the same fields their equality compares, so warnings that are
 * equal also hash alike. A field hashed here but not compared there would let one warning sit in a
 * hash set twice.
 */
#include "domain/prescriptions/rx_safety_report.h"

namespace qiv {

namespace {

size_t optionalHash(const std::optional<double>& v, size_t seed) { return v ? ::qHash(*v, seed) : seed ^ 0x5bd1e995; }
size_t optionalHash(const std::optional<int>& v, size_t seed) { return v ? ::qHash(*v, seed) : seed ^ 0x5bd1e995; }

}  // namespace

size_t qHash(const RxAllergyWarning& w, size_t seed) { return qHashMulti(seed, w.drug, w.allergy, w.crossReaction); }

size_t qHash(const RxInteractionWarning& w, size_t seed) { return qHashMulti(seed, w.drug, w.other, w.reason); }

size_t qHash(const RxDoseWarning& w, size_t seed) {
  size_t h = qHashMulti(seed, w.kind, w.ingredient);
  h = optionalHash(w.value, h);
  h = optionalHash(w.days, h);
  return qHashMulti(h, w.joinedDrugs());
}

size_t qHash(const RxPatientFactorWarning& w, size_t seed) { return qHashMulti(seed, w.drug, w.kind); }

}  // namespace qiv
