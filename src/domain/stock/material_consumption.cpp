/*
 * Works out, from ledger rows alone, which row id the next take or return of a planned material
 * carries and how much a return puts back. Both plans count the material's returns and build the
 * id from that count, so a repeated take meets its own row, while a recorded return moves the
 * material on to a fresh cycle. Nothing here writes a row: the plans are plain values, and their
 * answers are only as complete as the rows passed in. The rest turns stored notes into display
 * text and reads, updates and writes the materials remembered per procedure.
 */
#include "domain/stock/material_consumption.h"

#include "core/utils/json.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/stock/inventory_stock.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {
namespace {

// Both prefixes are four characters long, which the `mid(4)` in oldBuildUndos relies on. Rows
// already stored carry them, so a changed prefix would no longer match those rows.
const QString kUse = QStringLiteral("use:");
const QString kRet = QStringLiteral("ret:");
const QString kCustomCode = QStringLiteral("CUSTOM");

// A blank note counts as none, so a take and a correction that both lack a note are never paired
// merely because their notes are equal.
std::optional<QString> trimmedNoteOrNone(const std::optional<QString>& note) {
  if (!note) return std::nullopt;
  const QString t = note->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// The id breaks ties between equal times, so the pairing comes out the same whatever order the
// rows arrive in.
bool olderFirst(const InventoryTransaction* a, const InventoryTransaction* b) {
  if (a->at != b->at) return a->at < b->at;
  return a->id < b->id;
}

// Returns of the older form: a positive "correction" with the note of the
// take it cancels, dated not before it; each pairs with one take.
std::vector<std::pair<DateTime, const InventoryTransaction*>> oldBuildUndos(
    const std::vector<InventoryTransaction>& rows) {
  // The take ids whose cycle already has a "ret:" row: "ret:m1:0" yields "use:m1:0". Such takes
  // are left out below, otherwise a correction with the same note could count as a second return
  // of the same cycle.
  QSet<QString> returnedUses;
  for (const auto& r : rows)
    if (r.id.startsWith(kRet)) returnedUses.insert(kUse + r.id.mid(4));
  std::vector<const InventoryTransaction*> takes;
  std::vector<const InventoryTransaction*> corrections;
  for (const auto& r : rows) {
    if (r.id.startsWith(kUse) && r.delta < 0 && trimmedNoteOrNone(r.note) && !returnedUses.contains(r.id))
      takes.push_back(&r);
    if (r.reason == InventoryTxnReason::correction && r.delta > 0 && trimmedNoteOrNone(r.note))
      corrections.push_back(&r);
  }
  std::sort(takes.begin(), takes.end(), olderFirst);
  std::sort(corrections.begin(), corrections.end(), olderFirst);
  std::vector<bool> paired(corrections.size(), false);
  std::vector<std::pair<DateTime, const InventoryTransaction*>> out;
  // Oldest take first, each claiming the earliest free correction that fits. With equal item and
  // note, takes at 10 and 12 and corrections at 11 and 13 pair as 10 with 11 and 12 with 13; the
  // correction at 11 could not serve the take at 12.
  for (const auto* take : takes) {
    for (size_t i = 0; i < corrections.size(); ++i) {
      const auto* c = corrections[i];
      if (paired[i] || c->itemId != take->itemId || trimmedNoteOrNone(c->note) != trimmedNoteOrNone(take->note) ||
          c->at < take->at)
        continue;
      paired[i] = true;
      // The time is the correction's, since that is when the stock came back; the take is kept
      // because its id names the material, which a correction's id need not do.
      out.emplace_back(c->at, take);
      break;
    }
  }
  return out;
}

// The pointer leads into `rows` and holds only while that vector is unchanged; null when no row
// has the id.
const InventoryTransaction* rowWithId(const std::vector<InventoryTransaction>& rows, const QString& id) {
  for (const auto& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

}  // namespace

QString materialUseId(const QString& materialId, qint64 cycle) {
  return kUse + materialId + u':' + QString::number(cycle);
}

QString materialReturnId(const QString& materialId, qint64 cycle) {
  return kRet + materialId + u':' + QString::number(cycle);
}

std::vector<DateTime> materialReturns(const QString& materialId, const std::vector<InventoryTransaction>& rows) {
  // The closing colon keeps material "m1" from matching the rows of "m10".
  const QString retPrefix = kRet + materialId + u':';
  const QString usePrefix = kUse + materialId + u':';
  std::vector<DateTime> times;
  for (const auto& r : rows)
    if (r.id.startsWith(retPrefix)) times.push_back(r.at);
  for (const auto& [at, take] : oldBuildUndos(rows))
    if (take->id.startsWith(usePrefix)) times.push_back(at);
  std::sort(times.begin(), times.end());
  return times;
}

// `rows` must hold all the material's returns, because a missing one would give back the id of an
// earlier cycle. With "use:m1:0" and "ret:m1:0" present the cycle is 1, and the next take is
// "use:m1:1".
qint64 materialCycle(const QString& materialId, const std::vector<InventoryTransaction>& rows) {
  return qint64(materialReturns(materialId, rows).size());
}

MaterialTakeStep planTake(const TreatmentMaterial& material, const std::vector<InventoryTransaction>& rows) {
  MaterialTakeStep step{materialUseId(material.id, materialCycle(material.id, rows)), std::nullopt};
  // A stored delta of -3 gives 3 taken. A row that removed nothing gives 0, which differs from no
  // value: the first means this cycle's take was recorded, the second that it was not.
  if (const auto* row = rowWithId(rows, step.id)) step.taken = row->delta < 0 ? -row->delta : 0;
  return step;
}

std::optional<MaterialReturnPlan> planReturn(const TreatmentMaterial& material,
                                             const std::vector<InventoryTransaction>& rows) {
  const auto returns = materialReturns(material.id, rows);
  // Counted before the new return exists, so the return gets the same cycle number as the take it
  // cancels. Once that return is in the ledger the count rises, and the old take is no longer
  // looked up.
  const qint64 cycle = qint64(returns.size());
  const QString useId = materialUseId(material.id, cycle);
  const QString returnId = materialReturnId(material.id, cycle);
  if (const auto* take = rowWithId(rows, useId)) {
    if (take->delta < 0) return MaterialReturnPlan{returnId, -take->delta};
    // The take row outranks the consumed mark: if it removed nothing, nothing goes back, whatever
    // `consumedQty` says.
    return std::nullopt;
  }
  // A consumption whose take row this ledger lacks: put back what the mark
  // says, unless a return since the mark already did.
  if (material.consumedAt && material.consumedQty > 0) {
    for (const auto& t : returns)
      if (!(t < *material.consumedAt)) return std::nullopt;
    return MaterialReturnPlan{returnId, material.consumedQty};
  }
  return std::nullopt;
}

QString materialServiceNote(const QString& storedServiceName, std::optional<int> toothNumber) {
  return toothNumber ? storedServiceName + QStringLiteral(" #") + QString::number(*toothNumber) : storedServiceName;
}

QString displayMaterialNote(const InventoryTransaction& row, const ProcedureCatalog& catalog, bool fa,
                            const std::function<QString(int)>& toothLabel) {
  const QString note = row.note.value_or(QString()).trimmed();
  if (note.isEmpty()) return {};
  if (!row.id.startsWith(kUse) && !row.id.startsWith(kRet)) return note;
  // The first group is greedy, so only the last number is read as the tooth: "Crown #2 #14" splits
  // into "Crown #2" and 14.
  static const QRegularExpression withTooth(QStringLiteral("^(.*) #(\\d+)$"));
  QString service = note;
  std::optional<int> tooth;
  if (const auto m = withTooth.match(note); m.hasMatch()) {
    service = m.captured(1).trimmed();
    tooth = m.captured(2).toInt();
  }
  // The stored English name in the reader's language when exactly one
  // catalog procedure bears it.
  const DentalProcedure* only = nullptr;
  int matches = 0;
  for (const auto& p : catalog.procedures()) {
    if (p.nameEn != service) continue;
    ++matches;
    // Holds the latest match and is read only when the count is exactly 1; with two procedures of
    // one name the stored text is shown.
    only = &p;
  }
  QStringList parts;
  const QString shown = matches == 1 ? only->name(fa) : service;
  if (!shown.isEmpty()) parts << shown;
  if (tooth && toothLabel) parts << u'#' + toothLabel(*tooth);
  return parts.join(fa ? QStringLiteral("، ") : QStringLiteral(" · "));
}

RememberedMaterials decodeLastMaterials(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return {};
  const auto parsed = tryParseJson(*text);
  if (!parsed || !parsed->is_object()) return {};
  RememberedMaterials out;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    // Bad parts are dropped one by one, so a broken entry costs neither its neighbours nor the
    // other codes. Quantities are not range-checked here; prefillPicks clamps them.
    if (!it.value().is_array()) continue;
    std::vector<RememberedMaterial> list;
    for (const auto& e : it.value()) {
      if (!e.is_object()) continue;
      const auto id = e.find("itemId");
      const auto qty = e.find("qty");
      if (id == e.end() || !id->is_string() || qty == e.end() || !qty->is_number()) continue;
      const auto whole = jsonNumberAsInt(*qty);
      if (!whole) continue;
      list.push_back({QString::fromStdString(id->get<std::string>()), *whole});
    }
    if (!list.empty()) out.emplace_back(QString::fromStdString(it.key()), std::move(list));
  }
  return out;
}

// An empty list is written as an empty array, which decodeLastMaterials drops when the text is
// read again.
QString encodeLastMaterials(const RememberedMaterials& map) {
  Json root = Json::object();
  for (const auto& [code, list] : map) {
    Json arr = Json::array();
    for (const auto& e : list) {
      Json o = Json::object();
      o["itemId"] = e.itemId;
      o["qty"] = e.qty;
      arr.push_back(std::move(o));
    }
    root[code.toStdString()] = std::move(arr);
  }
  return QString::fromStdString(root.dump());
}

RememberedMaterials rememberMaterials(const RememberedMaterials& map, const QString& code,
                                      const std::vector<TreatmentMaterial>& materials) {
  // A line without materials leaves the earlier memory as it was. Materials that all have quantity
  // 0 do not: they replace the code's list with an empty one.
  if (materials.empty() || code == kCustomCode) return map;
  std::vector<RememberedMaterial> list;
  for (const auto& m : materials)
    if (m.qty > 0) list.push_back({m.itemId, m.qty});
  RememberedMaterials out = map;
  for (auto& [c, l] : out)
    if (c == code) {
      // Replaced in place, so the code keeps its position; only a new code goes to the end.
      l = std::move(list);
      return out;
    }
  out.emplace_back(code, std::move(list));
  return out;
}

std::vector<RememberedMaterial> rememberedFor(const RememberedMaterials& map, const QString& code) {
  // Checked here as well as when storing, because decoded text may contain any code.
  if (code == kCustomCode) return {};
  for (const auto& [c, l] : map)
    if (c == code) return l;
  return {};
}

}  // namespace qiv
