#include "domain/interview/interview_history.h"

#include "domain/entities/clinical_entry.h"

#include <QRegularExpression>
#include <map>

namespace qiv {
namespace {

QString norm(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.trimmed().toLower().replace(space, QStringLiteral(" "));
}

// A value written as the clinic's other devices write a map for comparing:
// texts bare, numbers as stored, lists and maps in their stored order.
QString valueText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_array()) {
    QStringList parts;
    for (const Json& v : value) parts << valueText(v);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
  }
  if (value.is_object()) {
    QStringList parts;
    for (const auto& [key, v] : value.items())
      parts << QString::fromStdString(key) + QStringLiteral(": ") + valueText(v);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
  }
  return QString::fromStdString(value.dump());
}

Json withoutSame(const Json& value) {
  Json out = value.is_object() ? value : Json::object();
  out.erase("same");
  return out;
}

bool saysSame(const Json& value) { return value.is_object() && value.value("same", Json()) == Json(true); }

bool confirmedOrCorrected(const InterviewItem& item) {
  return item.status == ItemStatus::confirmed || item.status == ItemStatus::corrected;
}

}  // namespace

bool InterviewHistoryRules::isTombstoned(const Interview& interview) { return interview.isTombstoned(); }

bool InterviewHistoryRules::isLiveFact(const InterviewItem& item) {
  return item.kind == InterviewItemKind::fact && !item.tombstone && item.status != ItemStatus::rejected &&
         item.status != ItemStatus::resolved && (!item.supersededBy || item.supersededBy->isEmpty());
}

std::vector<InterviewItem> InterviewHistoryRules::currentRows(const Interview& interview,
                                                              const std::vector<InterviewItem>& items) {
  std::vector<InterviewItem> out;
  for (const InterviewItem& item : items)
    if (!item.tombstone && (!item.runId || item.runId == interview.structureRunId)) out.push_back(item);
  return out;
}

std::vector<LatestFact> InterviewHistoryRules::latestFactsByAttr(const std::vector<InterviewItem>& items) {
  struct Latest {
    const InterviewItem* live = nullptr;
    const InterviewItem* reviewed = nullptr;
  };
  std::vector<QString> order;
  std::map<QString, Latest> byAttr;
  for (const InterviewItem& item : items) {
    if (!isLiveFact(item)) continue;
    auto [slot, added] = byAttr.try_emplace(item.attr);
    if (added) order.push_back(item.attr);
    Latest& l = slot->second;
    if (!l.live || item.recordedAt.isAfter(l.live->recordedAt)) l.live = &item;
    if (confirmedOrCorrected(item) && (!l.reviewed || item.recordedAt.isAfter(l.reviewed->recordedAt)))
      l.reviewed = &item;
  }
  std::vector<LatestFact> out;
  for (const QString& attr : order) {
    const Latest& l = byAttr[attr];
    if (l.reviewed) {
      LatestFact f{*l.reviewed, std::nullopt};
      if (l.live->recordedAt.isAfter(l.reviewed->recordedAt)) f.newer = *l.live;
      out.push_back(std::move(f));
    } else {
      out.push_back({*l.live, std::nullopt});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const LatestFact& a, const LatestFact& b) {
    return b.current().recordedAt < a.current().recordedAt;
  });
  return out;
}

bool InterviewHistoryRules::sameValue(const InterviewItem& a, const InterviewItem& b) {
  if (a.polarity != b.polarity) return false;
  if (saysSame(a.value) || saysSame(b.value)) return true;
  const Json va = withoutSame(a.value);
  const Json vb = withoutSame(b.value);
  if (va.empty() && vb.empty()) return norm(a.text) == norm(b.text);
  return norm(valueText(va)) == norm(valueText(vb));
}

std::optional<InterviewItem> InterviewHistoryRules::complaintOf(const std::vector<InterviewItem>& rows) {
  const InterviewItem* best = nullptr;
  for (const InterviewItem& row : rows) {
    if (row.attr != u"complaint.main" || !isLiveFact(row) || row.text.trimmed().isEmpty()) continue;
    const bool corrected = row.status == ItemStatus::corrected;
    if (!best) best = &row;
    else if (best->runId && best->status != ItemStatus::corrected && (!row.runId || corrected)) best = &row;
  }
  if (!best) return std::nullopt;
  return *best;
}

InterviewItem InterviewHistoryRules::signedHistoryFact(const ClinicalEntry& entry, const DateTime& recordedAt,
                                                       const DateTime& observedAt) {
  InterviewItem item;
  item.id = entry.id;
  item.interviewId = entry.recordId;
  item.patientId = entry.patientId;
  item.kind = InterviewItemKind::fact;
  item.attr = entry.attr;
  item.attrKind = AttrKind::state;
  item.value = Json::object();
  item.text = entry.text;
  item.polarity = entry.polarity == u"absent" ? Polarity::absent : Polarity::present;
  item.examinable = false;
  item.weight = 1;
  item.redFlag = false;
  item.source = ItemSource::dentist;
  item.sourceRef = Json{{"visitRecord", entry.recordId.toStdString()}};
  item.recordedAt = item.createdAt = item.updatedAt = recordedAt;
  item.observedAt = observedAt;
  item.status = ItemStatus::confirmed;
  item.tombstone = false;
  return item;
}

}  // namespace qiv
