#pragma once

#include "data/wrapup/visit_wrapup_signer.h"

namespace qiv {

class ServiceRegistry;
class VisitWrapupRepository;

// The stores a wrap-up's signing writes through, from the session's services,
// the record itself written through `wrapups`.
VisitWrapupSigner::Stores wrapupSignerStores(ServiceRegistry& registry, VisitWrapupRepository& wrapups);

}  // namespace qiv
