/*
 * Tells from a refused write's exception whether a check constraint kept the stored row as it is,
 * and compares a server row with what was sent. The signed-record test narrows the fixed-row test,
 * and the row comparison stands apart from both.
 */
#include "data/sync/fixed_rows.h"

#include "core/errors/backend_errors.h"
#include "core/utils/sync_date.h"
#include "data/sync/changed_columns.h"

namespace qiv {
namespace {

// An instant as the wire writes it: "2026-01-31T08:00:00" and on.
std::optional<DateTime> wireInstant(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // The length test keeps text[10] in range; a plain date such as "2026-01-31" is no instant here.
  if (text.size() < 19 || text[10] != 'T') return std::nullopt;
  return SyncDate::parse(value);
}

}  // namespace

bool refusesChangeToFixedRow(const std::exception& error) {
  const auto* rest = dynamic_cast<const RestApiException*>(&error);
  return rest && rest->code() == u"23514" && rest->message().contains(QLatin1String("_unchanged\""));
}

bool refusesChangeToSignedRecord(const std::exception& error) {
  const auto* rest = dynamic_cast<const RestApiException*>(&error);
  // The first test must stay first: it is false when `rest` is null.
  return refusesChangeToFixedRow(error) && rest->message().contains(QLatin1String("\"signed_visit_record_unchanged\""));
}

bool serverRowHolds(const Json& serverRow, const Json& sent) {
  if (!serverRow.is_object() || !sent.is_object()) return false;
  for (auto it = sent.begin(); it != sent.end(); ++it) {
    if (it.key() == "updated_at" || it.key() == "created_at" || describesTheWrite(it.key())) continue;
    const auto there = serverRow.find(it.key());
    // A column missing there counts as a difference, while further server columns are ignored.
    if (there == serverRow.end()) return false;
    if (*there == it.value()) continue;
    const auto a = wireInstant(*there);
    const auto b = wireInstant(it.value());
    if (!a || !b || *a != *b) return false;
  }
  return true;
}

}  // namespace qiv
