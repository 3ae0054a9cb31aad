#pragma once

#include "core/utils/json.h"

namespace qiv {

// A value as text: a string as it is, null as "", anything else as its JSON
// text (3, 7.5, 3.0, true, an object or list).
QString jsonAsText(const Json& value);

}  // namespace qiv
