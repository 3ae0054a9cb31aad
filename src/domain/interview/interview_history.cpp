/*
 * Reads a patient's interviews together: it reduces their items to live facts, compares them from
 * visit to visit and picks the rows still waiting for review. Both entry points, interviewHistory
 * and carriedRows, first go through countedInterviews, which drops erased and too recent
 * interviews, groups the items and sorts newest first; the later steps rely on that order.
 * interviewHistory then builds visits, trends, changes and open rows, each sorted before it is cut
 * to its limit. carriedRows walks the same list while collecting the attributes already answered
 * by newer interviews. Nothing is kept between calls, and the results are copies of the input
 * rows.
 */
#include "domain/interview/interview_history.h"

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/next_time_asks.h"
#include "domain/interview/report_view.h"

#include <QRegularExpression>
#include <map>

namespace qiv {
namespace {

// Brings texts to one form for comparing only: "  Left   Side " becomes "left side". Punctuation
// and accents still count as differences.
QString norm(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.trimmed().toLower().replace(space, QStringLiteral(" "));
}

// A value written as the clinic's other devices write a map for comparing:
// texts bare, numbers as stored, lists and maps in their stored order.
QString valueText(const Json& value) {
  // Strings are taken out bare because dump() at the end would put them in quotes; it serves
  // numbers, booleans and null. An integer 3 gives "3" but a floating 3.0 gives "3.0", so those
  // two do not compare as equal.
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

// Erasing by key throws on a JSON value that is not an object, so any other value is replaced by
// an empty object. sameValue then falls back to the item's text for it.
Json withoutSame(const Json& value) {
  Json out = value.is_object() ? value : Json::object();
  out.erase("same");
  return out;
}

// Only the boolean true counts: a missing key yields null, and the string "true" does not match.
// The object test must come first, since value() throws on other types.
bool saysSame(const Json& value) { return value.is_object() && value.value("same", Json()) == Json(true); }

bool confirmedOrCorrected(const InterviewItem& item) {
  return item.status == ItemStatus::confirmed || item.status == ItemStatus::corrected;
}

}  // namespace

bool InterviewHistoryRules::isTombstoned(const Interview& interview) { return interview.isTombstoned(); }

// An empty supersededBy counts the same as an unset one. Unreviewed, confirmed, corrected and
// notAssessable facts all remain live.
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
    // These point into the caller's items, which stay unchanged during the call, so rows are
    // copied only into the result.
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
    // The comparison is strict, so of two facts recorded at the same moment the first in input
    // order stays.
    if (!l.live || item.recordedAt.isAfter(l.live->recordedAt)) l.live = &item;
    if (confirmedOrCorrected(item) && (!l.reviewed || item.recordedAt.isAfter(l.reviewed->recordedAt)))
      l.reviewed = &item;
  }
  std::vector<LatestFact> out;
  for (const QString& attr : order) {
    const Latest& l = byAttr[attr];
    if (l.reviewed) {
      LatestFact f{*l.reviewed, std::nullopt};
      // Confirmed at 10:00 and answered again at 11:00 gives the confirmed fact with the 11:00 one
      // as newer. If the unreviewed answer dates from 09:00, newer stays empty and the confirmed
      // fact is current.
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
  // One side saying "same" settles it without looking at values or texts, but only after the
  // polarities have matched.
  if (saysSame(a.value) || saysSame(b.value)) return true;
  const Json va = withoutSame(a.value);
  const Json vb = withoutSame(b.value);
  // Texts decide only when neither side has a value left. {"days": 3} and {"days": 3, "same":
  // false} both become "{days: 3}" and are equal, whatever their texts say; a value against no
  // value differs.
  if (va.empty() && vb.empty()) return norm(a.text) == norm(b.text);
  return norm(valueText(va)) == norm(valueText(vb));
}

std::optional<InterviewItem> InterviewHistoryRules::complaintOf(const std::vector<InterviewItem>& rows) {
  const InterviewItem* best = nullptr;
  for (const InterviewItem& row : rows) {
    if (row.attr != u"complaint.main" || !isLiveFact(row) || row.text.trimmed().isEmpty()) continue;
    const bool corrected = row.status == ItemStatus::corrected;
    // The first usable row holds the place and gives way only while it is derived by a run and not
    // corrected. Of a derived row, the patient's own and a later corrected one, the own row wins
    // and stays.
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
  // With no value, sameValue compares this fact by its text whenever the other side has no value
  // either.
  item.value = Json::object();
  item.text = entry.text;
  // Anything but exactly "absent" becomes present, including an empty polarity.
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

namespace {

using Rules = InterviewHistoryRules;

QString categoryOf(const InterviewItem& item) {
  return item.category ? *item.category : BaseFormItems::categoryOf(item.attr);
}

// Gives 0 for safety matters and 1 for the rest, so an ascending sort puts safety first. The
// attribute's prefix is a second chance for items whose category does not show it.
int safetyRank(const InterviewItem& item) {
  static const QList<QString> safety = {QStringLiteral("medical"), QStringLiteral("medication"),
                                        QStringLiteral("allergy"), QStringLiteral("pregnancy")};
  if (safety.contains(categoryOf(item))) return 0;
  const QString& a = item.attr;
  return a.startsWith(u"med.") || a.startsWith(u"cond") || a.startsWith(u"allergy.") || a.startsWith(u"preg.") ? 0 : 1;
}

// The interviews that count, newest first, each with its current rows.
struct Counted {
  // Points into the caller's interviews, which must outlive this entry; the rows are its own
  // copies.
  const Interview* interview;
  std::vector<InterviewItem> rows;
};

std::vector<Counted> countedInterviews(const std::vector<Interview>& interviews,
                                       const std::vector<InterviewItem>& items, const std::optional<DateTime>& cutOff) {
  std::map<QString, std::vector<InterviewItem>> byInterview;
  for (const InterviewItem& item : items) byInterview[item.interviewId].push_back(item);
  std::vector<Counted> out;
  for (const Interview& interview : interviews) {
    // An interview that starts exactly at the cut-off still counts, which keeps the one that set
    // the cut-off in the list.
    if (Rules::isTombstoned(interview) || (cutOff && interview.startedAt.isAfter(*cutOff))) continue;
    const auto group = byInterview.find(interview.id);
    // An interview without items is kept with no rows, so it still counts as a visit.
    out.push_back({&interview, group == byInterview.end() ? std::vector<InterviewItem>{}
                                                          : Rules::currentRows(interview, group->second)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Counted& a, const Counted& b) { return b.interview->startedAt < a.interview->startedAt; });
  return out;
}

// Erased interviews are searched too, so one can still set the cut-off. No id and an id not found
// both give nothing: interviewHistory then applies no cut-off, while carriedRows returns no rows.
std::optional<DateTime> startOf(const std::vector<Interview>& interviews, const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const Interview& interview : interviews)
    if (interview.id == *id) return interview.startedAt;
  return std::nullopt;
}

}  // namespace

bool InterviewHistory::isEmpty() const {
  if (interviewCount >= 2) return false;
  return trends.empty() && changes.empty() && open.empty();
}

InterviewHistory InterviewHistory::withoutOpen(const std::set<QString>& ids) const {
  if (ids.empty()) return *this;
  InterviewHistory out = *this;
  std::erase_if(out.open, [&](const InterviewItem& item) { return ids.contains(item.id); });
  return out;
}

InterviewHistory interviewHistory(const std::vector<Interview>& interviews, const std::vector<InterviewItem>& items,
                                  const std::optional<QString>& upTo) {
  const std::vector<Counted> counted = countedInterviews(interviews, items, startOf(interviews, upTo));
  if (counted.empty()) return {};
  InterviewHistory history;
  history.interviewCount = int(counted.size());

  for (size_t i = 0; i < counted.size() && i < 3; ++i) {
    const Interview& interview = *counted[i].interview;
    std::optional<QString> problem;
    // The complaint is looked up only when no interpretation can be read from the interview.
    if (const auto analysis = ReportInterpretation::fromJson(interview.interpretation)) problem = analysis->problem;
    else if (const auto complaint = Rules::complaintOf(counted[i].rows)) problem = complaint->text.trimmed();
    history.visits.push_back({interview, problem});
  }

  // Per attribute, in the order first met, its points newest interview first.
  std::vector<QString> attrs;
  std::map<QString, std::vector<HistoryPoint>> points;
  for (const Counted& c : counted) {
    std::vector<QString> order;
    std::map<QString, const InterviewItem*> newest;
    for (const InterviewItem& row : c.rows) {
      if (!Rules::isLiveFact(row)) continue;
      // Leaves one point per attribute and interview, the latest recorded. The separate order list
      // is needed because the map sorts by name, not by first appearance.
      auto [slot, added] = newest.try_emplace(row.attr, &row);
      if (added) order.push_back(row.attr);
      else if (row.recordedAt.isAfter(slot->second->recordedAt)) slot->second = &row;
    }
    for (const QString& attr : order) {
      auto [slot, added] = points.try_emplace(attr);
      if (added) attrs.push_back(attr);
      slot->second.push_back({*c.interview, *newest[attr]});
    }
  }

  static const QList<QString> trendCategories = {QStringLiteral("complaint"), QStringLiteral("features"),
                                                 QStringLiteral("treatment"), QStringLiteral("medical")};
  for (const QString& attr : attrs) {
    const std::vector<HistoryPoint>& p = points[attr];
    if (p.size() < 2) continue;
    const InterviewItem& newestFact = p.front().item;
    if (newestFact.attrKind != AttrKind::state) {
      // Events and measures outside these categories are dropped altogether; they do not turn up
      // among the changes instead.
      if (!trendCategories.contains(categoryOf(newestFact))) continue;
      HistoryTrend trend;
      // The list is newest first, so five points 5, 4, 3, 2, 1 are cut to 5, 4, 3 and reversed to
      // 3, 4, 5. The sort below relies on the newest being last.
      trend.points.assign(p.begin(), p.begin() + std::min<size_t>(3, p.size()));
      std::reverse(trend.points.begin(), trend.points.end());
      history.trends.push_back(std::move(trend));
    } else if (!Rules::sameValue(p[1].item, newestFact)) {
      history.changes.push_back({p[1], p.front()});
    }
  }
  std::stable_sort(history.trends.begin(), history.trends.end(), [](const HistoryTrend& a, const HistoryTrend& b) {
    return b.points.back().item.recordedAt < a.points.back().item.recordedAt;
  });
  if (history.trends.size() > 6) history.trends.resize(6);
  std::stable_sort(history.changes.begin(), history.changes.end(), [](const HistoryChange& a, const HistoryChange& b) {
    const int ra = safetyRank(a.latest.item), rb = safetyRank(b.latest.item);
    if (ra != rb) return ra < rb;
    return b.latest.item.recordedAt < a.latest.item.recordedAt;
  });
  // Cutting after the sort drops the oldest non-safety changes first: 4 safety and 9 other changes
  // leave the 4 and the 6 newest others.
  if (history.changes.size() > 10) history.changes.resize(10);

  // Important unreviewed facts of earlier interviews whose attribute the
  // newest interview has not answered since, then their open asks.
  const QString newestId = counted.front().interview->id;
  std::map<QString, const InterviewItem*> earlierRows;
  for (size_t i = 1; i < counted.size(); ++i)
    for (const InterviewItem& row : counted[i].rows) {
      // Registered before the filters below, since an open ask may belong to a row that is not an
      // important live fact.
      earlierRows.try_emplace(row.id, &row);
      if (!Rules::isLiveFact(row) || row.status != ItemStatus::unreviewed) continue;
      // A red flag is enough at any weight; without one, weight 3 passes and 2 does not.
      if (!row.redFlag && row.weight < 3) continue;
      // The row is a live fact of a counted interview, so its attribute has at least one point and
      // front() is valid.
      if (points[row.attr].front().interview.id == newestId) continue;
      history.open.push_back(row);
    }
  std::vector<InterviewItem> all;
  for (const Counted& c : counted) all.insert(all.end(), c.rows.begin(), c.rows.end());
  for (const NextAsk& ask : openAsks(all)) {
    const auto row = earlierRows.find(ask.id);
    // Asks raised in the newest interview itself are not in earlierRows and are left out. The asks
    // follow the facts, so the limit of 10 cuts them first.
    if (row != earlierRows.end()) history.open.push_back(*row->second);
  }
  if (history.open.size() > 10) history.open.resize(10);
  return history;
}

std::vector<InterviewItem> carriedRows(const std::vector<Interview>& interviews,
                                       const std::vector<InterviewItem>& items,
                                       const std::map<QString, DateTime>& signedAttrs, const ProcedureClasses& today,
                                       const QString& underReview) {
  const std::optional<DateTime> cutOff = startOf(interviews, underReview);
  if (!cutOff) return {};
  std::vector<InterviewItem> out;
  std::set<QString> answered;
  for (const Counted& c : countedInterviews(interviews, items, cutOff)) {
    // The interview under review adds no rows of its own, but its answers still shadow older ones
    // below.
    if (c.interview->id != underReview)
      for (const InterviewItem& row : c.rows) {
        if (!Rules::isLiveFact(row) || row.status != ItemStatus::unreviewed) continue;
        if (row.attr != u"free" && answered.contains(row.attr)) continue;
        const auto settled = signedAttrs.find(row.attr);
        // Only a later signature settles a row; one at the very moment of recording does not. This
        // applies to "free" rows as well.
        if (settled != signedAttrs.end() && settled->second.isAfter(row.recordedAt)) continue;
        const ReviewPlacement place = InterviewReview::placeForReview(row, today);
        if (place.tier == ReviewTier::a && place.reason) out.push_back(row);
      }
    // Runs after the interview's own rows were checked, so they do not shadow each other.
    // Confirmed answers shadow older rows too, while a rejected one is not live and leaves the
    // older row in the queue.
    for (const InterviewItem& row : c.rows)
      if (Rules::isLiveFact(row) && row.attr != u"free") answered.insert(row.attr);
  }
  return out;
}

}  // namespace qiv
