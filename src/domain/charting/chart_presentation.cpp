/*
 * Maps condition codes to the procedures they call for, and builds on that mapping to group
 * pending findings into cards, project the chart with its planned work done, and tie findings to
 * plan lines and ledger charges. A finding and a plan line meet through matches, which compares
 * tooth and procedure code, so a change to the mapping moves plan matching, completion and the
 * treatment rules together. No state is kept between calls apart from constant tables and id
 * namespaces. Ids of completion rows are derived from their inputs, so a later undo can compute
 * them again.
 */
#include "domain/charting/chart_presentation.h"

#include "core/utils/clinic_clock.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <map>

namespace qiv {
namespace {

QString procOf(const ClinicalRecord& f) { return procedureForCondition(f.conditionCode).code; }

QString normalized(const ClinicalRecord& f) { return ToothStatus::normalize(f.status); }

}  // namespace

// CARIES, COMPOSITE and FRACTURE share D2391, so a procedure code alone does not name one
// condition; conditionDoneBy and treatedAs settle it by passing over diagnoses or problems. An
// unlisted condition comes back as its own description.
ProcedureForCondition procedureForCondition(const QString& c) {
  if (c == u"CARIES" || c == u"COMPOSITE" || c == u"FRACTURE")
    return {QStringLiteral("D2391"), QStringLiteral("Resin composite restoration")};
  if (c == u"AMALGAM") return {QStringLiteral("D2140"), QStringLiteral("Amalgam restoration")};
  if (c == u"SEALANT") return {QStringLiteral("D1351"), QStringLiteral("Sealant")};
  if (c == u"CROWN") return {QStringLiteral("D2740"), QStringLiteral("Crown")};
  if (c == u"VENEER") return {QStringLiteral("D2962"), QStringLiteral("Veneer")};
  if (c == u"RCT") return {QStringLiteral("D3310"), QStringLiteral("Root canal therapy")};
  if (c == u"IMPLANT") return {QStringLiteral("D6010"), QStringLiteral("Implant placement")};
  if (c == u"BRIDGE") return {QStringLiteral("D6240"), QStringLiteral("Fixed bridge")};
  if (c == u"EXTRACT") return {QStringLiteral("D7140"), QStringLiteral("Extraction")};
  if (c == u"PERIAPICAL") return {kNoProcedure, QStringLiteral("Periapical lesion — treatment to choose")};
  if (c == u"BONE_LOSS") return {kNoProcedure, QStringLiteral("Bone loss — treatment to choose")};
  return {kNoProcedure, c};
}

std::optional<QString> conditionDoneBy(const QString& procedureCode) {
  // Without the D9999 test, a non-diagnosis that has no procedure of its own could be returned as
  // the work done.
  if (procedureCode.isEmpty() || procedureCode == kNoProcedure) return std::nullopt;
  // The first listed condition that is not a diagnosis wins. EXTRACT passes this filter, so an
  // extraction procedure can resolve to it here, unlike in treatedAs, which passes over problems.
  for (const auto& def : DentalConstants::conditions())
    if (!ChartPresentation::isDiagnosis(def.code) && procedureForCondition(def.code).code == procedureCode)
      return def.code;
  return std::nullopt;
}

// One finding already begun is enough to mark the whole card as in progress.
bool PlanCard::inProgress() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const auto& f) { return normalized(f) == ToothStatus::inProgress; });
}

bool ChartPresentation::isProblem(const QString& c) {
  return c == u"CARIES" || c == u"FRACTURE" || c == u"EXTRACT" || c == u"PERIAPICAL" || c == u"BONE_LOSS";
}

// EXTRACT is both a problem and the work that resolves it, so it is kept out of the diagnoses and
// may treat other findings.
bool ChartPresentation::isDiagnosis(const QString& c) { return isProblem(c) && c != u"EXTRACT"; }

bool ChartPresentation::isPending(const ClinicalRecord& f) {
  const QString s = normalized(f);
  return s == ToothStatus::planned || s == ToothStatus::inProgress;
}

// Goes from the condition to its procedure and back to a condition that is not a problem: CARIES
// gives D2391, which gives COMPOSITE. EXTRACT gives none, because no other condition shares D7140.
std::optional<QString> ChartPresentation::treatedAs(const QString& code) {
  const QString proc = procedureForCondition(code).code;
  if (proc == kNoProcedure) return std::nullopt;
  for (const auto& def : DentalConstants::conditions())
    if (!isProblem(def.code) && procedureForCondition(def.code).code == proc) return def.code;
  return std::nullopt;
}

// The D2 codes in the table cover fillings, crown and veneer. SEALANT (D1351) and RCT (D3310) fall
// outside, so neither treats a diagnosis by sharing its surface.
bool ChartPresentation::restores(const QString& code) { return procedureForCondition(code).code.startsWith(u"D2"); }

// The order of the tests carries the rules, from work that settles the whole tooth down to work on
// one surface. Status and dates are not looked at, so callers test those themselves.
bool ChartPresentation::treats(const ClinicalRecord& t, const ClinicalRecord& d) {
  if (t.toothNumber != d.toothNumber || isDiagnosis(t.conditionCode)) return false;
  if (t.conditionCode == u"EXTRACT" || t.conditionCode == u"IMPLANT") return true;
  // PERIAPICAL and BONE_LOSS have no treatment of their own, so past this point no crown or
  // filling can treat them; root canal therapy reaches PERIAPICAL only.
  if (!treatedAs(d.conditionCode)) return t.conditionCode == u"RCT" && d.conditionCode == u"PERIAPICAL";
  if (t.conditionCode == u"CROWN" || t.conditionCode == u"BRIDGE") return true;
  if (t.conditionCode == u"VENEER") return d.surfaceId == u"B";
  // The diagnosis must name a surface and the work must be on that same one: COMPOSITE on M treats
  // CARIES on M, but not CARIES on O or on the whole tooth.
  if (d.surfaceId != DentalConstants::whole && d.surfaceId == t.surfaceId) return restores(t.conditionCode);
  return false;
}

// The upper row runs from the patient's right to left and the lower row back from left to right,
// in FDI numbers. The lists are static, so the returned reference stays valid after the call.
const std::vector<int>& ChartPresentation::readingOrder(bool primary) {
  static const std::vector<int> permanent = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                                             38, 37, 36, 35, 34, 33, 32, 31, 41, 42, 43, 44, 45, 46, 47, 48};
  static const std::vector<int> primaryTeeth = {55, 54, 53, 52, 51, 61, 62, 63, 64, 65,
                                                75, 74, 73, 72, 71, 81, 82, 83, 84, 85};
  return primary ? primaryTeeth : permanent;
}

// Collects pending findings into one card per tooth and condition, completes each card, then sorts
// the cards into reading order. Findings that are not pending leave no trace.
std::vector<PlanCard> ChartPresentation::cards(const std::vector<ClinicalRecord>& findings, bool primary) {
  std::vector<PlanCard> cards;
  for (const auto& f : findings) {
    if (!isPending(f)) continue;
    auto it = std::find_if(cards.begin(), cards.end(),
                           [&](const auto& c) { return c.tooth == f.toothNumber && c.condition == f.conditionCode; });
    if (it == cards.end()) {
      cards.push_back({f.toothNumber, f.conditionCode, {}, {}});
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = cards.end() - 1;
    }
    it->findings.push_back(f);
  }
  for (auto& card : cards) {
    // Walking the fixed surface list gives each surface once and in the same order on every card;
    // a finding on the whole tooth adds none.
    for (const QString& s : DentalConstants::surfaces())
      if (std::any_of(card.findings.begin(), card.findings.end(), [&](const auto& f) { return f.surfaceId == s; }))
        card.surfaces.push_back(s);
    std::stable_sort(card.findings.begin(), card.findings.end(),
                     [](const auto& a, const auto& b) { return a.dateRecorded < b.dateRecorded; });
  }
  const auto& order = readingOrder(primary);
  auto toothRank = [&](int tooth) {
    const auto it = std::find(order.begin(), order.end(), tooth);
    // A tooth missing from the chosen order ranks behind all listed ones, by its number: in a
    // permanent chart tooth 55 gets 55 + 32 = 87, while the last listed tooth, 48, has 31.
    return it != order.end() ? int(it - order.begin()) : tooth + int(order.size());
  };
  std::stable_sort(cards.begin(), cards.end(), [&](const PlanCard& a, const PlanCard& b) {
    const int ta = toothRank(a.tooth), tb = toothRank(b.tooth);
    if (ta != tb) return ta < tb;
    return DentalConstants::conditionRank(a.condition) < DentalConstants::conditionRank(b.condition);
  });
  return cards;
}

std::vector<ClinicalRecord> ChartPresentation::plannedAsDone(const std::vector<ClinicalRecord>& findings) {
  // Also covers an empty chart, so findings.front() below has an element to read.
  if (std::none_of(findings.begin(), findings.end(), [](const auto& f) { return isPending(f); })) return findings;
  // These point into the caller's vector, which does not change during the call.
  std::vector<const ClinicalRecord*> treatments;
  for (const auto& f : findings)
    if (isPending(f) && (f.conditionCode == u"EXTRACT" || !isProblem(f.conditionCode))) treatments.push_back(&f);

  // The kept pending findings by input position, with the condition they take.
  struct Kept {
    // Position in the input, used to put the finished row back where its pending one stood.
    size_t at;
    ClinicalRecord finding;
  };
  std::vector<Kept> kept;
  for (size_t i = 0; i < findings.size(); ++i) {
    const auto& f = findings[i];
    if (!isPending(f)) continue;
    const bool treatment = f.conditionCode == u"EXTRACT" || !isProblem(f.conditionCode);
    if (treatment) {
      kept.push_back({i, f});
      continue;
    }
    // A diagnosis is dropped when a pending treatment deals with it; otherwise it turns into its
    // own treatment. CARIES on O alone becomes a completed COMPOSITE on O, but with a crown
    // planned on the same tooth only the crown remains.
    if (std::any_of(treatments.begin(), treatments.end(), [&](const auto* t) { return treats(*t, f); })) continue;
    const auto as = treatedAs(f.conditionCode);
    // PERIAPICAL and BONE_LOSS name no treatment to draw, so they leave the projected chart.
    if (!as) continue;
    ClinicalRecord done = f;
    done.conditionCode = *as;
    kept.push_back({i, done});
  }

  DateTime latest = findings.front().dateRecorded;
  for (const auto& f : findings) latest = std::max(latest, f.dateRecorded);

  // Work on the standing tooth comes first, then extraction, then an implant or bridge, so a
  // replacement is dated after the loss it follows.
  auto group = [](const ClinicalRecord& f) {
    if (f.conditionCode == u"EXTRACT") return 1;
    if (ToothChart::isReplacement(f.conditionCode)) return 2;
    return 0;
  };
  // Sorts indices rather than kept itself, because the merge at the end needs kept in rising input
  // position.
  std::vector<size_t> order(kept.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int ga = group(kept[a].finding), gb = group(kept[b].finding);
    if (ga != gb) return ga < gb;
    return kept[a].finding.dateRecorded < kept[b].finding.dateRecorded;
  });
  for (size_t n = 0; n < order.size(); ++n) {
    auto& f = kept[order[n]].finding;
    f.status = ToothStatus::completed;
    // Every finished row gets its own date past all dates of the input: with the latest at T,
    // three pieces of work take T+1, T+2 and T+3 microseconds. The sequence of the work thus lives
    // in the dates, while the rows stay in input order.
    f.dateRecorded = latest.add(Micros(qint64(n) + 1));
    f.establishedAt.reset();
  }

  std::vector<ClinicalRecord> out;
  // One cursor is enough, as both sequences rise by input position. A pending row with no kept
  // entry at its index is left out.
  size_t k = 0;
  for (size_t i = 0; i < findings.size(); ++i) {
    if (!isPending(findings[i])) {
      out.push_back(findings[i]);
    } else if (k < kept.size() && kept[k].at == i) {
      out.push_back(kept[k++].finding);
    }
  }
  return out;
}

// The id test keeps a treatment from retiring its own row. Among pending work that is not a
// diagnosis, only an extraction retires anything: a planned crown on the tooth goes, a planned
// bridge stays.
bool retiresPending(const ClinicalRecord& treatment, const ClinicalRecord& finding) {
  if (ChartPresentation::isDiagnosis(treatment.conditionCode)) return false;
  if (finding.id == treatment.id || finding.toothNumber != treatment.toothNumber) return false;
  if (!ChartPresentation::isPending(finding)) return false;
  if (ChartPresentation::isDiagnosis(finding.conditionCode)) return ChartPresentation::treats(treatment, finding);
  return treatment.conditionCode == u"EXTRACT" && !ToothChart::isReplacement(finding.conditionCode);
}

// A line without a tooth matches no finding, since an empty optional never equals a number. The
// status of either side is left to the caller.
bool ToothChartReconciler::matches(const ClinicalRecord& finding, const TreatmentPlanItem& line) {
  return line.toothNumber == finding.toothNumber && line.procedureCode == procOf(finding);
}

std::optional<ClinicalRecord> ToothChartReconciler::findingCompletedBy(const TreatmentPlanItem& line,
                                                                       const std::vector<ClinicalRecord>& live) {
  if (!line.toothNumber) return std::nullopt;
  const ClinicalRecord* best = nullptr;
  int bestScore = -1;
  for (const auto& f : live) {
    if (!ChartPresentation::isPending(f) || !matches(f, line)) continue;
    // Being in progress outweighs being the treatment itself: a begun CARIES scores 2 and beats a
    // planned COMPOSITE with 1, while a begun COMPOSITE scores 3.
    const int score = (ToothStatus::normalize(f.status) == ToothStatus::inProgress ? 2 : 0) +
                      (ChartPresentation::isDiagnosis(f.conditionCode) ? 0 : 1);
    // Scores are never below 0, so the first match always sets best before a tie can read it. On
    // equal dates the earlier row in the list stays.
    if (score > bestScore || (score == bestScore && best->dateRecorded < f.dateRecorded)) {
      best = &f;
      bestScore = score;
    }
  }
  return best ? std::optional(*best) : std::nullopt;
}

std::optional<ClinicalRecord> ToothChartReconciler::findingOfCompletion(const TreatmentPlanItem& line,
                                                                        const DateTime& completedAt,
                                                                        const std::vector<ClinicalRecord>& live) {
  if (!line.toothNumber) return std::nullopt;
  // Comparing whole seconds lets the match survive a differing fraction. The moment is needed
  // besides tooth and procedure, since the same work may have been completed on that tooth at
  // another time.
  for (const auto& f : live)
    if (matches(f, line) && ToothStatus::normalize(f.status) == ToothStatus::completed &&
        f.dateRecorded.secondsSinceEpoch() == completedAt.secondsSinceEpoch())
      return f;
  return std::nullopt;
}

// A version 5 UUID is computed from its namespace and text, so the same line and second give the
// same id anywhere. Changing the namespace text or the "@" form would cut the link to ids already
// stored.
QString ToothChartReconciler::findingIdOfCompletion(const QString& lineId, const DateTime& completedAt) {
  static const QUuid kNamespace = QUuid::createUuidV5(QUuid(), QByteArrayLiteral("qiv-desk/plan-completion-finding"));
  return QUuid::createUuidV5(kNamespace, (lineId + u'@' + QString::number(completedAt.secondsSinceEpoch())).toUtf8())
      .toString(QUuid::WithoutBraces);
}

QString ToothChartReconciler::findingIdAfter(const QString& replacedId, const DateTime& at) {
  // A namespace of its own keeps these ids apart from completion ids, even when the id text and
  // the second are equal.
  static const QUuid kNamespace = QUuid::createUuidV5(QUuid(), QByteArrayLiteral("qiv-desk/finding-status-change"));
  return QUuid::createUuidV5(kNamespace, (replacedId + u'@' + QString::number(at.secondsSinceEpoch())).toUtf8())
      .toString(QUuid::WithoutBraces);
}

std::optional<ClinicalRecord> ToothChartReconciler::findingDoneBy(const TreatmentPlanItem& line,
                                                                  const QString& patientId, const DateTime& completedAt,
                                                                  const std::vector<ClinicalRecord>& live) {
  if (!line.toothNumber) return std::nullopt;
  const std::optional<QString> condition = conditionDoneBy(line.procedureCode);
  if (!condition) return std::nullopt;
  // Marked done on the chart that day before the line was completed: that is this work.
  const DateTime day = ClinicClock::dayOf(completedAt);
  // A row done at 09:00 stops a line completed at 15:00 on the same clinic day; one done the day
  // before does not.
  for (const auto& f : live)
    if (matches(f, line) && ToothStatus::normalize(f.status) == ToothStatus::completed &&
        ClinicClock::dayOf(f.dateRecorded) == day)
      return std::nullopt;
  ClinicalRecord done;
  done.id = findingIdOfCompletion(line.id, completedAt);
  done.patientId = patientId;
  done.toothNumber = *line.toothNumber;
  done.surfaceId = QStringLiteral("WHOLE");
  done.conditionCode = *condition;
  done.status = ToothStatus::completed;
  done.dateRecorded = completedAt;
  return done;
}

std::optional<TreatmentPlanItem> ToothChartReconciler::matchingPlannedItem(
    const ClinicalRecord& finding, const std::vector<TreatmentPlanItem>& lines) {
  // With the status as the outer loop, an In-Progress line anywhere in the list wins over a
  // Planned one before it. Within one status the first line wins.
  for (const char16_t* status : {u"In-Progress", u"Planned"})
    for (const auto& line : lines)
      if (matches(finding, line) && line.status == QStringView(status)) return line;
  return std::nullopt;
}

// Only the moments are compared, to the second; whether the entry belongs to the finding's plan
// line is a separate question, answered by isChargeOf.
bool ToothChartReconciler::chargedAtCompletion(const LedgerEntry& entry, const ClinicalRecord& finding) {
  return entry.date.secondsSinceEpoch() == finding.dateRecorded.secondsSinceEpoch();
}

namespace {

// The round after a completion charge's "~": digits of 2 or more, without a leading zero.
std::optional<int> chargeRoundOf(QStringView text) {
  // Nine digits at most keep the number within int, and refusing a leading zero leaves one
  // spelling per round, the one chargeIdFor writes. "2" and "10" pass; "1", "02" and "2a" do not.
  if (text.isEmpty() || text.size() > 9 || text.front() == u'0') return std::nullopt;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return std::nullopt;
  const int n = text.toInt();
  return n >= 2 ? std::optional(n) : std::nullopt;
}

}  // namespace

QString ToothChartReconciler::chargeIdFor(const QString& planItemId, int round) {
  // Any round below 2 gives the plain id: for line L, round 1 is "tp-L" and round 3 is "tp-L~3".
  return round < 2 ? chargeIdFor(planItemId) : chargeIdFor(planItemId) + u'~' + QString::number(round);
}

bool ToothChartReconciler::isChargeOf(const QString& planItemId, QStringView entryId) {
  const QString first = chargeIdFor(planItemId);
  if (entryId == first) return true;
  // The length test has to come first, as it keeps the index at first.size() in range. For line L,
  // "tp-L~2" passes, while "tp-L2", "tp-L~" and "tp-L~1" fail.
  return entryId.size() > first.size() + 1 && entryId.startsWith(first) && entryId[first.size()] == u'~' &&
         chargeRoundOf(entryId.mid(first.size() + 1));
}

std::optional<QString> ToothChartReconciler::lineIdOfLaterCharge(QStringView entryId) {
  if (!entryId.startsWith(u"tp-")) return std::nullopt;
  const QStringView rest = entryId.mid(3);
  // Cutting at the last tilde keeps one inside the line id: "tp-A~B~2" gives "A~B". A position
  // below 1 means there is no tilde or no line id before it.
  const qsizetype tilde = rest.lastIndexOf(u'~');
  if (tilde < 1 || !chargeRoundOf(rest.mid(tilde + 1))) return std::nullopt;
  return rest.left(tilde).toString();
}

// Both bounds are inclusive. A code that is not D and four digits lies in no range, and the digit
// check means toInt has a plain number to read.
bool ToothChartReconciler::inCdt(const QString& code, int low, int high) {
  if (code.size() != 5 || code[0] != u'D') return false;
  for (int i = 1; i < 5; ++i)
    if (code[i] < u'0' || code[i] > u'9') return false;
  const int n = code.mid(1).toInt();
  return n >= low && n <= high;
}

// Wider than matches: it asks whether the line's procedure could deal with the finding, not
// whether it is the finding's own. The line's status is not considered, so callers that want open
// lines only must filter first.
bool ToothChartReconciler::addresses(const TreatmentPlanItem& line, const ClinicalRecord& f) {
  const QString& code = line.procedureCode;
  // A line without a tooth can answer bone loss only, and only with a code from D4000 to D4999.
  if (!line.toothNumber) return f.conditionCode == u"BONE_LOSS" && inCdt(code, 4000, 4999);
  if (*line.toothNumber != f.toothNumber) return false;
  // The range includes D7140, extraction, so such a line answers any finding on its tooth.
  if (code == procOf(f) || inCdt(code, 7111, 7251)) return true;
  if (f.conditionCode == u"EXTRACT") return false;
  if (f.conditionCode == u"PERIAPICAL") return inCdt(code, 6010, 6199) || inCdt(code, 3300, 3499);
  if (f.conditionCode == u"BONE_LOSS") return inCdt(code, 6010, 6199) || inCdt(code, 4000, 4999);
  return inCdt(code, 2000, 2999) || inCdt(code, 6000, 6999);
}

// Plan lines are used up one for one by the chosen findings of the same tooth and procedure. With
// two CARIES chosen on tooth 16 and one Planned D2391 line there, the first is covered and the
// second is returned, so the order of chosen matters.
std::vector<ClinicalRecord> ToothChartReconciler::findingsNotOnOpenPlan(const std::vector<ClinicalRecord>& chosen,
                                                                        const std::vector<TreatmentPlanItem>& lines,
                                                                        const std::vector<ClinicalRecord>& chart,
                                                                        const QMap<QString, DateTime>& planCreatedAt) {
  using Key = std::pair<int, QString>;
  std::map<Key, std::vector<DateTime>> completedTimes;
  for (const auto& f : chart)
    if (normalized(f) == ToothStatus::completed) completedTimes[{f.toothNumber, procOf(f)}].push_back(f.effectiveAt());
  // Oldest first, so each completed line takes the earliest finding that its plan could have led
  // to.
  for (auto& [_, times] : completedTimes) std::sort(times.begin(), times.end());

  std::map<Key, int> count;
  for (const auto& line : lines) {
    if (!line.toothNumber) continue;
    const Key key{*line.toothNumber, line.procedureCode};
    if (line.status == u"Completed") {
      auto& times = completedTimes[key];
      const auto created = planCreatedAt.constFind(line.planId);
      // Work done before the plan was created cannot be the line's work. When the creation date is
      // unknown, any completed finding of that tooth and procedure will do.
      const auto it = std::find_if(times.begin(), times.end(), [&](const DateTime& t) {
        return created == planCreatedAt.constEnd() || !(t < *created);
      });
      if (it != times.end()) {
        times.erase(it);  // this completed line is the chart's completed finding
        continue;
      }
    }
    // A completed line that found no completed finding on the chart is counted too, and so still
    // covers one chosen finding.
    ++count[key];
  }

  std::vector<ClinicalRecord> out;
  for (const auto& f : chosen) {
    auto& n = count[{f.toothNumber, procOf(f)}];
    if (n >= 1) {
      --n;
      continue;
    }
    // Another open procedure can also cover a problem, and this cover is not used up: one planned
    // crown answers every CARIES on its tooth. Lines with the finding's own procedure are excluded
    // because the count above has dealt with them.
    if (ChartPresentation::isProblem(f.conditionCode) && std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
          return line.status != u"Completed" && line.procedureCode != procOf(f) && addresses(line, f);
        }))
      continue;
    out.push_back(f);
  }
  return out;
}

bool ToothChartReconciler::isUntreatedProblem(const ClinicalRecord& f) {
  const QString s = normalized(f);
  return ChartPresentation::isProblem(f.conditionCode) && s != ToothStatus::completed && s != ToothStatus::watch &&
         s != ToothStatus::referred;
}

std::vector<ClinicalRecord> ToothChartReconciler::unaddressedFindings(const std::vector<ClinicalRecord>& chart,
                                                                      const std::vector<TreatmentPlanItem>& lines) {
  std::vector<ClinicalRecord> out;
  QSet<QString> seen;
  for (const auto& f : chart) {
    if (!isUntreatedProblem(f)) continue;
    const auto whole = ToothChart::wholeTooth(chart, f.toothNumber);
    // On a lost tooth findings matter only once a replacement stands, and then only those
    // effective at or after the loss; CARIES from before the extraction went with the tooth.
    if (whole.loss) {
      if (f.conditionCode == u"EXTRACT" || !whole.replacement) continue;
      if (f.effectiveAt() < whole.loss->effectiveAt()) continue;
    }
    // Completed lines count here as well, since no status is tested.
    if (std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return addresses(line, f); })) continue;
    // One entry per tooth and procedure: CARIES on M and FRACTURE on O of the same tooth both call
    // for D2391, so only the first in chart order is listed.
    const QString key = QString::number(f.toothNumber) + u'/' + procOf(f);
    if (seen.contains(key)) continue;
    seen.insert(key);
    out.push_back(f);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.toothNumber < b.toothNumber; });
  return out;
}

}  // namespace qiv

namespace qiv {

std::vector<ClinicalRecord> retiredBy(const ClinicalRecord& treatment, const std::vector<ChartedRecord>& history) {
  std::vector<ClinicalRecord> out;
  const qint64 at = treatment.dateRecorded.secondsSinceEpoch();
  for (const auto& h : history) {
    // Compared to the second, so a finding taken off the chart at any other time is not credited
    // to this treatment.
    if (!h.removedAt || h.removedAt->secondsSinceEpoch() != at) continue;
    const auto& f = h.record;
    if (f.conditionCode == treatment.conditionCode && f.surfaceId == treatment.surfaceId) continue;
    // Judges the row as the history holds it, so one whose recorded status is not pending is
    // passed over.
    if (retiresPending(treatment, f)) out.push_back(f);
  }
  return out;
}

}  // namespace qiv
