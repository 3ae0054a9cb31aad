#include "local_backend/standin_shown_state.h"

#include "local_backend/standin_frozen_rows.h"

namespace qiv::local_backend {

void checkShownStateFirst(BackendStandIn::Impl& impl, const StandInCaller& caller, const QString& table,
                          const std::optional<Json>& existing, const Json& merged, const Json& bases) {
  // Whoever may write no row of the table is told so, whatever its page showed.
  if (caller.anon || !impl.mayWriteSomeRowOf(caller, table)) return;
  checkRemovalOverItsBase(table, existing, merged, bases);
}

}  // namespace qiv::local_backend
