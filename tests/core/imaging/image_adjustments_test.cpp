/*
 * Checks ImageAdjustments as stored text, as a tone curve and as a set of presets, then checks how
 * renderRaster applies it to films and colour pictures. Decoding is tested against damaged and
 * out-of-range text, encoding against exact strings and a round trip. The rendering tests look for
 * two things: the very same raster object when nothing changes, and otherwise the same bytes as
 * the raster operations called one after another. Random inputs use fixed seeds, so a failure
 * repeats.
 */
#include "core/imaging/image_adjustments.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_pipeline.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <random>

namespace qiv {
namespace {

// Sets the limits unchecked, so a test can also hand over a window that is out of range.
ImageAdjustments withWindow(int low, int high) {
  ImageAdjustments a;
  a.windowLow = low;
  a.windowHigh = high;
  return a;
}

TEST(ImageAdjustmentsTest, DecodesStoredText) {
  struct Case {
    const char* text;
    ImageAdjustments expected;
  };
  ImageAdjustments bright, lowContrast, highGamma, r270, r90, inverted, window, sharp;
  // Numbers beyond a range are pulled to its nearest end: a brightness of 2 becomes 1, a contrast
  // of 0.1 becomes 0.25, a gamma of 10 becomes 3.
  bright.brightness = 1.0;
  lowContrast.contrast = 0.25;
  highGamma.gamma = 3.0;
  r270.rotation = ImageRotation::r270;
  r90.rotation = ImageRotation::r90;
  inverted.invert = true;
  window = withWindow(100, 4000);
  sharp.sharpen = 1.0;
  // A value of the wrong type can cost the whole text: with "rot" as a string, the valid contrast
  // 1.2 is lost too. Rotations wrap by full turns, so -90 is 270 and 450 is 90, while 45 counts as
  // none. A window needs both ends, in order and in range, or it is dropped; fractions are cut
  // off, 100.9 to 100.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"not json", {}},
      {"[1,2]", {}},
      {R"({"b":"0.5"})", {}},
      {R"({"c":1.2,"rot":"90"})", {}},
      {R"({"b":2})", bright},
      {R"({"c":0.1})", lowContrast},
      {R"({"g":10})", highGamma},
      {R"({"sh":7})", sharp},
      {R"({"rot":-90})", r270},
      {R"({"rot":450})", r90},
      {R"({"rot":45})", {}},
      {R"({"rot":1e300})", {}},
      {R"({"inv":"true"})", {}},
      {R"({"inv":1})", {}},
      {R"({"inv":true})", inverted},
      {R"({"wl":500,"wh":400})", {}},
      {R"({"wl":-1,"wh":10})", {}},
      {R"({"wl":0,"wh":70000})", {}},
      {R"({"wl":100})", {}},
      {R"({"wl":100,"wh":1e20})", {}},
      {R"({"wl":100,"wh":4000})", window},
      {R"({"wl":100.9,"wh":4000.2})", window},
      {R"({"b":null,"unknown":[1]})", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageAdjustments::decode(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
  // A stored value far longer than any the app writes is not read at all.
  EXPECT_EQ(ImageAdjustments::decode(QStringLiteral(R"({"b":0.5,"x":")") + QString(5000, u'a') + QStringLiteral("\"}")),
            ImageAdjustments{});
}

TEST(ImageAdjustmentsTest, EncodesOnlyChangedKeysInTheirOrder) {
  EXPECT_EQ(ImageAdjustments{}.encode(), QStringLiteral("{}"));
  EXPECT_EQ(ImageAdjustments{}.withPreset(ImageAdjustmentPreset::caries).encode(),
            QStringLiteral(R"({"c":1.35,"g":0.9,"sh":0.5})"));
  // Each field gets a value that is not its default, as defaults are left out of the text, and
  // that lies in range, as decoding would otherwise alter it and break the round trip below.
  ImageAdjustments all = withWindow(10, 20);
  all.brightness = -0.5;
  all.contrast = 2;
  all.gamma = 0.5;
  all.invert = true;
  all.sharpen = 0.25;
  all.equalize = true;
  all.rotation = ImageRotation::r180;
  all.flipH = all.flipV = true;
  EXPECT_EQ(
      all.encode(),
      QStringLiteral(
          R"({"b":-0.5,"c":2.0,"g":0.5,"inv":true,"sh":0.25,"eq":true,"rot":180,"fh":true,"fv":true,"wl":10,"wh":20})"));
  EXPECT_EQ(ImageAdjustments::decode(all.encode()), all);
  EXPECT_EQ(all.toString(), QStringLiteral("ImageAdjustments(") + all.encode() + u')');
  // Objects that compare equal must hash alike, or lookups in a QHash would miss them.
  EXPECT_EQ(qHash(all), qHash(ImageAdjustments::decode(all.encode())));
}

TEST(ImageAdjustmentsTest, ToneCurve) {
  ImageAdjustments strong;
  strong.contrast = 4;
  // Contrast pivots on mid-grey, so even a factor of 4 leaves 0.5 in place.
  EXPECT_DOUBLE_EQ(strong.mapTone(0.5), 0.5);
  ImageAdjustments inverted;
  inverted.invert = true;
  EXPECT_DOUBLE_EQ(inverted.mapTone(0.5), 0.5);
  EXPECT_DOUBLE_EQ(inverted.mapTone(0), 1);
  ImageAdjustments gamma2;
  gamma2.gamma = 2;
  // Gamma is applied as the power 1/gamma: 0.25 to the power 1/2 is 0.5.
  EXPECT_DOUBLE_EQ(gamma2.mapTone(0.25), 0.5);
  const auto lut = gamma2.toneLut();
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[255], 255);
  // The square root of 64/255, times 255, is about 127.75, so the entry is 128.
  EXPECT_EQ(lut[64], std::lround(std::sqrt(64 / 255.0) * 255));
  ImageAdjustments identity;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity.toneLut()[i], i);
}

TEST(ImageAdjustmentsTest, PresetsKeepGeometryAndWindow) {
  ImageAdjustments turned = withWindow(200, 3000);
  turned.rotation = ImageRotation::r90;
  turned.flipH = true;
  turned.brightness = 0.4;
  turned.invert = true;
  // A preset replaces the tone settings as a whole: brightness and inversion fall back to their
  // defaults even though perio gives them no value of its own.
  const auto perio = turned.withPreset(ImageAdjustmentPreset::perio);
  EXPECT_EQ(perio.rotation, ImageRotation::r90);
  EXPECT_TRUE(perio.flipH);
  EXPECT_EQ(perio.windowLow, 200);
  EXPECT_EQ(perio.windowHigh, 3000);
  EXPECT_EQ(perio.contrast, 0.9);
  EXPECT_EQ(perio.gamma, 1.1);
  EXPECT_TRUE(perio.equalize);
  EXPECT_EQ(perio.brightness, 0);
  EXPECT_EQ(perio.sharpen, 0);
  EXPECT_FALSE(perio.invert);
  EXPECT_EQ(turned.withPreset(ImageAdjustmentPreset::endo).sharpen, 0.7);
  // Going through another preset first leaves no trace, because geometry and window are all that
  // carries over.
  EXPECT_EQ(turned.withPreset(ImageAdjustmentPreset::original), perio.withPreset(ImageAdjustmentPreset::original));

  // A tone reset also drops the window but keeps the rotation; withAutoWindow drops the window and
  // keeps the tone.
  EXPECT_FALSE(turned.withToneReset().hasWindow());
  EXPECT_EQ(turned.withToneReset().rotation, ImageRotation::r90);
  EXPECT_FALSE(turned.withAutoWindow().hasWindow());
  EXPECT_EQ(turned.withAutoWindow().brightness, 0.4);
  EXPECT_FALSE(turned.forAi().invert);
  EXPECT_EQ(turned.forAi().brightness, 0.4);
}

std::shared_ptr<const Gray16Raster> filmOf(int w, int h) {
  std::mt19937 random(3);
  std::vector<std::uint16_t> values(std::size_t(w) * h);
  // Values run from 0 to 4095, so some fall outside the film's own window of 100 to 4000 and get
  // clipped.
  for (auto& v : values) v = std::uint16_t(random() % 4096);
  return Gray16Raster::fromValues(w, h, std::move(values), 100, 4000);
}

TEST(RenderRasterTest, HandsBackTheInputWhenNothingChanges) {
  const auto film = filmOf(6, 4);
  const RasterPtr plain = RgbaRaster::fromGray(3, 2, {1, 2, 3, 4, 5, 6});
  // These compare pointers, not pixels: an unchanged picture must come back without a copy.
  EXPECT_EQ(renderRaster(film, {}), film);
  EXPECT_EQ(renderRaster(plain, {}), plain);
  // A window applies to 16-bit films only, so on an 8-bit raster it changes nothing.
  EXPECT_EQ(renderRaster(plain, withWindow(10, 20)), plain);
  // Asking for the film's own window counts as no change.
  EXPECT_EQ(renderRaster(film, withWindow(100, 4000)), film);
  // A window outside the allowed range is dropped, which leaves nothing to do.
  EXPECT_EQ(renderRaster(film, withWindow(100, 90000)), film);
  const auto other = renderRaster(film, withWindow(0, 1000));
  EXPECT_NE(other, film);
  // Once a different window is applied, the result is no longer a 16-bit raster.
  EXPECT_EQ(dynamic_cast<const Gray16Raster*>(other.get()), nullptr);
  EXPECT_EQ(other->rgba(), film->windowed(0, 1000)->rgba());
}

// Every combination of steps gives what the raster operations give when
// chained one by one in the pipeline's order.
TEST(RenderRasterTest, MatchesTheStepsChainedInOrder) {
  const auto film = filmOf(7, 5);
  const RasterPtr colour = [] {
    std::mt19937 random(9);
    std::vector<std::uint8_t> rgba(5 * 3 * 4);
    for (auto& b : rgba) b = std::uint8_t(random());
    return RgbaRaster::make(5, 3, std::move(rgba));
  }();
  // Each bit switches one group of steps, so 1 to 63 covers the combinations; 37, for instance, is
  // 32 + 4 + 1: window, equalise and sharpen. 0 would be the unchanged case tested above.
  for (int mask = 1; mask < 64; ++mask) {
    ImageAdjustments a;
    // Has to come first, because it replaces the whole object and would wipe out settings made
    // before it.
    if (mask & 1) a = withWindow(300, 2500);
    if (mask & 2) a.rotation = ImageRotation::r270, a.flipH = true;
    if (mask & 4) a.equalize = true;
    if (mask & 8) a.contrast = 1.35, a.gamma = 0.9;
    if (mask & 16) a.invert = true, a.brightness = 0.1;
    if (mask & 32) a.sharpen = 0.5;
    for (const RasterPtr& input : {RasterPtr(film), colour}) {
      SCOPED_TRACE(testing::Message() << a.encode().toStdString() << (input == colour ? " colour" : " film"));
      RasterPtr r = input;
      // The order from here on is the one under test: window, geometry, equalise, tone, sharpen.
      // Equalising after the tone curve, say, would start from another histogram and give other
      // bytes.
      if (a.hasWindow() && input == film) r = film->windowed(*a.windowLow, *a.windowHigh);
      r = r->transformed(a.rotation, a.flipH, a.flipV);
      if (a.equalize) r = r->equalized();
      if (a.brightness != 0 || a.contrast != 1 || a.gamma != 1 || a.invert) r = r->mappedThrough(a.toneLut());
      if (a.sharpen > 0) r = r->sharpened(a.sharpen);
      const auto rendered = renderRaster(input, a);
      // Neither input is square, so a quarter turn that failed to swap the sides shows up here.
      ASSERT_EQ(rendered->width(), r->width());
      EXPECT_EQ(rendered->rgba(), r->rgba());
    }
  }
}

}  // namespace
}  // namespace qiv
