#pragma once

#include "core/utils/json.h"

#include <QMap>
#include <QString>

namespace qiv {

// Capability code (the capability's name) to granted (true) or withdrawn (false).
using CapabilityMap = QMap<QString, bool>;

// The one tolerant reader of capability maps (session, member and role rows):
// an object is used as it is, a non-empty text is decoded as JSON; anything
// else is empty. Only entries whose value is a JSON boolean are kept.
CapabilityMap parseCapabilities(const Json& value);
CapabilityMap parseCapabilities(const QString& text);
// The JSON object of a map, and its compact text.
Json capabilitiesJson(const CapabilityMap& map);

}  // namespace qiv
