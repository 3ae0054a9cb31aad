#pragma once

// The AI reading a film carries in its row: the findings, each with the
// tooth, the condition code, the severity and where it lies on the film.
// The reading itself belongs to the AI radiograph service; this is only its
// stored form and its geometry, which the viewer draws and maps.

#include "core/imaging/image_geometry.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// Fractions of the film (source) or of the view, as the list it is in says.
struct AiBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const AiBox&) const = default;
};

struct AiFinding {
  int tooth = 0;
  QString condition;
  std::optional<QString> surface;
  std::optional<double> confidence;
  std::optional<QString> severity;
  std::optional<QString> note;
  std::optional<AiBox> box;
  std::optional<int> votes;
  std::optional<int> passes;
  bool operator==(const AiFinding&) const = default;
};

// {"findings": [...]}.
QString encodeAiFindings(const QList<AiFinding>& findings);
// Never fails: unreadable text or items give what could be read (an item
// without a condition code is left out).
QList<AiFinding> decodeAiFindings(const std::optional<QString>& text);
// The boxes mapped from the film to the view, and back; the same list for no turn and no mirror.
QList<AiFinding> findingsToView(const QList<AiFinding>& findings, const ViewGeometry& geometry);
QList<AiFinding> findingsToSource(const QList<AiFinding>& findings, const ViewGeometry& geometry);
bool anyAiBox(const QList<AiFinding>& findings);
// "mild", "moderate", "severe" in any letter case as a label; any other text unchanged.
QString severityLabel(bool fa, const QString& severity);

}  // namespace qiv
