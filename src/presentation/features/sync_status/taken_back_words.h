#pragma once

// What stands now of a change the clinic's record did not keep, and what is
// left for the member to do, where the record says more than the cause: a
// consent whose text changed before her signature reached the clinic is to be
// signed again over the text as it stands, and a plan line whose completion
// was refused is still planned work, named by its procedure and tooth, not
// billed.

#include "data/sync/take_backs.h"

#include <QString>

namespace qiv {

// The sentence after the change's line; empty where the line says it all.
QString syncTakenBackStanding(bool fa, const take_backs::TakenBack& change);

}  // namespace qiv
