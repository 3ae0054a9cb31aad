/*
 * Paints the tooth chart into an off-screen image and, when asked, encodes it as PNG. png() builds
 * on picture(), which checks the size, chooses the tooth set, takes its view from settingsFor()
 * and hands one filled-in set of inputs to the painter. Nothing is kept between calls. The
 * background stays opaque all the way through, because the encoding step relies on it.
 */
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"

#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"
#include "presentation/features/chart/three_d/chart_3d_painter.h"
#include "uikit/theme/orvane_fonts.h"

#include <QBuffer>
#include <QImageWriter>
#include <stdexcept>

namespace qiv {
namespace {

struct SnapshotLook {
  QRgb background, labelText, labelPill, socket;
};

// Colours are 0xAARRGGBB. The pill repeats the background's RGB at alpha 0xDB, 219 of 255, so the
// teeth show faintly through it. The background's alpha must stay 0xFF for png() to drop the alpha
// channel.
SnapshotLook lookFor(bool xray) {
  if (xray) return {0xFF151A22, 0xFFF2F5F9, 0xDB151A22, 0xFFF2F5F9};
  return {0xFFF6F3EE, 0xFF1F2933, 0xDBF6F3EE, 0xFF6B7280};
}

void checkSize(int width, int height) {
  if (width < 1 || height < 1 || width > Chart3DSnapshot::kLargestSide || height > Chart3DSnapshot::kLargestSide)
    throw std::invalid_argument("a chart picture is 1 to 8192 pixels on each side");
  // 8192 × 8192 × 4 bytes stays within the image's own limits.
  static_assert(qint64(Chart3DSnapshot::kLargestSide) * Chart3DSnapshot::kLargestSide * 4 <= (qint64(1) << 31));
}

}  // namespace

// One matching record is enough: teeth 11 and 54 together give true. An empty list gives false, so
// a blank chart is drawn with permanent teeth.
bool Chart3DSnapshot::primaryFor(const std::vector<ClinicalRecord>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const ClinicalRecord& r) { return r.toothNumber >= 51 && r.toothNumber <= 85; });
}

dental3d::RenderSettings Chart3DSnapshot::settingsFor(bool primary, const Chart3DSnapshotOptions& options) {
  dental3d::RenderSettings s;
  s.width = options.width;
  s.height = options.height;
  // Copied field by field so that the live view's width and height don't replace the picture's.
  // `primary` plays no part in this branch.
  if (options.settings) {
    s.camera = options.settings->camera;
    s.jawOpeningDeg = options.settings->jawOpeningDeg;
    s.arches = options.settings->arches;
    s.showGums = options.settings->showGums;
    s.xray = options.settings->xray;
    return s;
  }
  // The front view is fitted to the picture's aspect, so the width and height have to be set
  // before this.
  const auto scene = dental3d::DentalScene::of(primary);
  const dental3d::ChartView front = dental3d::ChartViews(*scene).preset(dental3d::ChartViewPreset::facial, s.aspect());
  s.camera = front.camera;
  s.arches = front.arches;
  s.jawOpeningDeg = 8;
  s.showGums = true;
  s.xray = false;
  return s;
}

QImage Chart3DSnapshot::picture(const std::vector<ClinicalRecord>& records, ToothNumberingSystem numbering,
                                const Chart3DSnapshotOptions& options) {
  checkSize(options.width, options.height);
  // An explicit choice wins, even an explicit false over records on primary teeth.
  const bool primary = options.primary.value_or(primaryFor(records));
  const auto scene = dental3d::DentalScene::of(primary);
  const dental3d::RenderSettings settings = settingsFor(primary, options);
  const SnapshotLook look = lookFor(settings.xray);

  Chart3DTextCache cache;
  Chart3DPainterInputs in;
  in.scene = scene;
  in.settings = settings;
  in.style = std::make_shared<Chart3DStyle>(chart3DStyle(
      Chart3DPalette::light(), {.perio = options.perio, .records = records, .selected = options.selectedTooth}));
  auto labels = std::make_shared<std::map<int, QString>>();
  for (const dental3d::SceneTooth& t : scene->teeth())
    (*labels)[t.tooth] = DentalConstants::toothLabel(t.tooth, numbering, options.fa);
  in.labels = labels;
  in.showLabels = options.numbers;
  OrvaneFonts::ensureLoaded();
  in.labelFont =
      QFont(OrvaneFonts::resolvedFamily(options.fa ? QStringLiteral("Vazirmatn") : QStringLiteral("SchibstedGrotesk")));
  // Text grows with the picture: 760 high gives 14.6, so 15 pixels. Below a height of 26 the
  // quotient rounds to 0, which is no valid font size, hence the floor of 1.
  in.labelFont.setPixelSize(std::max(1, qRound(options.height / 52.0)));
  in.labelFont.setWeight(QFont::DemiBold);
  in.labelColor = QColor::fromRgba(look.labelText);
  in.labelBackground = QColor::fromRgba(look.labelPill);
  in.socketColor = QColor::fromRgba(look.socket);
  in.haloColor = QColor::fromRgba(look.background);
  in.textDirection = Qt::LeftToRight;
  // Only a pointer to this local cache is passed; the painter is a temporary that ends before the
  // cache does.
  in.textCache = &cache;

  QImage image(options.width, options.height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw std::runtime_error("no memory for the chart picture");
  // A new QImage holds uninitialised pixels, so it is filled before anything is blended onto it.
  image.fill(QColor::fromRgba(look.background));
  Chart3DPainter(std::move(in)).paintInto(image);
  return image;
}

QByteArray Chart3DSnapshot::png(const std::vector<ClinicalRecord>& records, ToothNumberingSystem numbering,
                                const Chart3DSnapshotOptions& options) {
  QByteArray bytes;
  {
    // The picture is opaque: encoded without alpha it is smaller and quicker
    // to write. Drawn source-over on an opaque background, its premultiplied
    // pixels already are RGB32's, so it is taken as such without a pass over them.
    QImage image = picture(records, numbering, options);
    // Both formats use 32 bits a pixel, which reinterpreting requires; the conversion is the
    // fallback if it is refused.
    if (!image.reinterpretAsFormat(QImage::Format_RGB32)) image = image.convertToFormat(QImage::Format_RGB32);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
      throw std::runtime_error("the chart picture could not be encoded: " + writer.errorString().toStdString());
  }
  return bytes;
}

}  // namespace qiv
