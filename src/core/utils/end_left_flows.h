#pragma once

namespace qiv {

// Runs the turns in which flows whose senders went are resumed: a few, since
// each may post the next. Where the event loop has already ended (at exit, at
// the end of a test) a flow left waiting would otherwise keep its frame for
// ever.
void endLeftFlows(int turns = 20);

}  // namespace qiv
