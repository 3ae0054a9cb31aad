#include "local_backend/standin_whole_rows.h"

#include "local_backend/standin_impl.h"
#include "local_backend/standin_request_reader.h"
#include "local_backend/standin_row_terms.h"
#include "local_backend/standin_write_order.h"

#include <QSet>

namespace qiv::local_backend {
namespace {

// How far past the server's clock a desk's stamp may run: the margin a
// first pull reads back before its mark. A row stamped later could not be
// placed in time.
constexpr qint64 kStampSkewMicros = 300LL * 1000 * 1000;

const QSet<QString> kHowItLands = {QStringLiteral("updated_at"), QStringLiteral("changed_columns")};

StandInRefusal stale(const QString& why) {
  return StandInRefusal{409, restError(QStringLiteral("PT409"), QStringLiteral("stale_write: ") + why)};
}

}  // namespace

bool namesItsColumns(const StandInRequest& request) {
  bool ok = false;
  const int release = request.header("x-client-release").trimmed().toInt(&ok);
  return ok && release >= kNamedColumnsRelease;
}

void checkWholeRow(const StandInRequest& request, const QString& table, const std::optional<Json>& existing,
                   const Json& write, const Json& merged, qint64 nowMicros) {
  if (!existing || columnWiseWrite(write) || !BackendStandIn::Impl::serverStamps(table, write)) return;
  if (changesOnly(*existing, merged, kHowItLands)) return;
  if (namesItsColumns(request))
    throw StandInRefusal{
        400, restError(QStringLiteral("23514"),
                       QStringLiteral("unnamed_whole_row: a write over a stored row of \"%1\" names the columns it "
                                      "changes (changed_columns, with changed_from); a row goes whole only where the "
                                      "server holds none")
                           .arg(table))};
  // A desk of the release before: what its row was read from is told by
  // nothing but its stamp, as that release's server judged it.
  if (isDeleted(*existing) && !isDeleted(merged)) {
    QSet<QString> bringsBack = kHowItLands;
    bringsBack.insert(QStringLiteral("deleted"));
    if (!changesOnly(*existing, merged, bringsBack))
      throw stale(QStringLiteral("the row was removed on another device; a copy never brings it back with its edit"));
  }
  const Json sent = valueOf(write, "updated_at");
  const std::optional<qint64> at = sent.is_string() ? instantMicros(jsonText(sent)) : std::nullopt;
  if (!at) throw stale(QStringLiteral("a whole row over a stored row carries no readable updated_at"));
  if (*at > nowMicros + kStampSkewMicros) throw stale(QStringLiteral("updated_at is later than the server's clock"));
  const Json held = valueOf(*existing, "updated_at");
  const std::optional<qint64> storedAt = held.is_string() ? instantMicros(jsonText(held)) : std::nullopt;
  if (storedAt && *at < *storedAt) throw stale(QStringLiteral("the stored row is newer than this write"));
}

}  // namespace qiv::local_backend
