/*
 * Holds the fixed tables of the dental chart and turns stored codes and FDI numbers into labels,
 * colours, sizes and shapes. The condition catalogue and the tooth tables are built on first use
 * and then stay unchanged, so callers may keep the references and pointers they get. Tooth
 * geometry goes from the number to a kind and from there to a table row; a position that names no
 * tooth throws there, while the naming functions settle for the nearest kind. The one piece of
 * state that can change is the source of colour overrides, which is asked before the built-in
 * status colours.
 */
#include "domain/charting/dental_constants.h"

#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/status_codes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qiv {
namespace {

// The tables write colours as 0xRRGGBB. The OR fills the alpha byte, so 0xE53935 becomes
// 0xFFE53935, an opaque colour.
QColor rgb(QRgb value) { return QColor::fromRgb(value | 0xFF000000u); }

// A local static exists from its first use, so the source can be set or read at any point of
// start-up. It is empty until setOverrideSource runs, and overrideColor tests for that before
// calling it.
ToothStatusVisuals::OverrideSource& overrideSource() {
  static ToothStatusVisuals::OverrideSource source;
  return source;
}

}  // namespace

const std::vector<ToothConditionDef>& DentalConstants::conditions() {
  // The order is data: conditionRank answers the index in this list, so moving or inserting an
  // entry changes the rank of those after it. The codes are matched exactly and need to stay
  // unique, since lookups stop at the first match.
  static const std::vector<ToothConditionDef> catalogue = {
      {QStringLiteral("CARIES"), QStringLiteral("Caries"), QStringLiteral("پوسیدگی"), rgb(0xE53935), false},
      {QStringLiteral("COMPOSITE"), QStringLiteral("Composite"), QStringLiteral("کامپوزیت"), rgb(0x42A5F5), false},
      {QStringLiteral("AMALGAM"), QStringLiteral("Amalgam"), QStringLiteral("آمالگام"), rgb(0x546E7A), false},
      {QStringLiteral("SEALANT"), QStringLiteral("Sealant"), QStringLiteral("فیشورسیلانت"), rgb(0x26A69A), false},
      {QStringLiteral("FRACTURE"), QStringLiteral("Fracture"), QStringLiteral("شکستگی"), rgb(0xFB8C00), false},
      {QStringLiteral("CROWN"), QStringLiteral("Crown"), QStringLiteral("روکش"), rgb(0xFFB300), true},
      {QStringLiteral("VENEER"), QStringLiteral("Veneer"), QStringLiteral("لمینت"), rgb(0x8E24AA), true},
      {QStringLiteral("RCT"), QStringLiteral("Root canal"), QStringLiteral("عصب‌کشی"), rgb(0xEC407A), true},
      {QStringLiteral("IMPLANT"), QStringLiteral("Implant"), QStringLiteral("ایمپلنت"), rgb(0x6D4C41), true},
      {QStringLiteral("BRIDGE"), QStringLiteral("Bridge"), QStringLiteral("بریج"), rgb(0x7E57C2), true},
      {QStringLiteral("MISSING"), QStringLiteral("Missing"), QStringLiteral("غایب"), rgb(0x9E9E9E), true},
      {QStringLiteral("EXTRACT"), QStringLiteral("To extract"), QStringLiteral("نیاز به کشیدن"), rgb(0xD32F2F), true},
      {QStringLiteral("BONE_LOSS"), QStringLiteral("Bone loss"), QStringLiteral("تحلیل استخوان"), rgb(0xEF6C00), true},
      {QStringLiteral("PERIAPICAL"), QStringLiteral("Periapical lesion"),
       QStringLiteral("ضایعه پری‌اپیکال"), rgb(0xAD1457), true},
  };
  return catalogue;
}

// The pointer leads into the static catalogue: the caller does not own it, and it stays valid
// until the program ends. Null has to be handled, as conditionLabel does.
const ToothConditionDef* DentalConstants::conditionByCode(const QString& code) {
  for (const auto& c : conditions())
    if (c.code == code) return &c;
  return nullptr;
}

int DentalConstants::conditionRank(const QString& code) {
  const auto& all = conditions();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].code == code) return int(i);
  // One past the last index, so unknown codes sort behind the whole catalogue: CARIES ranks 0,
  // PERIAPICAL 13 and an unknown code 14.
  return int(all.size());
}

const std::vector<int>& DentalConstants::allTeeth() {
  // Each arch runs from the patient's right to the left: 18 to 11, then 21 to 28, with the lower
  // arch following as 48 to 41 and 31 to 38. The primary arches repeat the pattern with five teeth
  // a side.
  static const std::vector<int> teeth = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28, 48, 47,
                                         46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38, 55, 54, 53, 52,
                                         51, 61, 62, 63, 64, 65, 85, 84, 83, 82, 81, 71, 72, 73, 74, 75};
  return teeth;
}

// Looks the number up in the list, where ToothAnatomy::isValid computes the same answer from
// quadrant and position. A change to the set of teeth has to be made in both.
bool DentalConstants::isValidFdi(int number) {
  const auto& teeth = allTeeth();
  return std::find(teeth.begin(), teeth.end(), number) != teeth.end();
}

const QStringList& DentalConstants::surfaces() {
  // Also the test surfaceLabel uses for a known code. WHOLE is not in it and is therefore handled
  // before that test.
  static const QStringList list = {QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("O"), QStringLiteral("B"),
                                   QStringLiteral("L")};
  return list;
}

QString DentalConstants::toothLabel(int fdi, ToothNumberingSystem system, bool fa) {
  const QString label = toothLabelIn(fdi, system);
  return fa ? faDigits(label) : label;
}

QString DentalConstants::toothLabelIn(int fdi, ToothNumberingSystem system) {
  if (system == ToothNumberingSystem::fdi) return QString::number(fdi);
  // Every system other than FDI gets the running count from the upper right round to the lower
  // right. Permanent teeth count 1 to 32: 18 gives 1, 11 gives 8, 21 gives 9, 38 gives 17 and 48
  // gives 32. Primary teeth count letters: 55 gives A, 61 gives F, 75 gives K and 85 gives T. The
  // position is not checked here.
  const int quadrant = fdi / 10;
  const int position = fdi % 10;
  switch (quadrant) {
    case 1: return QString::number(9 - position);
    case 2: return QString::number(8 + position);
    case 3: return QString::number(25 - position);
    case 4: return QString::number(24 + position);
    case 5: return letter(5 - position);
    case 6: return letter(4 + position);
    case 7: return letter(15 - position);
    case 8: return letter(14 + position);
    // A quadrant outside 1 to 8 has no place in the count, so the number itself is shown.
    default: return QString::number(fdi);
  }
}

QString DentalConstants::letter(int index) {
  // Keeps positions beyond the primary arch from yielding characters outside A to T: 56 arrives as
  // -1 and 86 as 20, and both read "?".
  if (index < 0 || index > 19) return QStringLiteral("?");
  return QString(QChar(char16_t(u'A' + index)));
}

QString DentalConstants::surfaceLabelEn(const QString& surface, bool anterior) {
  if (surface == u"M") return QStringLiteral("Mesial");
  if (surface == u"D") return QStringLiteral("Distal");
  if (surface == u"O") return anterior ? QStringLiteral("Incisal") : QStringLiteral("Occlusal");
  // Stays "Buccal" even with `anterior` set; surfaceLabel answers "Facial" itself before it gets
  // here.
  if (surface == u"B") return QStringLiteral("Buccal");
  if (surface == u"L") return QStringLiteral("Lingual");
  return QStringLiteral("Whole tooth");
}

QString DentalConstants::surfaceLabelFa(const QString& surface, bool anterior) {
  if (surface == u"M") return QStringLiteral("مزیال");
  if (surface == u"D") return QStringLiteral("دیستال");
  if (surface == u"O") return anterior ? QStringLiteral("اینسایزال") : QStringLiteral("اکلوزال");
  if (surface == u"B") return QStringLiteral("باکال");
  if (surface == u"L") return QStringLiteral("لینگوال");
  return QStringLiteral("کل دندان");
}

QString conditionLabel(bool fa, const QString& code) {
  const auto* def = DentalConstants::conditionByCode(code);
  if (!def) return code;
  return fa ? def->labelFa : def->labelEn;
}

QString surfaceLabel(bool fa, int fdi, const QString& surface) {
  // Only the comparison uses the trimmed upper-case form, so " o " on tooth 11 reads "Incisal". An
  // unknown code is returned exactly as it was passed in.
  const QString code = surface.trimmed().toUpper();
  if (code == DentalConstants::whole) return fa ? QStringLiteral("کل دندان") : QStringLiteral("Whole tooth");
  // Has to come before the label functions, which would call any unknown code the whole tooth.
  if (!DentalConstants::surfaces().contains(code)) return surface;
  const bool anterior = ToothAnatomy::isAnterior(fdi);
  if (anterior && code == u"B") return fa ? QStringLiteral("فاسیال") : QStringLiteral("Facial");
  return fa ? DentalConstants::surfaceLabelFa(code, anterior) : DentalConstants::surfaceLabelEn(code, anterior);
}

namespace {

// Indexed by position minus one, so the order follows the FDI positions 1 to 8.
constexpr ToothKind kPermanentKinds[] = {ToothKind::centralIncisor, ToothKind::lateralIncisor, ToothKind::canine,
                                         ToothKind::firstPremolar,  ToothKind::secondPremolar, ToothKind::firstMolar,
                                         ToothKind::secondMolar,    ToothKind::thirdMolar};
// Positions 4 and 5 are molars in the primary teeth: 54 is a first molar, while 14 is a first
// premolar.
constexpr ToothKind kPrimaryKinds[] = {ToothKind::centralIncisor, ToothKind::lateralIncisor, ToothKind::canine,
                                       ToothKind::firstMolar, ToothKind::secondMolar};

// The kind the chart's names and drawings use: a number that names no tooth
// reads as its nearest position, as the chart always has.
ToothKind nearestKind(int fdi) {
  const bool primary = ToothAnatomy::isPrimary(fdi);
  // The clamp keeps the index inside the table chosen below: 10 gives -1 and reads as a central
  // incisor, 19 gives 8 and reads as a third molar, and 58 gives 7 and reads as a primary second
  // molar.
  const int index = std::clamp(fdi % 10 - 1, 0, primary ? 4 : 7);
  return primary ? kPrimaryKinds[index] : kPermanentKinds[index];
}

// One centred root, 0.8 of the crown's half width in both directions. Like the layouts below, it
// is one shared constant that dims copies into its result.
const RootLayout& singleRoot() {
  static const RootLayout layout{{{0, 0, 0.8, 0.8}}, 0};
  return layout;
}
// Two roots side by side from cheek to tongue, parting 3 mm below the cervical line.
const RootLayout& buccalLingualPair() {
  static const RootLayout layout{{{0, 0.38, 0.62, 0.42}, {0, -0.38, 0.62, 0.42}}, 3.0};
  return layout;
}
// Two buccal roots, mesial and distal, and a wider one on the lingual side.
const RootLayout& upperMolarRoots() {
  static const RootLayout layout{{{0.45, 0.42, 0.34, 0.36}, {-0.45, 0.42, 0.34, 0.36}, {0, -0.5, 0.44, 0.42}}, 3.0};
  return layout;
}
// One mesial and one distal root, narrow from front to back and deep from cheek to tongue.
const RootLayout& lowerMolarRoots() {
  static const RootLayout layout{{{0.45, 0, 0.42, 0.78}, {-0.45, 0, 0.42, 0.78}}, 2.5};
  return layout;
}

// The layout is held as a function, so it is built only when a row is used. An empty row `{}` has
// a null pointer here and must never be selected.
struct DimsRow {
  double crownHeight, rootLength, mesiodistal, buccolingual;
  const RootLayout& (*roots)();
};

// Shared by the second molars of both jaws and, at reduced height, by the third molars.
std::vector<Cusp> secondMolarCusps() {
  return {{0.45, 0.45, 1.5}, {-0.45, 0.45, 1.2}, {0.42, -0.45, 1.6}, {-0.45, -0.42, 1.1}};
}

// The permanent heights of the cusps of a kind in one jaw.
std::vector<Cusp> permanentCusps(ToothKind kind, bool upper) {
  // The jaw matters only for the first premolar and the first molar; the other kinds have one
  // shape for both. Incisors have an edge instead of cusps and answer an empty list.
  switch (kind) {
    case ToothKind::centralIncisor:
    case ToothKind::lateralIncisor: return {};
    case ToothKind::canine: return {{0, 0.05, 2.4}};
    case ToothKind::firstPremolar:
      return upper ? std::vector<Cusp>{{0, 0.42, 1.9}, {0, -0.42, 1.5}}
                   : std::vector<Cusp>{{0, 0.42, 1.9}, {0, -0.42, 0.7}};
    case ToothKind::secondPremolar: return {{0, 0.42, 1.7}, {0, -0.42, 1.4}};
    case ToothKind::firstMolar:
      if (upper) return {{0.45, 0.45, 1.6}, {-0.45, 0.45, 1.3}, {0.4, -0.45, 1.8}, {-0.5, -0.4, 1.0}};
      return {{0.52, 0.45, 1.5}, {-0.05, 0.5, 1.3}, {-0.6, 0.15, 1.0}, {0.45, -0.45, 1.7}, {-0.4, -0.45, 1.5}};
    case ToothKind::secondMolar: return secondMolarCusps();
    case ToothKind::thirdMolar: {
      std::vector<Cusp> cusps = secondMolarCusps();
      // Third molars are flatter: the 1.5 mm cusp becomes 1.2 mm.
      for (Cusp& c : cusps) c.height *= 0.8;
      return cusps;
    }
  }
  return {};
}

}  // namespace

bool ToothAnatomy::isValid(int fdi) {
  const int q = quadrant(fdi);
  const int p = fdi % 10;
  if (q < 1 || q > 8 || p < 1) return false;
  // Primary quadrants end at position 5 and permanent ones at 8, so 48 passes and 56 does not.
  return p <= (q > 4 ? 5 : 8);
}

ToothKind ToothAnatomy::kind(int fdi) {
  const int position = fdi % 10;
  const bool primary = isPrimary(fdi);
  // Guards the table index below. Only the position is tested; isValid tests the quadrant as well.
  if (position < 1 || position > (primary ? 5 : 8))
    throw std::out_of_range("tooth number " + std::to_string(fdi) + " names no tooth");
  return primary ? kPrimaryKinds[position - 1] : kPermanentKinds[position - 1];
}

ToothDims ToothAnatomy::dims(int fdi) {
  // Rows follow the order of ToothKind, because the kind is used as the index; reordering the enum
  // would silently give teeth the wrong sizes. The columns are those of DimsRow, in millimetres.
  static const DimsRow upperPermanent[] = {
      {10.5, 13.0, 8.5, 7.0, singleRoot},      {9.0, 13.0, 6.5, 6.0, singleRoot},
      {10.0, 17.0, 7.5, 8.0, singleRoot},      {8.5, 14.0, 7.0, 9.0, buccalLingualPair},
      {8.5, 14.0, 6.5, 9.0, singleRoot},       {7.5, 12.5, 10.0, 11.0, upperMolarRoots},
      {7.0, 12.0, 9.0, 11.0, upperMolarRoots}, {6.5, 11.0, 8.5, 10.0, upperMolarRoots}};
  static const DimsRow lowerPermanent[] = {
      {9.0, 12.5, 5.0, 6.0, singleRoot},        {9.5, 14.0, 5.5, 6.5, singleRoot},
      {11.0, 16.0, 7.0, 7.5, singleRoot},       {8.5, 14.0, 7.0, 7.5, singleRoot},
      {8.0, 14.5, 7.0, 8.0, singleRoot},        {7.5, 14.0, 11.0, 10.5, lowerMolarRoots},
      {7.0, 13.0, 10.5, 10.0, lowerMolarRoots}, {7.0, 11.0, 10.0, 9.5, lowerMolarRoots}};
  // Indexed by the kind: primary teeth have no premolars and no third molars.
  static const DimsRow upperPrimary[] = {{6.0, 10.0, 6.5, 5.0, singleRoot},
                                         {5.5, 11.5, 5.0, 4.0, singleRoot},
                                         {6.5, 13.5, 7.0, 7.0, singleRoot},
                                         {},
                                         {},
                                         {5.0, 10.0, 7.5, 8.5, upperMolarRoots},
                                         {5.5, 11.5, 8.5, 10.0, upperMolarRoots}};
  // The two empty rows hold the premolars' places so that the molars stay at indexes 5 and 6. They
  // are never read, since kPrimaryKinds has no premolar, and without a third molar there the table
  // can end at seven rows.
  static const DimsRow lowerPrimary[] = {{5.0, 9.0, 4.0, 4.0, singleRoot},
                                         {5.0, 10.0, 4.0, 4.0, singleRoot},
                                         {6.0, 11.5, 5.0, 5.0, singleRoot},
                                         {},
                                         {},
                                         {6.0, 10.0, 8.0, 7.0, lowerMolarRoots},
                                         {5.5, 11.5, 10.0, 8.5, lowerMolarRoots}};
  // Throws for a position that names no tooth, before any table is read. For 54 the kind is
  // firstMolar, index 5, which picks the upper primary row with a 5.0 mm crown.
  const auto k = size_t(kind(fdi));
  const bool upper = isUpper(fdi);
  const DimsRow& row =
      isPrimary(fdi) ? (upper ? upperPrimary[k] : lowerPrimary[k]) : (upper ? upperPermanent[k] : lowerPermanent[k]);
  return ToothDims{row.crownHeight, row.rootLength, row.mesiodistal, row.buccolingual, row.roots()};
}

std::vector<Cusp> ToothAnatomy::cusps(int fdi) {
  std::vector<Cusp> cusps = permanentCusps(kind(fdi), isUpper(fdi));
  // Primary teeth reuse the permanent shapes at three quarters of the height: the 1.5 mm cusp of
  // 46 is 1.125 mm on 85's neighbour 84. The offsets are fractions of the crown and need no
  // scaling.
  if (isPrimary(fdi))
    for (Cusp& c : cusps) c.height *= 0.75;
  return cusps;
}

double ToothAnatomy::buccalTiltDeg(int fdi) {
  const bool upper = isUpper(fdi);
  // Primary teeth lean like the permanent teeth of the same kind. Lower molars alone lean to the
  // lingual side: 16 gives 5 and 46 gives -6.
  switch (kind(fdi)) {
    case ToothKind::centralIncisor:
    case ToothKind::lateralIncisor: return upper ? 14 : 5;
    case ToothKind::canine: return upper ? 9 : 3;
    case ToothKind::firstPremolar:
    case ToothKind::secondPremolar: return upper ? 4 : 0;
    case ToothKind::firstMolar:
    case ToothKind::secondMolar:
    case ToothKind::thirdMolar: return upper ? 5 : -6;
  }
  return 0;
}

QString toothKindName(bool fa, ToothKind kind) {
  switch (kind) {
    case ToothKind::centralIncisor: return fa ? QStringLiteral("پیش میانی") : QStringLiteral("central incisor");
    case ToothKind::lateralIncisor: return fa ? QStringLiteral("پیش کناری") : QStringLiteral("lateral incisor");
    case ToothKind::canine: return fa ? QStringLiteral("نیش") : QStringLiteral("canine");
    case ToothKind::firstPremolar: return fa ? QStringLiteral("آسیای کوچک اول") : QStringLiteral("first premolar");
    case ToothKind::secondPremolar: return fa ? QStringLiteral("آسیای کوچک دوم") : QStringLiteral("second premolar");
    case ToothKind::firstMolar: return fa ? QStringLiteral("آسیای بزرگ اول") : QStringLiteral("first molar");
    case ToothKind::secondMolar: return fa ? QStringLiteral("آسیای بزرگ دوم") : QStringLiteral("second molar");
    case ToothKind::thirdMolar:
      return fa ? QStringLiteral("آسیای سوم (عقل)") : QStringLiteral("third molar (wisdom tooth)");
  }
  return {};
}

QString toothName(bool fa, int fdi) {
  // Uses the nearest kind, so a name is always found and nothing is thrown: 10 reads "Upper right
  // central incisor".
  QString kind = toothKindName(fa, nearestKind(fdi));
  const bool primary = ToothAnatomy::isPrimary(fdi);
  const QString arch = ToothAnatomy::isUpper(fdi) ? (fa ? QStringLiteral("بالا") : QStringLiteral("Upper"))
                                                  : (fa ? QStringLiteral("پایین") : QStringLiteral("Lower"));
  const QString side = ToothAnatomy::isRight(fdi) ? (fa ? QStringLiteral("راست") : QStringLiteral("right"))
                                                  : (fa ? QStringLiteral("چپ") : QStringLiteral("left"));
  // The word order differs: Persian puts the kind first, then arch and side, while English ends
  // with the kind, so 54 reads "Upper right primary first molar".
  if (fa) {
    if (primary) kind += QStringLiteral(" شیری");
    return kind + u' ' + arch + u' ' + side;
  }
  if (primary) kind = QStringLiteral("primary ") + kind;
  return arch + u' ' + side + u' ' + kind;
}

// Replaces the earlier source; an empty function turns the overrides off again.
void ToothStatusVisuals::setOverrideSource(OverrideSource source) { overrideSource() = std::move(source); }

QString ToothStatusVisuals::label(bool fa, const std::optional<QString>& status) {
  return ToothStatus::label(status, fa);
}

QColor ToothStatusVisuals::defaultColor(const std::optional<QString>& status) {
  const QString s = ToothStatus::normalize(status);
  if (s == ToothStatus::planned) return rgb(0xEF4444);
  if (s == ToothStatus::inProgress) return rgb(0xF97316);
  if (s == ToothStatus::completed) return rgb(0x3B82F6);
  if (s == ToothStatus::referred) return rgb(0x8B5CF6);
  if (s == ToothStatus::watch) return rgb(0xEAB308);
  // Any code not matched above gets this colour, so a status always has one.
  return rgb(0x38BDF8);
}

std::optional<QColor> ToothStatusVisuals::overrideColor(const std::optional<QString>& status) {
  const auto& source = overrideSource();
  if (!source) return std::nullopt;
  // The map needs a name of its own: the iterator below points into it and would dangle if the map
  // were a temporary.
  const auto colors = source();
  const auto it = colors.constFind(ToothStatus::normalize(status));
  if (it == colors.constEnd()) return std::nullopt;
  return colorFromHex(*it);
}

QColor ToothStatusVisuals::color(const std::optional<QString>& status) {
  // The source is asked on each call, so a changed clinic colour shows at the next lookup without
  // any cache to clear.
  return overrideColor(status).value_or(defaultColor(status));
}

}  // namespace qiv
