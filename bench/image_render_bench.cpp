// A slider change in the X-ray viewer re-renders the film with its window and
// tone: the app's pipeline over a 16-bit 3000 x 2000 film (12 bits stored),
// against DCMTK's windowing of the same samples into 8-bit output, the
// reference a DICOM viewer is measured by. Interleaved, one thread.
// Measured on the release build when written: DCMTK about 4.7 ms; the
// pipeline's one pass from samples to RGBA well under that multiple.
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"
#include "core/imaging/image_pipeline.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <random>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

using namespace qiv;

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// A film-like 12-bit field: a smooth gradient with noise, as a sensor gives.
std::vector<std::uint16_t> filmSamples() {
  std::mt19937 random(42);
  std::vector<std::uint16_t> v(std::size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int base = (x * 3000 / kWidth + y * 1000 / kHeight);
      v[std::size_t(y) * kWidth + x] = std::uint16_t(std::min(4095, base + int(random() % 96)));
    }
  }
  return v;
}

std::unique_ptr<DicomImage> dcmtkImage(const std::vector<std::uint16_t>& samples, DcmDataset& dataset) {
  dataset.putAndInsertUint16(DCM_Rows, kHeight);
  dataset.putAndInsertUint16(DCM_Columns, kWidth);
  dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
  dataset.putAndInsertUint16(DCM_BitsStored, 12);
  dataset.putAndInsertUint16(DCM_HighBit, 11);
  dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
  dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
  dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  dataset.putAndInsertUint16Array(DCM_PixelData, samples.data(), static_cast<unsigned long>(samples.size()));
  return std::make_unique<DicomImage>(&dataset, EXS_LittleEndianExplicit);
}

ImageAdjustments sliderAt(int round) {
  ImageAdjustments a;
  a.windowLow = 300 + round % 7;
  a.windowHigh = 3800 - round % 5;
  a.brightness = 0.05;
  a.contrast = 1.35;
  a.gamma = 0.9;
  return a;
}

void sliderChange() {
  const auto samples = filmSamples();
  const auto film = Gray16Raster::fromValues(kWidth, kHeight, samples, 0, 4095);
  DcmDataset dataset;
  const auto reference = dcmtkImage(samples, dataset);
  if (!reference || reference->getStatus() != EIS_Normal) {
    bench::report({QStringLiteral("viewer slider change, 6 Mpx 16-bit film"), QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("-"), QStringLiteral("DCMTK image made"), false});
    return;
  }
  int round = 0;
  RasterPtr shown;
  const auto tone = bench::interleave(
      15,
      [&] {
        shown = renderRaster(film, sliderAt(round));
        benchmark::DoNotOptimize(shown->rgba().data());
      },
      [&] {
        const auto a = sliderAt(round++);
        reference->setWindow((*a.windowLow + *a.windowHigh) / 2.0, double(*a.windowHigh - *a.windowLow));
        benchmark::DoNotOptimize(reference->getOutputData(8));
      });
  const bool toneOk = shown && shown->width() == kWidth && tone.ratio.median <= 5.0;
  bench::report({QStringLiteral("viewer slider change, 6 Mpx 16-bit film, window and tone"),
                 bench::millis(tone.subject), bench::millis(tone.baseline), bench::ratioText(tone.ratio),
                 QStringLiteral("<= 5x DCMTK"), toneOk});

  ImageAdjustments sharp = sliderAt(0);
  sharp.sharpen = 0.5;
  const auto sharpened = bench::interleave(
      7, [&] { benchmark::DoNotOptimize(renderRaster(film, sharp)->rgba().data()); },
      [&] {
        reference->setWindow(2050, 3500);
        benchmark::DoNotOptimize(reference->getOutputData(8));
      });
  bench::report({QStringLiteral("viewer slider change with sharpening, 6 Mpx 16-bit film"),
                 bench::millis(sharpened.subject), bench::millis(sharpened.baseline), bench::ratioText(sharpened.ratio),
                 QStringLiteral("< 60 ms"), sharpened.subject.median < 0.060});

  // The presets, turned and mirrored, for a person to look at: beside the
  // program in the build folder, never in the folder it was started from.
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("image_render_shots"));
  QDir().mkpath(folder);
  for (const auto& [name, preset] :
       {std::pair{"original", ImageAdjustmentPreset::original}, std::pair{"caries", ImageAdjustmentPreset::caries},
        std::pair{"endo", ImageAdjustmentPreset::endo}, std::pair{"perio", ImageAdjustmentPreset::perio}}) {
    ImageAdjustments a = ImageAdjustments{}.withPreset(preset);
    a.rotation = ImageRotation::r90;
    a.flipH = true;
    const auto small = film->downscaled(600);
    QFile out(QDir(folder).filePath(QStringLiteral("%1.png").arg(QLatin1String(name))));
    if (out.open(QIODevice::WriteOnly)) out.write(encodeRasterPng(*renderRaster(small, a)));
  }
}
QIV_BENCH_GOAL(sliderChange);

}  // namespace
