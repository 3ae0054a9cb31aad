/*
 * Works out how one tooth is painted: colours per surface, rings, a cross, markers, the gap after
 * a loss, and the records behind them. ToothPaintPlan::of first lets ToothChart settle the whole
 * tooth and the surface winners, fills one zone per surface, and then lays the whole-tooth layers
 * over the zones. That order matters, because a layer is compared by age with what the zone
 * already holds.
 */
#include "domain/charting/tooth_paint_plan.h"

#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"

#include <QHash>
#include <algorithm>

namespace qiv {
namespace {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// Compares effective time only, without the id, so callers settle ties: !olderThan lets the
// newcomer win at the same instant.
bool olderThan(const ClinicalRecord& a, const ClinicalRecord& b) { return a.effectiveAt() < b.effectiveAt(); }

struct Slot {
  std::optional<ClinicalRecord> finding;
  QColor color;
};

// The fill slot holds established work, proposed planned work, and flagged watch or referred
// findings. Each is kept by its own age, so a planned veneer never displaces a filling.
struct Zone {
  Slot fill, proposed, flagged;

  // A whole-tooth finding laid over the zone.
  void cover(const ClinicalRecord& f, const QColor& c, FindingLook look) {
    auto take = [&](Slot& slot, const QColor& color) {
      if (!slot.finding || !olderThan(f, *slot.finding)) slot = {f, color};
    };
    if (look == FindingLook::striped) return take(flagged, c);
    if (look == FindingLook::outlined) return take(proposed, c);
    // The clearing below runs even when the fill slot refuses f. A filling of 2022 keeps its place
    // against a crown of 2021, yet that crown still hides a filling planned in 2020.
    take(fill, withAlpha(c, establishedAlpha(f.status)));
    // Work recorded after a planned filling or a flag hides them.
    for (Slot* slot : {&proposed, &flagged})
      if (slot->finding && !ToothChart::isWholeToothRecord(*slot->finding) && !olderThan(f, *slot->finding)) *slot = {};
  }
};

QString colorText(const std::optional<QColor>& c) { return c ? c->name(QColor::HexArgb) : QStringLiteral("null"); }

}  // namespace

QString findingLookText(FindingLook look) {
  switch (look) {
    case FindingLook::filled: return QStringLiteral("FindingLook.filled");
    case FindingLook::outlined: return QStringLiteral("FindingLook.outlined");
    case FindingLook::striped: return QStringLiteral("FindingLook.striped");
  }
  return {};
}

std::optional<QColor> SurfacePaint::proposedWash() const {
  if (!proposed) return std::nullopt;
  return withAlpha(*proposed, 0.22);
}

QString SurfacePaint::toString() const {
  return QStringLiteral("SurfacePaint(fill: ") + colorText(fill) + QStringLiteral(", proposed: ") +
         colorText(proposed) + QStringLiteral(", flagged: ") + colorText(flagged) + u')';
}

// The mid() cuts the enum prefix, so it depends on the texts of findingLookText starting with it:
// a filled RCT reads ToothMarker(RCT, filled).
QString ToothMarker::toString() const {
  return QStringLiteral("ToothMarker(") + code + QStringLiteral(", ") +
         findingLookText(look).mid(QStringLiteral("FindingLook.").size()) + u')';
}

FindingLook findingLook(const std::optional<QString>& status) {
  const QString s = ToothStatus::normalize(status);
  if (s == ToothStatus::planned) return FindingLook::outlined;
  if (s == ToothStatus::watch || s == ToothStatus::referred) return FindingLook::striped;
  return FindingLook::filled;
}

double establishedAlpha(const std::optional<QString>& status) {
  const QString s = ToothStatus::normalize(status);
  if (s == ToothStatus::completed) return 1.0;
  if (s == ToothStatus::inProgress) return 0.85;
  return 0.7;
}

// An override for the status goes first, then the condition's own colour; a code without a
// definition takes the status colour.
QColor conditionColor(const QString& code, const std::optional<QString>& status) {
  if (auto clinic = ToothStatusVisuals::overrideColor(status)) return *clinic;
  if (const auto* def = DentalConstants::conditionByCode(code)) return def->color;
  return ToothStatusVisuals::color(status);
}

SurfacePaint ToothPaintPlan::surface(const QString& code) const {
  for (const auto& [key, paint] : surfaces)
    if (key == code) return paint;
  return {};
}

ToothPaintPlan ToothPaintPlan::of(int tooth, const std::vector<ClinicalRecord>& findings) {
  std::vector<ClinicalRecord> mine;
  for (const auto& f : findings)
    if (f.toothNumber == tooth) mine.push_back(f);
  const WholeToothState whole = ToothChart::wholeTooth(mine, tooth);

  std::vector<ClinicalRecord> surfaceFindings;
  for (const auto& f : mine) {
    if (ToothChart::isWholeToothRecord(f)) continue;
    if (whole.loss && olderThan(f, *whole.loss)) continue;  // gone with the tooth
    surfaceFindings.push_back(f);
  }
  const auto resolved = ToothChart::resolve(surfaceFindings);

  const QStringList& codes = DentalConstants::surfaces();
  std::vector<Zone> zones(size_t(codes.size()));
  for (qsizetype i = 0; i < codes.size(); ++i) {
    Zone& zone = zones[size_t(i)];
    const QString key = QString::number(tooth) + u'/' + codes[i];
    ResolvedSurface r;
    for (const auto& e : resolved)
      if (e.key == key) r = e.surface;
    if (r.established)
      zone.fill = {r.established, withAlpha(conditionColor(r.established->conditionCode, r.established->status),
                                            establishedAlpha(r.established->status))};
    if (r.planned) zone.proposed = {r.planned, conditionColor(r.planned->conditionCode, r.planned->status)};
    // ToothChart::resolve passes over watch and referred, so the newest flag is searched for here.
    const ClinicalRecord* flag = nullptr;
    for (const auto& f : surfaceFindings) {
      if (f.surfaceId != codes[i]) continue;
      const QString s = ToothStatus::normalize(f.status);
      if (s != ToothStatus::watch && s != ToothStatus::referred) continue;
      if (!flag || !olderThan(f, *flag)) flag = &f;  // on a tie the later one in the list
    }
    // Established work at the same instant or later hides the flag; planned work does not.
    if (flag && (!r.established || olderThan(*r.established, *flag)))
      zone.flagged = {*flag, conditionColor(flag->conditionCode, flag->status)};
  }

  ToothPaintPlan plan;
  plan.showsGap = whole.showsGap();
  std::vector<std::pair<DateTime, QColor>> rings;
  std::vector<ClinicalRecord> shownWhole;
  // ToothChart::wholeTooth leaves a loss out of its layers, so it is listed here.
  if (whole.loss) shownWhole.push_back(*whole.loss);
  for (const auto& layer : whole.layers) {
    const auto& f = layer.record;
    const QColor color = conditionColor(f.conditionCode, f.status);
    const FindingLook look = findingLook(f.status);
    switch (layer.kind) {
      case WholeToothLayerKind::restoration:
        // A planned crown, bridge or implant only rings the tooth and touches no zone. A veneer
        // covers B alone, whatever its status, which needs B among the surface codes.
        if (f.conditionCode != u"VENEER" && look == FindingLook::outlined) {
          rings.push_back({f.dateRecorded, color});
        } else if (f.conditionCode == u"VENEER") {
          zones[size_t(codes.indexOf(QStringLiteral("B")))].cover(f, color, look);
        } else {
          for (auto& zone : zones) zone.cover(f, color, look);
        }
        break;
      case WholeToothLayerKind::extraction:
        if (plan.showsGap) continue;  // not drawn, not listed
        // Layers of one kind come oldest first, so the newest extraction decides the cross.
        plan.cross = ToothCross{color, look};
        if (look == FindingLook::outlined) rings.push_back({f.dateRecorded, color});
        break;
      default: plan.markers.push_back({f.conditionCode, color, look}); break;
    }
    shownWhole.push_back(f);
  }

  for (qsizetype i = 0; i < codes.size(); ++i) {
    const Zone& zone = zones[size_t(i)];
    SurfacePaint paint;
    if (zone.fill.finding) paint.fill = zone.fill.color;
    if (zone.proposed.finding) paint.proposed = zone.proposed.color;
    if (zone.flagged.finding) paint.flagged = zone.flagged.color;
    if (!paint.isEmpty()) plan.surfaces.push_back({codes[i], paint});
    // Whole-tooth findings are skipped here, since a crown can sit in every zone and would be
    // listed once for each; they follow from shownWhole. A filling that the crown displaced is not
    // listed.
    for (const Slot* slot : {&zone.fill, &zone.proposed, &zone.flagged})
      if (slot->finding && !ToothChart::isWholeToothRecord(*slot->finding)) plan.records.push_back(*slot->finding);
  }
  std::stable_sort(rings.begin(), rings.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // At most two rings, the latest recorded first; the stable sort keeps layer order for equal
  // dates.
  for (size_t i = 0; i < rings.size() && i < 2; ++i) plan.rings.push_back(rings[i].second);
  plan.records.insert(plan.records.end(), shownWhole.begin(), shownWhole.end());
  if (plan.showsGap) plan.cross.reset();
  return plan;
}

// Covers only part of the plan: a marker's look is left out and a record counts by its id alone,
// so different plans may share a hash and equality has to tell them apart. An absent colour or
// cross counts as 0.
size_t qHash(const ToothPaintPlan& plan, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, plan.showsGap);
  seed = combine(seed, plan.cross ? plan.cross->color.rgba() ^ uint(plan.cross->look) : 0u);
  for (const auto& [code, paint] : plan.surfaces) {
    seed = combine(seed, code);
    for (const auto& c : {paint.fill, paint.proposed, paint.flagged}) seed = combine(seed, c ? c->rgba() : 0u);
  }
  for (const auto& c : plan.rings) seed = combine(seed, c.rgba());
  for (const auto& m : plan.markers) seed = combine(seed, m.code), seed = combine(seed, m.color.rgba());
  for (const auto& r : plan.records) seed = combine(seed, r.id);
  return seed;
}

}  // namespace qiv
