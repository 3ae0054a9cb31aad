/*
 * Writes acknowledged warnings into the "ack" lists of the medication lines, and tells which
 * warnings are acknowledged there already. stampInto turns warnings into entries and a Stamper
 * places them on the lines whose names match. The Stamper runs in two modes over the same path:
 * stamping adds what is missing, checking changes nothing and records whether every entry was
 * found with a reason. Because both modes build entries the same way, a warning that was stamped
 * with a reason is recognised later. Changes to the entry format must keep that agreement, or the
 * prescriber is asked again.
 */
#include "domain/prescriptions/rx_sign_acknowledgements.h"

#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "domain/prescriptions/rx_allergy_check.h"

#include <QSet>

namespace qiv {

namespace {

// One acknowledgement before it becomes JSON. An empty string or optional means the key is left
// out.
struct Entry {
  QString kind;
  QString with;
  QString code;
  std::optional<double> value;
  std::optional<double> limit;
  std::optional<DateTime> told;
};

// Gives an empty string for a value that is not an object, a missing key or a value that is not
// text, so callers can compare without checking first.
QString textOf(const Json& j, const char* k) {
  return j.is_object() && j.contains(k) && j[k].is_string() ? QString::fromStdString(j[k].get<std::string>())
                                                            : QString();
}

// Whether an entry already on a line says what `entry` says: the same kind,
// rule, party and figure; an allergy is the same one however it was worded.
bool entrySaysTheSame(const Json& existing, const Json& entry) {
  // A missing key reads as null, so two entries that both lack "value" agree on it.
  const auto key = [](const Json& j, const char* k) { return j.is_object() && j.contains(k) ? j[k] : Json(); };
  // The limit, reason, signer and told time are left out of the comparison: a difference in these
  // does not make a second entry.
  if (!existing.is_object() || key(existing, "kind") != key(entry, "kind") ||
      key(existing, "code") != key(entry, "code") || key(existing, "value") != key(entry, "value"))
    return false;
  if (key(existing, "with") == key(entry, "with")) return true;
  return textOf(entry, "kind") == u"allergy" && rxSameAllergyRecord(textOf(existing, "with"), textOf(entry, "with"));
}

// Holds the parsed lines together with one reason and one signer for every entry it writes. A line
// is addressed by its index, which find gets from a drug text and add takes.
class Stamper {
 public:
  // Checking, it adds nothing and tells whether every entry it would add is
  // on its line already, with a reason.
  enum class Mode { stamp, check };

  Stamper(Json lines, QString reason, QString by, Mode mode = Mode::stamp)
      : lines_(std::move(lines)), reason_(std::move(reason)), by_(std::move(by)), mode_(mode) {
    // Every line adds a name, blank if it has none, so that an index into names_ is also an index
    // into lines_.
    for (const Json& line : lines_) {
      QString name;
      if (line.is_object() && line.contains("name") && !line["name"].is_null())
        name = line["name"].is_string() ? QString::fromStdString(line["name"].get<std::string>())
                                        : QString::fromStdString(line["name"].dump());
      names_.append(name.trimmed());
    }
  }

  // An exact match on any line wins over one that ignores case, so lines that differ only in case
  // stay apart. Of several equal names the first is taken.
  std::optional<qsizetype> find(const QString& drug) const {
    const QString name = drug.trimmed();
    for (qsizetype i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return i;
    for (qsizetype i = 0; i < names_.size(); ++i)
      if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
  }

  // Puts an entry on a line unless one there says the same. In check mode it only lowers held_,
  // when the entry is absent or has a blank reason.
  void add(qsizetype line, const Entry& e) {
    if (line >= qsizetype(lines_.size()) || !lines_[size_t(line)].is_object()) {
      held_ = false;
      return;
    }
    Json& object = lines_[size_t(line)];
    // This is a copy, so it has to be assigned back to the line after a change. A value under
    // "ack" that is not an array is replaced by a new list once an entry is added.
    Json acks = object.contains("ack") && object["ack"].is_array() ? object["ack"] : Json::array();
    const Json entry = entryJson(e);
    for (Json& existing : acks) {
      if (!entrySaysTheSame(existing, entry)) continue;
      if (mode_ == Mode::check) {
        held_ = held_ && !textOf(existing, "reason").trimmed().isEmpty();
        return;
      }
      // Acknowledged before the signing: the signing adds when the patient told it.
      if (!existing.contains("told") && entry.contains("told")) {
        // Only the missing time is filled in; the earlier reason and signer stay as they were.
        existing["told"] = entry["told"];
        object["ack"] = acks;
      }
      return;
    }
    if (mode_ == Mode::check) {
      held_ = false;
      return;
    }
    acks.push_back(entry);
    object["ack"] = acks;
  }

  bool held() const { return held_; }

  // A pair of drugs: on each one's line, naming the other; on the first line
  // when neither is prescribed here.
  void pair(const QString& a, const QString& b, const QString& kind, const QString& code,
            const std::optional<DateTime>& told) {
    // When one drug is the patient's own medicine and not on this prescription, its find gives
    // none and the other drug's line alone takes the entry.
    const auto la = find(a), lb = find(b);
    if (la) add(*la, {kind, b, code, std::nullopt, std::nullopt, told});
    if (lb) add(*lb, {kind, a, code, std::nullopt, std::nullopt, told});
    if (!la && !lb) add(0, {kind, b, code, std::nullopt, std::nullopt, told});
  }

  qsizetype lineCount() const { return names_.size(); }
  const Json& lines() const { return lines_; }

 private:
  // Leaves out empty values instead of writing null. In check mode the reason and signer are
  // empty, which does no harm because entrySaysTheSame ignores them.
  Json entryJson(const Entry& e) const {
    Json j = Json::object();
    j["kind"] = e.kind;
    if (!e.with.isEmpty()) j["with"] = e.with;
    if (!e.code.isEmpty()) j["code"] = e.code;
    if (e.value) j["value"] = *e.value;
    if (e.limit) j["limit"] = *e.limit;
    if (!reason_.isEmpty()) j["reason"] = reason_;
    if (!by_.isEmpty()) j["by"] = by_;
    if (e.told) j["told"] = SyncDate::toIso(*e.told);
    return j;
  }

  Json lines_;
  QString reason_;
  QString by_;
  Mode mode_;
  // Starts true and is never raised again, so one entry that is not held decides for the whole
  // Stamper.
  bool held_ = true;
  QStringList names_;
};

// Declared ahead because stampRxAcknowledgements uses it before its body. The unnamed namespace
// further down is the same one, so both name a single function.
void stampInto(Stamper& s, const QList<RxAllergyWarning>& allergies, const QList<RxDoseWarning>& doses,
               const QList<RxInteractionWarning>& duplicates, const QList<RxInteractionWarning>& interactions,
               const QList<RxPatientFactorWarning>& factors, bool recordsRead);

}  // namespace

bool rxSignNeedsAcknowledgement(const QList<RxAllergyWarning>& allergies, const QList<RxDoseWarning>& doses,
                                const QList<RxInteractionWarning>& duplicates,
                                const QList<RxInteractionWarning>& interactions,
                                const QList<RxPatientFactorWarning>& factors, bool recordsRead) {
  return !allergies.isEmpty() || !doses.isEmpty() || !duplicates.isEmpty() || !interactions.isEmpty() ||
         !factors.isEmpty() || !recordsRead;
}

bool rxReportNeedsAcknowledgement(const RxSafetyReport& report, bool recordsRead) {
  return !report.isEmpty() || !recordsRead;
}

QString stampRxAcknowledgements(const QString& medicationsJson, const QList<RxAllergyWarning>& allergies,
                                const QString& signerId, const QList<RxDoseWarning>& doses,
                                const QList<RxInteractionWarning>& duplicates,
                                const QList<RxInteractionWarning>& interactions,
                                const QList<RxPatientFactorWarning>& factors, const QString& reason, bool recordsRead) {
  if (!rxSignNeedsAcknowledgement(allergies, doses, duplicates, interactions, factors, recordsRead))
    return medicationsJson;
  const auto parsed = tryParseJson(medicationsJson);
  // An empty array is turned away as well, since it has no first line to take a warning that names
  // no line.
  if (!parsed || !parsed->is_array() || parsed->empty()) return medicationsJson;
  Stamper s(*parsed, reason.trimmed(), signerId);
  stampInto(s, allergies, doses, duplicates, interactions, factors, recordsRead);
  return toJsonText(s.lines());
}

namespace {

// Entries are appended in the order of the loops below: allergies, interactions, duplicates,
// doses, patient factors, then unread records. A drug that matches no line falls back to index 0.
void stampInto(Stamper& s, const QList<RxAllergyWarning>& allergies, const QList<RxDoseWarning>& doses,
               const QList<RxInteractionWarning>& duplicates, const QList<RxInteractionWarning>& interactions,
               const QList<RxPatientFactorWarning>& factors, bool recordsRead) {
  for (const RxAllergyWarning& w : allergies) {
    // The wording as recorded is preferred; the lower-case form stands in when it is blank.
    const QString with = w.recorded.trimmed().isEmpty() ? w.allergy : w.recorded;
    s.add(s.find(w.drug).value_or(0), {QStringLiteral("allergy"), with,
                                       w.crossReaction ? QStringLiteral("crossReactive") : QStringLiteral("allergy"),
                                       std::nullopt, std::nullopt, w.toldAt});
  }
  for (const RxInteractionWarning& w : interactions)
    s.pair(w.drug, w.other, QStringLiteral("interaction"), w.reason, w.toldAt);
  for (const RxInteractionWarning& w : duplicates)
    s.pair(w.drug, w.other, QStringLiteral("duplicate"), w.reason, w.toldAt);
  for (const RxDoseWarning& w : doses) {
    // An amount summed over several lines is noted on each of them. Two drug texts can lead to the
    // same line, so an index is kept once.
    QList<qsizetype> lines;
    for (const QString& drug : w.drugs)
      if (const auto line = s.find(drug); line && !lines.contains(*line)) lines.append(*line);
    if (lines.isEmpty()) lines.append(0);
    const bool days = w.kind == u"overMaxDays";
    // For a course that is too long, value and limit hold days instead of milligrams: 10 days
    // against a maximum of 5 gives value 10 and limit 5. A course without an end has no value.
    const std::optional<double> value = days ? (w.days ? std::optional<double>(*w.days) : std::nullopt) : w.value;
    const std::optional<double> limit = days ? (w.maxDays ? std::optional<double>(*w.maxDays) : std::nullopt) : w.limit;
    for (const qsizetype line : lines)
      s.add(line, {QStringLiteral("dose"), w.ingredient, w.kind, value, limit, std::nullopt});
  }
  for (const RxPatientFactorWarning& w : factors)
    s.add(s.find(w.drug).value_or(0), {QStringLiteral("patient"), {}, w.kind, std::nullopt, std::nullopt, w.toldAt});
  // Unread records concern the whole prescription, so every line is marked, with no other party
  // and no code.
  if (!recordsRead)
    for (qsizetype i = 0; i < s.lineCount(); ++i)
      s.add(i, {QStringLiteral("unchecked"), {}, {}, std::nullopt, std::nullopt, std::nullopt});
}

}  // namespace

// Duplicates go before interactions in this call, unlike in the report. Both lists have the same
// type, so swapping them would compile and mislabel the entries.
QString stampRxReport(const QString& medicationsJson, const RxSafetyReport& report, const QString& signerId,
                      const QString& reason, bool recordsRead) {
  return stampRxAcknowledgements(medicationsJson, report.allergies, signerId, report.doses, report.duplicates,
                                 report.interactions, report.factors, reason, recordsRead);
}

QString rxWithAcknowledgementsOf(const QString& medicationsJson, const QString& before) {
  // A plain text search spares parsing both texts when the draft cannot hold any entries.
  if (!before.contains(u"ack")) return medicationsJson;
  const auto now = tryParseJson(medicationsJson);
  const auto old = tryParseJson(before);
  if (!now || !now->is_array() || !old || !old->is_array()) return medicationsJson;
  Json lines = *now;
  bool changed = false;
  for (Json& line : lines) {
    const QString name = textOf(line, "name").trimmed();
    // A line without a name cannot be matched, and one that has its own "ack" keeps it.
    if (name.isEmpty() || line.contains("ack")) continue;
    // The first earlier line of that name with a list of entries is used, ignoring case, and its
    // list is copied whole with reasons, signers and told times.
    for (const Json& was : *old)
      if (textOf(was, "name").trimmed().compare(name, Qt::CaseInsensitive) == 0 && was.contains("ack") &&
          was["ack"].is_array()) {
        line["ack"] = was["ack"];
        changed = true;
        break;
      }
  }
  // Without a change the given text is returned as it was, not serialised again.
  return changed ? toJsonText(lines) : medicationsJson;
}

RxSafetyReport rxReportLeftToAcknowledge(const RxSafetyReport& report, const QString& medicationsJson) {
  if (report.isEmpty() || !medicationsJson.contains(u"ack")) return report;
  const auto parsed = tryParseJson(medicationsJson);
  if (!parsed || !parsed->is_array() || parsed->empty()) return report;
  // Each warning gets a fresh Stamper, because held_ would otherwise carry one warning's failure
  // over to the next. A pair written on two lines counts as held only if both lines have it with a
  // reason.
  const auto held = [&parsed](const auto& fill) {
    Stamper s(*parsed, QString(), QString(), Stamper::Mode::check);
    fill(s);
    return s.held();
  };
  RxSafetyReport left;
  // One warning at a time is passed in its own list position, and the records count as read so
  // that no "unchecked" entry is looked for.
  for (const RxAllergyWarning& w : report.allergies)
    if (!held([&w](Stamper& s) { stampInto(s, {w}, {}, {}, {}, {}, true); })) left.allergies.append(w);
  for (const RxInteractionWarning& w : report.interactions)
    if (!held([&w](Stamper& s) { stampInto(s, {}, {}, {}, {w}, {}, true); })) left.interactions.append(w);
  for (const RxInteractionWarning& w : report.duplicates)
    if (!held([&w](Stamper& s) { stampInto(s, {}, {}, {w}, {}, {}, true); })) left.duplicates.append(w);
  for (const RxDoseWarning& w : report.doses)
    if (!held([&w](Stamper& s) { stampInto(s, {}, {w}, {}, {}, {}, true); })) left.doses.append(w);
  for (const RxPatientFactorWarning& w : report.factors)
    if (!held([&w](Stamper& s) { stampInto(s, {}, {}, {}, {}, {w}, true); })) left.factors.append(w);
  return left;
}

}  // namespace qiv
