#pragma once

#include "core/utils/json.h"
#include "support/app/app_harness.h"

#include <initializer_list>
#include <utility>

namespace qiv::test {

// The ways to reach support the clinic's server offers, as the keys of its
// client configuration ("support_phone", "support_whatsapp", ...) and their values.
inline void offerSupportContacts(AppHarness& app, std::initializer_list<std::pair<const char*, const char*>> contacts) {
  for (const auto& [key, value] : contacts)
    app.backend().putRow(QStringLiteral("client_config"), Json{{"id", key}, {"key", key}, {"value", value}});
}

}  // namespace qiv::test
