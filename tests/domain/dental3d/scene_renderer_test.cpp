// The software renderer: per-vertex shading, the arch filter, removed teeth,
// triangles reaching the eye, depth order, the x-ray look, label crowding and
// hiding, and the perio overlay's facing.

#include "domain/dental3d/render/scene_renderer.h"
#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>
#include <map>
#include <set>

namespace qiv::dental3d {
namespace {

// All three colours are fully opaque, so an alpha below 255 in a drawn batch can only come from an
// opacity the renderer applied.
constexpr Argb kEnamel = 0xFFF4EFE6;
constexpr Argb kRoot = 0xFFE6DACB;
constexpr Argb kGum = 0xFFE29C98;

ToothStyle plainTooth() {
  ToothStyle s;
  // The list is positional: the sixth place takes the root colour and the other six enamel.
  s.colors = {kEnamel, kEnamel, kEnamel, kEnamel, kEnamel, kRoot, kEnamel};
  return s;
}

struct RendererFixture : ::testing::Test {
  std::shared_ptr<const DentalScene> scene = DentalScene::of(false);
  std::map<int, ToothStyle> styles;
  std::map<int, PerioToothData> perio;
  // Applies only to teeth with no entry in styles. Setting it to false leaves a test with just the
  // teeth it lists, so batches can be counted exactly.
  bool othersVisible = true;

  SceneStyle style() const {
    SceneStyle s;
    // The callback holds a pointer to the fixture and reads the map at each call. Edits to styles
    // therefore show in the next render, and the SceneStyle must not outlive the fixture.
    s.styleOf = [this](int tooth) {
      const auto it = styles.find(tooth);
      if (it != styles.end()) return it->second;
      ToothStyle plain = plainTooth();
      plain.visible = othersVisible;
      return plain;
    };
    s.gum.color = kGum;
    // Without chart data the callback stays unset, so most tests also cover a scene that has no
    // perio source at all.
    if (!perio.empty())
      s.perioOf = [this](int tooth) -> const PerioToothData* {
        // The pointer returned leads into the map itself, so the entry must not be erased while a
        // frame is being rendered.
        const auto it = perio.find(tooth);
        return it == perio.end() ? nullptr : &it->second;
      };
    return s;
  }
  RenderSettings settings(ChartViewPreset preset = ChartViewPreset::facial) const {
    RenderSettings s;
    s.width = 1280;
    s.height = 800;
    // Width and height must be set before this line, because the preset is computed for their
    // ratio, here 1280 / 800 = 1.6.
    const ChartView v = ChartViews(*scene).preset(preset, s.aspect());
    s.camera = v.camera;
    // The preset chooses the arches too, so a test that filters them has to overwrite this field
    // afterwards.
    s.arches = v.arches;
    s.jawOpeningDeg = 8;
    return s;
  }
  // Each call uses a new renderer, so two frames compared in one test share no renderer state.
  RenderedFrame render(const RenderSettings& s) const { return SceneRenderer().render(*scene, s, style()); }
};

std::set<int> teethOf(const std::vector<ScreenAnchor>& anchors) {
  std::set<int> teeth;
  for (const ScreenAnchor& a : anchors) teeth.insert(a.tooth);
  return teeth;
}

std::set<Argb> alphasOf(const DrawBatch& b) {
  std::set<Argb> alphas;
  // The shift leaves the alpha byte alone: 0x80112233 gives 128. One value in the set means the
  // whole batch has a single opacity.
  for (const Argb c : b.colors) alphas.insert(c >> 24);
  return alphas;
}

TEST(SceneRendererShadingTest, AWhiteSurfaceFacingTheEyeIsShadedTo249AndAGrazingOneGetsTheRim) {
  const MeshPaint white =
      MeshPaint::regions({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 1, 0.22);
  EXPECT_EQ(white.shade(0, 0, 0, 1), 0xFFF9F9F9u);
  // Grazing: k = 0.51 and no highlight, plus the full rim of 25.5.
  EXPECT_EQ(white.shade(2, 1, 0, 0), 0xFF9C9C9Cu);  // round(255 × 0.51 + 25.5) = 156
  // Opacity goes into the alpha byte: 0.42 × 255 = 107.1, rounded to 107.
  MeshPaint half = white;
  half.opacity = 0.42;
  EXPECT_EQ(half.shade(3, 0, 0, 1) >> 24, 107u);
  // An outline ignores light and region: its colour comes back unchanged, its own alpha of 0x80
  // included, whatever the normal.
  const MeshPaint flat = MeshPaint::outline(0x80112233, 0.55);
  EXPECT_EQ(flat.shade(4, 0.3, 0.3, 0.9), 0x80112233u);
  EXPECT_TRUE(flat.backFaces);
  EXPECT_EQ(flat.inflate, 0.55);
}

TEST(SceneRendererCrowdingTest, NearerLabelsWinWithin28By18Pixels) {
  // The two are 20 pixels apart across and 10 down, inside both limits, so they clash. 21 wins by
  // its smaller depth of 80, although 11 is listed first.
  const std::vector<ScreenAnchor> close = {{11, 100, 100, 90}, {21, 120, 110, 80}};
  const auto kept = SceneRenderer::uncrowd(close);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].tooth, 21);
  // Neighbours here are 30 pixels apart across. That exceeds 28 and is enough to keep them all,
  // although they are only 10 apart down: a clash needs both distances to be small.
  const std::vector<ScreenAnchor> apart = {{11, 100, 100, 90}, {21, 130, 110, 80}, {22, 160, 100, 70}};
  const auto both = SceneRenderer::uncrowd(apart);
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[0].tooth, 11);  // far to near
  EXPECT_EQ(both[2].tooth, 22);
}

TEST_F(RendererFixture, TheFrontViewDrawsEveryToothAndGumFarToNear) {
  const RenderedFrame f = render(settings());
  // Anchors are counted before any hiding or crowding, so all 32 permanent teeth have one even
  // where the label is dropped.
  EXPECT_EQ(f.anchors.size(), 32u);
  EXPECT_GT(f.labels.size(), 10u);
  EXPECT_LT(f.labels.size(), 32u);  // the back teeth are hidden behind the front ones or crowded out
  EXPECT_TRUE(f.sockets.empty());
  EXPECT_TRUE(f.canals.empty());  // no x-ray look
  std::size_t triangles = 0;
  for (const DrawBatch& b : f.batches) {
    triangles += b.indices.size() / 3;
    // Positions are x, y pairs and colours are one per vertex, hence the factor of two. Indices
    // count within their own batch, so each must stay below its number of colours.
    ASSERT_EQ(b.colors.size() * 2, b.positions.size());
    for (const std::uint16_t i : b.indices) ASSERT_LT(i, b.colors.size());
  }
  EXPECT_GT(triangles, 5000u);
  // Painting in list order has to leave the nearest label on top, so depth may never rise along
  // the list; equal depths are allowed.
  for (std::size_t i = 1; i < f.labels.size(); ++i) EXPECT_GE(f.labels[i - 1].depth, f.labels[i].depth);
  for (std::size_t i = 1; i < f.tips.size(); ++i) EXPECT_GE(f.tips[i - 1].depth, f.tips[i].depth);
  // Upper labels below the upper crowns, on screen under them: 11's label lies under its tip.
  for (const ScreenAnchor& tip : f.tips)
    if (tip.tooth == 11)
      for (const ScreenAnchor& label : f.labels)
        if (label.tooth == 11) EXPECT_GT(label.y, tip.y);
}

TEST_F(RendererFixture, AnArchFilterDropsTheOtherArchEntirely) {
  // The only socket in the scene is in the lower arch, so it must vanish from the upper frame and
  // be the single one in the lower frame.
  styles[36] = plainTooth();
  styles[36].visible = false;
  styles[36].socket = true;
  perio[46] = {{5, 5, 5, 5, 5, 5}, {true, true, true, true, true, true}, {}, {}, 2};
  perio[16] = {{5, 5, 5, 5, 5, 5}, {}, {}, {}, 1};
  RenderSettings s = settings();
  s.arches = ArchVisibility::upperOnly;
  const RenderedFrame f = render(s);
  for (const int t : teethOf(f.anchors)) EXPECT_TRUE(ToothAnatomy::isUpper(t)) << t;
  EXPECT_EQ(f.anchors.size(), 16u);
  EXPECT_TRUE(f.sockets.empty());
  for (const MobilityBadge& b : f.mobility) EXPECT_TRUE(b.upper);
  // No lower gum or crown: the triangles are the upper ones only.
  RenderSettings lowerOnly = s;
  lowerOnly.arches = ArchVisibility::lowerOnly;
  const RenderedFrame l = render(lowerOnly);
  for (const int t : teethOf(l.anchors)) EXPECT_FALSE(ToothAnatomy::isUpper(t)) << t;
  EXPECT_EQ(l.sockets.size(), 1u);
  // The sum matches only if no batch mixes the arches: a shared batch would be counted once in
  // each filtered frame but once in the full one.
  EXPECT_EQ(f.batches.size() + l.batches.size(), render(settings()).batches.size());
}

TEST_F(RendererFixture, ARemovedToothShowsItsSocketAndLabelOnly) {
  othersVisible = false;
  styles[11] = plainTooth();
  styles[11].visible = false;
  styles[11].socket = true;
  // The removed tooth still has depths and a mobility grade of 3, which proves that its absence,
  // not missing data, suppresses the lines and the badge.
  perio[11] = {{6, 6, 6, 6, 6, 6}, {true}, {}, {}, 3};
  RenderSettings s = settings();
  s.showGums = false;
  const RenderedFrame f = render(s);
  ASSERT_EQ(f.sockets.size(), 1u);
  // The 24 points of the cervical outline, stored as x, y pairs, make 48 numbers.
  EXPECT_EQ(f.sockets[0].points.size(), 48u);
  EXPECT_EQ(teethOf(f.anchors), std::set<int>{11});
  EXPECT_EQ(teethOf(f.labels), std::set<int>{11});
  EXPECT_TRUE(f.tips.empty());
  EXPECT_TRUE(f.batches.empty());
  EXPECT_TRUE(f.perio.empty());
  EXPECT_TRUE(f.mobility.empty());
}

TEST_F(RendererFixture, TheOutlineIsDrawnJustBeforeItsCrownAndTheXrayLookSeesThrough) {
  othersVisible = false;
  styles[11] = plainTooth();
  styles[11].outlineColor = 0xFF2F6FED;
  RenderSettings s = settings();
  s.showGums = false;
  const RenderedFrame f = render(s);
  // With gums and the other teeth off, the two batches are the outline and the crown. The roots
  // add none outside the x-ray look. The outline comes first so that the crown is painted over it.
  ASSERT_EQ(f.batches.size(), 2u);
  for (const Argb c : f.batches[0].colors) ASSERT_EQ(c, 0xFF2F6FEDu);  // flat
  EXPECT_EQ(alphasOf(f.batches[1]), std::set<Argb>{255});

  // The outline is opaque and would add a batch that is neither crown, root nor gum, upsetting the
  // counts below.
  styles[11].outlineColor.reset();
  styles[11].canalColor = 0xFF123456;
  styles[11].canalDashed = true;
  s.xray = true;
  s.showGums = true;
  const RenderedFrame x = render(s);
  // A multiset is needed because the gum pieces all have the same alpha and each must still be
  // counted.
  std::multiset<std::set<Argb>> alphas;
  for (const DrawBatch& b : x.batches) alphas.insert(alphasOf(b));
  EXPECT_EQ(alphas.count(std::set<Argb>{107}), 1u);                   // the crown
  EXPECT_EQ(alphas.count(std::set<Argb>{235}), 1u);                   // the roots
  EXPECT_EQ(alphas.count(std::set<Argb>{51}), x.batches.size() - 2);  // gum pieces
  ASSERT_EQ(x.canals.size(), 1u);
  // Ten points along the canal, two numbers each.
  EXPECT_EQ(x.canals[0].points.size(), 20u);
  EXPECT_EQ(x.canals[0].color, 0xFF123456u);
  EXPECT_TRUE(x.canals[0].dashed);

  // An implant replaces the roots and their canals.
  styles[11].implantColor = 0xFFB9C1CB;
  s.showGums = false;
  const RenderedFrame i = render(s);
  ASSERT_EQ(i.batches.size(), 2u);
  EXPECT_TRUE(i.canals.empty());
  // The vertex totals are added because the drawing order of crown and implant is not what is
  // tested. Root vertices left in either batch would break the equality.
  EXPECT_EQ(i.batches[0].colors.size() + i.batches[1].colors.size(),
            std::size_t(scene->tooth(11)->crown.vertexCount() + scene->tooth(11)->implant.vertexCount()));
}

TEST_F(RendererFixture, TrianglesAndLabelsAtOrBehindTheEyeAreDropped) {
  // Inside the arch, looking forward: the molars stand behind the eye.
  const RenderSettings s = settings(ChartViewPreset::inside);
  const RenderedFrame all = render(s);
  const Eigen::Vector3d eye = s.camera.position(), forward = s.camera.forward();
  // Lower teeth turn with the jaw, so their anchors need this transform before they are measured
  // against the eye.
  const Eigen::Matrix4d jaw = scene->jawTransform(s.jawOpeningDeg);
  std::set<int> inFront;
  for (const SceneTooth& t : scene->teeth()) {
    const Eigen::Vector3d p =
        ToothAnatomy::isUpper(t.tooth) ? t.labelAnchor : Eigen::Vector3d((jaw * t.labelAnchor.homogeneous()).head<3>());
    // The dot product is the depth along the view direction. An anchor at the eye or behind it has
    // no usable projection, so the depth must exceed a small positive limit.
    if ((p - eye).dot(forward) > 1e-3) inFront.insert(t.tooth);
  }
  EXPECT_EQ(teethOf(all.anchors), inFront);
  // These two teeth show that the camera really splits the arch; otherwise the comparison above
  // could hold with every tooth in front.
  EXPECT_FALSE(inFront.contains(18));
  EXPECT_TRUE(inFront.contains(11));

  // A crown wholly behind the eye gives no triangles at all.
  othersVisible = false;
  styles[18] = plainTooth();
  // Checks the premise on each vertex, since one vertex ahead of the eye could allow a triangle.
  // Tooth 18 is upper, so no jaw transform is needed.
  for (int i = 0; i < scene->tooth(18)->crown.vertexCount(); ++i)
    ASSERT_LT((scene->tooth(18)->crown.position(i) - eye).dot(forward), 0);
  RenderSettings bare = s;
  bare.showGums = false;
  EXPECT_TRUE(render(bare).batches.empty());
}

TEST_F(RendererFixture, PerioSitesFacingAwayOrBehindACrownGetNoLine) {
  PerioToothData d;
  // Both sides of the tooth have the same three depths, so it is the count of segments, not their
  // bands, that shows the far side was left out.
  d.depths = {2, 4, 7, 2, 4, 7};
  d.bleeding = {true, true, true, true, true, true};
  d.suppuration = {false, true};
  d.mobility = 2;
  perio[11] = d;
  perio[17] = d;
  const RenderedFrame f = render(settings());
  // From the front only 11's buccal sites face the eye; 17 is hidden behind the teeth before it.
  ASSERT_EQ(f.perio.size(), 3u);
  // The segments keep the order of the sites: 2, 4 and 7 give the three bands in turn, and the
  // suppuration set on the second site stays with the second segment.
  EXPECT_EQ(f.perio[0].band, PerioDepthBand::healthy);
  EXPECT_EQ(f.perio[1].band, PerioDepthBand::moderate);
  EXPECT_EQ(f.perio[2].band, PerioDepthBand::deep);
  EXPECT_TRUE(f.perio[1].suppuration);
  EXPECT_FALSE(f.perio[0].suppuration);
  for (const PerioSegment& p : f.perio) {
    EXPECT_TRUE(p.bleeding);
    EXPECT_EQ(p.points.size(), 10u);
  }
  // A badge goes with its tooth's label: 17 has one only if its label survived hiding and
  // crowding.
  ASSERT_EQ(f.mobility.size(), teethOf(f.labels).contains(17) ? 2u : 1u);
  EXPECT_EQ(f.mobility[0].tooth, 11);
  EXPECT_EQ(f.mobility[0].grade, 2);
  EXPECT_TRUE(f.mobility[0].upper);

  // Grade 0 gives no badge.
  perio[11].mobility = 0;
  // 17 still has grade 2 and could show a badge of its own, so it has to go before the list can be
  // expected empty.
  perio.erase(17);
  EXPECT_TRUE(render(settings()).mobility.empty());
}

}  // namespace
}  // namespace qiv::dental3d
