#pragma once

#include "domain/interview/catalog_file_info.h"

namespace qiv::test {

// How a test takes a rulebook no dentist approved, for its length; the
// programs' main uses it as it ships, as the demo does.
class UnreviewedRulebookScope {
 public:
  explicit UnreviewedRulebookScope(UnreviewedRulebook use) : before_(unreviewedRulebook()) {
    setUnreviewedRulebook(use);
  }
  ~UnreviewedRulebookScope() { setUnreviewedRulebook(before_); }
  UnreviewedRulebookScope(const UnreviewedRulebookScope&) = delete;
  UnreviewedRulebookScope& operator=(const UnreviewedRulebookScope&) = delete;

 private:
  UnreviewedRulebook before_;
};

}  // namespace qiv::test
