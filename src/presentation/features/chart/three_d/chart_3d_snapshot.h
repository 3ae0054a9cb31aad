#pragma once

// A still picture of the 3D chart for documents and sharing, drawn off screen
// with the interactive chart's scene, style and overlays, in a light
// document look unless the copied view is in the x-ray look.

#include "domain/charting/tooth_numbering.h"
#include "domain/dental3d/render/orbit_camera.h"
#include "domain/entities/clinical_record.h"
#include "presentation/features/chart/three_d/chart_appearance.h"

#include <QByteArray>
#include <QImage>
#include <optional>
#include <vector>

namespace qiv {

struct Chart3DSnapshotOptions {
  bool fa = false;  // label digits in Persian
  int width = 1200;
  int height = 760;
  bool numbers = true;  // tooth labels
  std::optional<PerioByTooth> perio;
  std::optional<bool> primary;  // none: primary when a finding lies on a primary tooth
  std::optional<int> selectedTooth;
  // A live chart's view to copy (camera, jaw, arches, gums, x-ray); the
  // picture keeps its own size.
  std::optional<dental3d::RenderSettings> settings;
};

class Chart3DSnapshot {
 public:
  static constexpr int kLargestSide = 8192;

  // PNG bytes. A side below 1 or above 8192 pixels throws std::invalid_argument
  // before anything is allocated; a failed encoding throws std::runtime_error.
  static QByteArray png(const std::vector<ClinicalRecord>& records, ToothNumberingSystem numbering,
                        const Chart3DSnapshotOptions& options = {});
  // The picture itself, before encoding.
  static QImage picture(const std::vector<ClinicalRecord>& records, ToothNumberingSystem numbering,
                        const Chart3DSnapshotOptions& options = {});
  // Any finding on a tooth numbered 51 to 85.
  static bool primaryFor(const std::vector<ClinicalRecord>& records);
  // The settings the picture is drawn with.
  static dental3d::RenderSettings settingsFor(bool primary, const Chart3DSnapshotOptions& options);
};

}  // namespace qiv
