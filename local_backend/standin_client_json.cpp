#include "local_backend/standin_client_json.h"

#include "core/utils/json_scan.h"

namespace qiv::local_backend {

std::optional<Json> readClientJson(QByteArrayView text) {
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const std::string_view view(text.data(), size_t(text.size()));
  if (!isJsonTextWithin(view, kMaxClientJsonDepth)) return std::nullopt;
  Json parsed = Json::parse(view.begin(), view.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace qiv::local_backend
