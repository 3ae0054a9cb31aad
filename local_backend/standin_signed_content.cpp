// What a signature or a completion covers, judged by the one declaration of
// each signed table (domain/entities/signed_content.h) whatever verb carries
// the signing: an insert, a whole row, a change of named columns or a patch.

#include "local_backend/standin_impl.h"
#include "local_backend/standin_row_terms.h"

#include "domain/entities/signed_content.h"
#include "domain/wrapup/signed_lines.h"

namespace qiv::local_backend {
namespace {

// A value a reader sees nothing in.
bool holdsNothing(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

StandInRefusal updateThisDesk(const QString& table, const QString& id, const QString& what) {
  return StandInRefusal{
      409, restError(QStringLiteral("QV426"),
                     QStringLiteral("update_required: this device's app signs %1 %2 without naming %3 it was shown; "
                                    "update the app on this device, then sign again")
                         .arg(table, id, what),
                     Json(toJsonText(Json{{"id", id.toStdString()}, {"table", table.toStdString()}})))};
}

StandInRefusal changedSince(const QString& table, const QString& id, const QString& what, const Json& columns) {
  return StandInRefusal{
      409, restError(QStringLiteral("QV409"), QStringLiteral("changed_on_both_sides: %1 %2%3").arg(table, id, what),
                     Json(toJsonText(Json{{"id", id.toStdString()}, {"columns", columns}})))};
}

}  // namespace

void BackendStandIn::Impl::checkSignedContent(const QString& table, const Json& existing, const Json& write,
                                              const Json& merged, const Json& bases) {
  const SignedTable* declared = signedTableOf(table);
  if (!declared) return;
  const QString id = jsonText(valueOf(existing, "id"));
  // A signature covers what its signer was shown: each covered column as
  // the write carries it or names its base. Content stored otherwise was
  // changed since by someone else, and is never signed unseen.
  Json theirs = Json::object();
  QStringList unnamed;
  for (auto it = existing.begin(); it != existing.end(); ++it) {
    if (!declared->covers(it.key())) continue;
    const Json& stored = it.value();
    const auto sent = write.find(it.key());
    const auto base = bases.find(it.key());
    if (base != bases.end()) {
      // Named over a base: it lands where the row still holds the base, or
      // holds what the write sets.
      if (!sameValue(stored, *base) && !(sent != write.end() && sameValue(stored, *sent))) theirs[it.key()] = stored;
    } else if (sent != write.end()) {
      if (!sameValue(stored, *sent)) theirs[it.key()] = stored;
    } else if (!holdsNothing(stored)) {
      unnamed.append(QString::fromStdString(it.key()));
    }
  }
  if (!theirs.empty()) throw changedSince(table, id, QString(), theirs);
  if (!declared->lines.empty()) checkSignedLines(existing, write, merged);
  // A write that names nothing of some content (a patch of the status, a
  // desk that does not know a column) never proves its signer saw it.
  if (!unnamed.isEmpty()) {
    unnamed.sort();
    throw updateThisDesk(table, id, QStringLiteral("all it signs (%1)").arg(unnamed.join(QStringLiteral(", "))));
  }
}

SignedLines BackendStandIn::Impl::heldLines(const QString& clinic, const QString& recordId) {
  const SignedTable* record = signedTableOf(u"visit_records");
  std::vector<Json> notes, entries;
  const QByteArray named = recordId.toUtf8();
  for (const SignedLineTable& lines : record->lines) {
    std::vector<Json>& rows = qstrcmp(lines.table, kVisitNoteLines) == 0 ? notes : entries;
    StandInStore::Scan scan;
    scan.table = QString::fromLatin1(lines.table);
    scan.clinic = clinic;
    store.scan(scan, [&](const StoredRow& stored) {
      if (!stored.body.contains(named)) return true;
      Json row = parseStoredRow(stored.body);
      if (jsonText(valueOf(row, lines.link)) == recordId) rows.push_back(std::move(row));
      return true;
    });
  }
  return signedLinesOf(notes, entries);
}

void BackendStandIn::Impl::checkSignedLines(const std::optional<Json>& existing, const Json& write,
                                            const Json& merged) {
  // What the signing names is the write's own: a patch that does not carry
  // the answers names no lines, whatever the stored draft holds.
  const Json answers = valueOf(write, "answers_json");
  const std::optional<Json> parsed = answers.is_string() ? tryParseJson(jsonText(answers)) : std::nullopt;
  const std::optional<SignedLines> shown = parsed && parsed->is_object() && parsed->contains("shown_lines")
                                               ? SignedLines::fromJson(parsed->at("shown_lines"))
                                               : std::nullopt;
  const QString id = jsonText(valueOf(existing ? *existing : merged, "id"));
  const QString table = QStringLiteral("visit_records");
  const SignedLines held = heldLines(clinicOfRow(table, existing ? *existing : merged), id);
  // A desk of a release before names no lines, or names them by a digest
  // that left columns of a line out (a finding's polarity, its certainty):
  // over a record that holds none it signs what it shows, its row alone;
  // over one that holds lines it is told to update.
  if (!shown || shown->form < SignedLines::kForm) {
    if (held.count == 0) return;
    throw updateThisDesk(table, id, QStringLiteral("the lines"));
  }
  if (*shown == held) return;
  // A line added, changed or removed since its signer's page showed them:
  // signed, it would stand frozen under a signature that never covered it.
  throw changedSince(table, id, QStringLiteral(" lines"), Json{{"lines", held.toJson()}});
}

}  // namespace qiv::local_backend
