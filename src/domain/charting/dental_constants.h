#pragma once

#include "domain/charting/tooth_numbering.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

// One entry of the fixed condition catalogue of the chart.
struct ToothConditionDef {
  QString code;
  QString labelEn;
  QString labelFa;
  QColor color;
  // The condition always covers the whole tooth.
  bool wholeTooth = false;
};

// The vocabulary of the dental chart. Teeth are stored as two-digit FDI
// numbers: quadrant (1-4 permanent, 5-8 primary) and position.
class DentalConstants {
 public:
  // The 14 conditions in catalogue order: pickers list them in it, plan cards
  // rank by it. The five surface conditions come first.
  static const std::vector<ToothConditionDef>& conditions();
  // Exact, case-sensitive lookup; none for an unknown or empty code.
  static const ToothConditionDef* conditionByCode(const QString& code);
  // The catalogue position of a code; the catalogue's size for any other code.
  static int conditionRank(const QString& code);
  // The 52 valid numbers: the permanent arches from the patient's upper right,
  // then the primary ones.
  static const std::vector<int>& allTeeth();
  static bool isValidFdi(int number);

  // The tooth's label in the numbering system, always in Latin digits unless
  // `fa` asks for Persian digits (letters stay).
  static QString toothLabel(int fdi, ToothNumberingSystem system, bool fa = false);
  // Surface names by exact code; any other code (WHOLE included) is the whole tooth.
  static QString surfaceLabelEn(const QString& surface, bool anterior = false);
  static QString surfaceLabelFa(const QString& surface, bool anterior = false);

  // Surface codes in the order every list of surfaces uses.
  static const QStringList& surfaces();
  static inline const QString whole = QStringLiteral("WHOLE");

 private:
  static QString toothLabelIn(int fdi, ToothNumberingSystem system);
  // "A" + index for 0-19, "?" otherwise.
  static QString letter(int index);
};

// The condition's label in the interface language; the code itself when the
// catalogue lacks it.
QString conditionLabel(bool fa, const QString& code);
// The name of a surface on this tooth: "B" reads "Facial" and "O" "Incisal" on
// incisors and canines; a code outside M, D, O, B, L and WHOLE comes back as given.
QString surfaceLabel(bool fa, int fdi, const QString& surface);

// Where the tooth stands in the mouth, from its FDI number.
enum class ToothKind {
  centralIncisor,
  lateralIncisor,
  canine,
  firstPremolar,
  secondPremolar,
  firstMolar,
  secondMolar,
  thirdMolar
};

// One root, placed and sized as fractions of the crown's half widths at the
// cervical line (positive mdOffset mesial, positive blOffset buccal).
struct RootSpec {
  double mdOffset = 0;
  double blOffset = 0;
  double mdRadius = 0;
  double blRadius = 0;
  friend bool operator==(const RootSpec&, const RootSpec&) = default;
};

// One to three roots below a common trunk (0 mm for a single root).
struct RootLayout {
  std::vector<RootSpec> roots;
  double trunk = 0;  // mm
  friend bool operator==(const RootLayout&, const RootLayout&) = default;
};

// A tooth's size in millimetres, from the cervical line.
struct ToothDims {
  double crownHeight = 0;
  double rootLength = 0;
  double mesiodistal = 0;
  double buccolingual = 0;
  RootLayout roots;
  friend bool operator==(const ToothDims&, const ToothDims&) = default;
};

// A cusp on the occlusal end, placed as fractions of its half width and depth.
struct Cusp {
  double mdOffset = 0;
  double blOffset = 0;
  double height = 0;  // mm
  friend bool operator==(const Cusp&, const Cusp&) = default;
};

struct ToothAnatomy {
  static bool isUpper(int fdi) {
    return quadrant(fdi) == 1 || quadrant(fdi) == 2 || quadrant(fdi) == 5 || quadrant(fdi) == 6;
  }
  static bool isRight(int fdi) {
    return quadrant(fdi) == 1 || quadrant(fdi) == 4 || quadrant(fdi) == 5 || quadrant(fdi) == 8;
  }
  static bool isPrimary(int fdi) { return quadrant(fdi) > 4; }
  // Incisors and canines.
  static bool isAnterior(int fdi) { return fdi % 10 >= 1 && fdi % 10 <= 3; }
  // One of 11-18, 21-28, 31-38, 41-48, 51-55, 61-65, 71-75, 81-85.
  static bool isValid(int fdi);
  // The tooth's kind, size, cusps (primary heights scaled by 0.75) and the
  // crown's buccal lean in degrees (negative: lingual), from constant tables.
  // A position of 0 or 9, or a primary position of 6 to 8, throws
  // std::out_of_range: it names no tooth.
  static ToothKind kind(int fdi);
  static ToothDims dims(int fdi);
  static std::vector<Cusp> cusps(int fdi);
  static double buccalTiltDeg(int fdi);

 private:
  static int quadrant(int fdi) { return fdi / 10; }
};

QString toothKindName(bool fa, ToothKind kind);
// "Upper right first molar" / "آسیای بزرگ اول بالا راست".
QString toothName(bool fa, int fdi);

// Labels and colours of the six finding statuses; every operation folds its
// input with ToothStatus::normalize first.
class ToothStatusVisuals {
 public:
  using OverrideSource = std::function<QMap<QString, QString>()>;
  // The clinic's colour per status code (its settings); read afresh by every lookup.
  static void setOverrideSource(OverrideSource source);

  static QString label(bool fa, const std::optional<QString>& status);
  static QColor defaultColor(const std::optional<QString>& status);
  static std::optional<QColor> overrideColor(const std::optional<QString>& status);
  static QColor color(const std::optional<QString>& status);
};

}  // namespace qiv
