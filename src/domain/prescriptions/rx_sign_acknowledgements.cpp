#include "domain/prescriptions/rx_sign_acknowledgements.h"

#include "core/utils/json.h"
#include "core/utils/sync_date.h"

#include <QSet>

namespace qiv {

namespace {

struct Entry {
  QString kind;
  QString with;
  QString code;
  std::optional<double> value;
  std::optional<double> limit;
  std::optional<DateTime> told;
};

class Stamper {
 public:
  Stamper(Json lines, QString reason, QString by)
      : lines_(std::move(lines)), reason_(std::move(reason)), by_(std::move(by)) {
    for (const Json& line : lines_) {
      QString name;
      if (line.is_object() && line.contains("name") && !line["name"].is_null())
        name = line["name"].is_string() ? QString::fromStdString(line["name"].get<std::string>())
                                        : QString::fromStdString(line["name"].dump());
      names_.append(name.trimmed());
    }
  }

  std::optional<qsizetype> find(const QString& drug) const {
    const QString name = drug.trimmed();
    for (qsizetype i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return i;
    for (qsizetype i = 0; i < names_.size(); ++i)
      if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
  }

  void add(qsizetype line, const Entry& e) {
    if (line >= qsizetype(lines_.size()) || !lines_[size_t(line)].is_object()) return;
    Json& object = lines_[size_t(line)];
    Json acks = object.contains("ack") && object["ack"].is_array() ? object["ack"] : Json::array();
    const Json entry = entryJson(e);
    const auto key = [](const Json& j, const char* k) { return j.is_object() && j.contains(k) ? j[k] : Json(); };
    for (const Json& existing : acks) {
      if (existing.is_object() && key(existing, "kind") == key(entry, "kind") &&
          key(existing, "with") == key(entry, "with") && key(existing, "code") == key(entry, "code") &&
          key(existing, "value") == key(entry, "value"))
        return;
    }
    acks.push_back(entry);
    object["ack"] = acks;
  }

  // A pair of drugs: on each one's line, naming the other; on the first line
  // when neither is prescribed here.
  void pair(const QString& a, const QString& b, const QString& kind, const QString& code,
            const std::optional<DateTime>& told) {
    const auto la = find(a), lb = find(b);
    if (la) add(*la, {kind, b, code, std::nullopt, std::nullopt, told});
    if (lb) add(*lb, {kind, a, code, std::nullopt, std::nullopt, told});
    if (!la && !lb) add(0, {kind, b, code, std::nullopt, std::nullopt, told});
  }

  qsizetype lineCount() const { return names_.size(); }
  const Json& lines() const { return lines_; }

 private:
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
  QStringList names_;
};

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
  if (!parsed || !parsed->is_array() || parsed->empty()) return medicationsJson;
  Stamper s(*parsed, reason.trimmed(), signerId);
  for (const RxAllergyWarning& w : allergies) {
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
    QList<qsizetype> lines;
    for (const QString& drug : w.drugs)
      if (const auto line = s.find(drug); line && !lines.contains(*line)) lines.append(*line);
    if (lines.isEmpty()) lines.append(0);
    const bool days = w.kind == u"overMaxDays";
    const std::optional<double> value = days ? (w.days ? std::optional<double>(*w.days) : std::nullopt) : w.value;
    const std::optional<double> limit = days ? (w.maxDays ? std::optional<double>(*w.maxDays) : std::nullopt) : w.limit;
    for (const qsizetype line : lines)
      s.add(line, {QStringLiteral("dose"), w.ingredient, w.kind, value, limit, std::nullopt});
  }
  for (const RxPatientFactorWarning& w : factors)
    s.add(s.find(w.drug).value_or(0), {QStringLiteral("patient"), {}, w.kind, std::nullopt, std::nullopt, w.toldAt});
  if (!recordsRead)
    for (qsizetype i = 0; i < s.lineCount(); ++i)
      s.add(i, {QStringLiteral("unchecked"), {}, {}, std::nullopt, std::nullopt, std::nullopt});
  return toJsonText(s.lines());
}

QString stampRxReport(const QString& medicationsJson, const RxSafetyReport& report, const QString& signerId,
                      const QString& reason, bool recordsRead) {
  return stampRxAcknowledgements(medicationsJson, report.allergies, signerId, report.doses, report.duplicates,
                                 report.interactions, report.factors, reason, recordsRead);
}

}  // namespace qiv
