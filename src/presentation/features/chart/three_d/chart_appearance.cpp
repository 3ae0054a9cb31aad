/*
 * Turns a patient's records into the look of every tooth on the 3D chart. chart3DStyle groups the
 * records by tooth and runs a ToothLook for each tooth that has records, AI findings, the
 * selection or the hover; the others share one plain style. A ToothLook starts from the palette,
 * layers the 2D paint plan over its region colours, gathers markers, and is then built into the
 * renderer's packed style. The order of the layers matters, since each one is blended over the
 * result of the last. The finished callbacks own their data, so the result may outlive the inputs.
 */
#include "presentation/features/chart/three_d/chart_appearance.h"

#include "domain/charting/dental_constants.h"
#include "domain/charting/tooth_chart.h"
#include "domain/entities/status_codes.h"
#include "uikit/theme/orvane_theme.h"

#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

int roundChannel(double v) { return std::clamp(int(std::round(v)), 0, 255); }

// `top` over `bottom`, source-over with straight alpha.
QColor composedOver(const QColor& top, const QColor& bottom) {
  // Straight alpha has to be divided out again by the combined alpha `a`, so the fully transparent
  // case returns early rather than dividing by zero. Over an opaque bottom `a` is 1 and the result
  // stays opaque.
  const double ta = top.alpha() / 255.0, ba = bottom.alpha() / 255.0;
  const double a = ta + ba * (1 - ta);
  if (a <= 0) return QColor(0, 0, 0, 0);
  auto mix = [&](int t, int b) { return roundChannel((t * ta + b * ba * (1 - ta)) / a); };
  return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()),
                roundChannel(a * 255));
}

// Replaces the colour's own alpha rather than scaling it, so a colour that was already translucent
// loses that translucency.
QColor atAlpha(const QColor& c, double alpha) {
  QColor out = c;
  out.setAlpha(roundChannel(alpha * 255));
  return out;
}

// The crown regions and kCrownCodes below are read by the same index, so a change to the order of
// one needs the same change in the other. Regions not listed here, the root among them, take no
// surface paint or crown wash.
constexpr dental3d::MeshRegion kCrownRegions[] = {dental3d::MeshRegion::mesial, dental3d::MeshRegion::distal,
                                                  dental3d::MeshRegion::occlusal, dental3d::MeshRegion::buccal,
                                                  dental3d::MeshRegion::lingual};
const QString kCrownCodes[] = {QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("O"), QStringLiteral("B"),
                               QStringLiteral("L")};

// The working look of one tooth while its style is made.
class ToothLook {
 public:
  ToothLook(const Chart3DPalette& palette, bool dimmed) : palette_(palette), dimmed_(dimmed) {
    colors_.fill(palette.enamel);
    colors_[std::size_t(dental3d::MeshRegion::root)] = palette.root;
  }

  // Layers one tooth's findings in a fixed order: single surfaces first, then planned whole-tooth
  // washes, then the cross, so whole-tooth work tints whatever the surfaces show. Canal, implant,
  // socket and visibility are set apart from the region colours.
  void apply(int tooth, const std::vector<ClinicalRecord>& records) {
    const ToothPaintPlan plan = ToothPaintPlan::of(tooth, records);
    const WholeToothState state = ToothChart::wholeTooth(records, tooth);
    for (std::size_t i = 0; i < std::size(kCrownRegions); ++i) paint(kCrownRegions[i], plan.surface(kCrownCodes[i]));
    // The newest planned whole-tooth work ends on top.
    for (auto it = plan.rings.rbegin(); it != plan.rings.rend(); ++it) paintCrown({.proposed = *it});
    if (plan.cross) {
      switch (plan.cross->look) {
        case FindingLook::striped: paintCrown({.flagged = plan.cross->color}); break;
        case FindingLook::filled:
          paintCrown({.fill = atAlpha(plan.cross->color, establishedAlpha(newestExtractionStatus(state)))});
          break;
        case FindingLook::outlined: break;  // the planned wash already covers it
      }
    }
    // Each marker is drawn over the crown, and root canal work also colours the canal. A filled
    // entry wins over any other look whatever the order: planned then filled ends solid in the
    // filled colour, and filled then planned stays solid. Among entries that are not filled, the
    // first gives the dashed colour.
    for (const ToothMarker& m : plan.markers) {
      markers_.push_back(ChartMarker::of(m.color, m.look));
      if (m.code != u"RCT") continue;
      if (m.look == FindingLook::filled) {
        canal_ = m.color;
        canalDashed_ = false;
      } else if (!canal_) {
        canal_ = m.color;
        canalDashed_ = true;
      }
    }
    if (plan.cross) markers_.push_back(ChartMarker::of(plan.cross->color, plan.cross->look));
    // One marker per distinct flag colour, not per surface: M and D flagged in the same colour
    // give a single half-filled disc, while two different colours give two.
    std::vector<QColor> flags;
    for (const QString& code : kCrownCodes) {
      const SurfacePaint p = plan.surface(code);
      if (p.flagged && std::find(flags.begin(), flags.end(), *p.flagged) == flags.end()) flags.push_back(*p.flagged);
    }
    for (const QColor& f : flags) markers_.push_back({f, false, true, false});
    if (std::any_of(state.layers.begin(), state.layers.end(),
                    [](const WholeToothLayer& l) { return l.record.conditionCode == u"IMPLANT"; }))
      implant_ = palette_.implant;
    if (state.loss) socket_ = true;
    // A gap is hidden outright only when the plan has nothing to draw on it. With a planned
    // replacement, or any surface, ring or marker, the tooth stays as a half-transparent ghost so
    // that the work has something to sit on. The socket is set separately above and does not
    // depend on this choice.
    if (plan.showsGap) {
      const bool plannedReplacement = state.replacement && state.showsGap();
      if (plannedReplacement || !plan.surfaces.empty() || !plan.rings.empty() || !plan.markers.empty()) opacity_ = 0.5;
      else visible_ = false;
    }
  }

  void addMarker(const ChartMarker& m) { markers_.push_back(m); }
  void setOutline(const QColor& c) { outline_ = c; }
  const std::vector<ChartMarker>& markers() const { return markers_; }

  // Dimming happens here, after all blending, and touches only the region colours; outline, canal
  // and implant keep their full strength on a dimmed tooth.
  dental3d::ToothStyle build() const {
    dental3d::ToothStyle s;
    for (std::size_t i = 0; i < colors_.size(); ++i) s.colors[i] = argbOf(dimmed_ ? dim(colors_[i]) : colors_[i]);
    s.opacity = opacity_;
    s.visible = visible_;
    s.socket = socket_;
    if (outline_) s.outlineColor = argbOf(*outline_);
    if (canal_) s.canalColor = argbOf(*canal_);
    s.canalDashed = canalDashed_;
    if (implant_) s.implantColor = argbOf(*implant_);
    return s;
  }

 private:
  // Fill, then the planned colour at 0.38, then the flag at 0.5, over the region's colour.
  void paint(dental3d::MeshRegion region, const SurfacePaint& p) {
    // Each step blends over the previous result, so the order counts. For example, a channel of
    // 230 under a planned colour with 0 there becomes 143, and a flag with 0 over that brings it
    // to 71.
    if (p.isEmpty()) return;
    QColor& c = colors_[std::size_t(region)];
    if (p.fill) c = composedOver(*p.fill, c);
    if (p.proposed) c = composedOver(atAlpha(*p.proposed, 0.38), c);
    if (p.flagged) c = composedOver(atAlpha(*p.flagged, 0.5), c);
  }
  void paintCrown(const SurfacePaint& p) {
    for (const dental3d::MeshRegion r : kCrownRegions) paint(r, p);
  }
  // Moves each channel 28% of the way to the palette's dim colour. The light enamel's red of 244
  // goes toward 185 and ends at 227.
  QColor dim(const QColor& c) const {
    const QColor& d = palette_.dim;
    auto toward = [](int from, int to) { return roundChannel(from + (to - from) * 0.28); };
    return QColor(toward(c.red(), d.red()), toward(c.green(), d.green()), toward(c.blue(), d.blue()),
                  toward(c.alpha(), d.alpha()));
  }
  // Walks the layers from the back, so the last extraction in the list decides how strong the fill
  // is. A cross without an extraction layer counts as existing work.
  static std::optional<QString> newestExtractionStatus(const WholeToothState& state) {
    for (auto it = state.layers.rbegin(); it != state.layers.rend(); ++it)
      if (it->kind == WholeToothLayerKind::extraction) return it->record.status;
    return ToothStatus::existing;
  }

  // Held by reference, so the palette must outlive the look. The looks here live only inside
  // chart3DStyle, whose caller holds the palette.
  const Chart3DPalette& palette_;
  bool dimmed_;
  // Indexed by the numeric value of MeshRegion; the renderer's style takes the colours in the same
  // order.
  std::array<QColor, 7> colors_;
  std::vector<ChartMarker> markers_;
  double opacity_ = 1;
  bool visible_ = true;
  bool socket_ = false;
  std::optional<QColor> outline_;
  std::optional<QColor> canal_;
  bool canalDashed_ = false;
  std::optional<QColor> implant_;
};

// The clinic's own colour for planned work comes first, then the condition's colour, and the
// default planned colour only for a code the constants do not know.
QColor aiMarkerColor(const QString& code) {
  if (const auto clinic = ToothStatusVisuals::overrideColor(ToothStatus::planned)) return *clinic;
  if (const ToothConditionDef* def = DentalConstants::conditionByCode(code)) return def->color;
  return ToothStatusVisuals::defaultColor(ToothStatus::planned);
}

}  // namespace

Chart3DPalette Chart3DPalette::light() {
  // The values are positional and follow the field order of Chart3DPalette, so reordering the
  // fields would silently swap colours.
  return {QColor::fromRgba(0xFFF4EFE6), QColor::fromRgba(0xFFE6DACB), QColor::fromRgba(0xFFE29C98),
          QColor::fromRgba(0xFF2F6FED), QColor::fromRgba(0x992F6FED), QColor::fromRgba(0xFFB9B4AC),
          QColor::fromRgba(0xFFB9C1CB), QColor::fromRgba(0xFF151A22), QColor::fromRgba(0xA6F2F5F9)};
}

Chart3DPalette Chart3DPalette::dark() {
  Chart3DPalette p = light();
  p.enamel = QColor::fromRgba(0xFFE8E2D8);
  p.root = QColor::fromRgba(0xFFD6CBBC);
  p.gum = QColor::fromRgba(0xFFC98784);
  p.dim = QColor::fromRgba(0xFF8E8880);
  return p;
}

Chart3DPalette Chart3DPalette::of(const OrvaneTheme& theme) {
  Chart3DPalette p = theme.isDark() ? dark() : light();
  p.selection = theme.colors().brand;
  p.hover = atAlpha(theme.colors().brand, 0.55);
  return p;
}

ChartMarker ChartMarker::of(const QColor& color, FindingLook look) {
  return {color, look == FindingLook::outlined, look == FindingLook::striped, false};
}

QString ChartMarker::toString() const {
  QString s = QStringLiteral("ChartMarker(") + color.name(QColor::HexArgb);
  if (proposed) s += QStringLiteral(", proposed");
  if (flagged) s += QStringLiteral(", flagged");
  if (ai) s += QStringLiteral(", ai");
  return s + u')';
}

PerioByTooth perioDataByTooth(const QList<PerioMeasurement>& measurements) {
  PerioByTooth out;
  for (const PerioMeasurement& m : measurements) {
    // A blank measurement is skipped before it reaches the map, so it cannot wipe out an earlier
    // one of the same tooth that has values.
    if (!m.hasEntry()) continue;
    dental3d::PerioToothData d;
    d.depths.assign(m.probingDepths.begin(), m.probingDepths.end());
    d.bleeding.assign(m.bleeding.begin(), m.bleeding.end());
    d.suppuration.assign(m.suppuration.begin(), m.suppuration.end());
    d.recession.assign(m.recession.begin(), m.recession.end());
    d.mobility = m.mobility;
    out[m.toothNumber] = std::move(d);
  }
  return out;
}

Chart3DStyle chart3DStyle(const Chart3DPalette& palette, const Chart3DStyleInputs& inputs) {
  std::map<int, std::vector<ClinicalRecord>> byTooth;
  for (const ClinicalRecord& r : inputs.records) byTooth[r.toothNumber].push_back(r);
  // The teeth that need a style of their own. One tooth can come in from several sources, so the
  // list is sorted and stripped of duplicates before the looks are made.
  std::vector<int> teeth;
  for (const auto& [tooth, _] : byTooth) teeth.push_back(tooth);
  if (inputs.selected) teeth.push_back(*inputs.selected);
  if (inputs.hovered) teeth.push_back(*inputs.hovered);
  for (const auto& [tooth, _] : inputs.aiFindings) teeth.push_back(tooth);
  std::sort(teeth.begin(), teeth.end());
  teeth.erase(std::unique(teeth.begin(), teeth.end()), teeth.end());

  Chart3DStyle out;
  auto styles = std::make_shared<std::map<int, dental3d::ToothStyle>>();
  // A lasting empty list, so that a tooth without records can bind the reference below without a
  // copy.
  static const std::vector<ClinicalRecord> none;
  for (const int tooth : teeth) {
    const auto found = byTooth.find(tooth);
    const std::vector<ClinicalRecord>& records = found == byTooth.end() ? none : found->second;
    ToothLook look(palette, inputs.selected && *inputs.selected != tooth);
    look.apply(tooth, records);
    if (const auto ai = inputs.aiFindings.find(tooth); ai != inputs.aiFindings.end()) {
      std::vector<QString> added;
      for (const QString& code : ai->second) {
        // A code the tooth's records already hold, or one repeated in the reading, adds no marker.
        // With CROWN charted, the codes CARIES, CARIES, CROWN give one AI marker, for CARIES.
        const bool charted = std::any_of(records.begin(), records.end(),
                                         [&](const ClinicalRecord& r) { return r.conditionCode == code; });
        if (charted || std::find(added.begin(), added.end(), code) != added.end()) continue;
        added.push_back(code);
        look.addMarker({aiMarkerColor(code), true, false, true});
      }
    }
    // The selection takes precedence, so hovering over the selected tooth leaves its outline
    // unchanged.
    if (inputs.selected == tooth) look.setOutline(palette.selection);
    else if (inputs.hovered == tooth) look.setOutline(palette.hover);
    (*styles)[tooth] = look.build();
    if (!look.markers().empty()) out.markers[tooth] = look.markers();
  }
  // Teeth outside the map get this style, and it must follow the selection too: with 16 selected,
  // an untouched 26 is dimmed like the charted teeth around it.
  const dental3d::ToothStyle plain = ToothLook(palette, inputs.selected.has_value()).build();
  out.sceneStyle.styleOf = [styles, plain](int tooth) {
    const auto it = styles->find(tooth);
    return it == styles->end() ? plain : it->second;
  };
  out.sceneStyle.gum.color = argbOf(palette.gum);
  if (inputs.perio) {
    // The callback returns a pointer into this copy, so the lambda shares its ownership; the
    // pointer is good as long as some copy of the callback lives. A tooth without data gives null,
    // and without perio input the callback is left unset.
    auto perio = std::make_shared<const PerioByTooth>(*inputs.perio);
    out.sceneStyle.perioOf = [perio](int tooth) -> const dental3d::PerioToothData* {
      const auto it = perio->find(tooth);
      return it == perio->end() ? nullptr : &it->second;
    };
  }
  return out;
}

}  // namespace qiv
