#include "domain/charting/dental_constants.h"

#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/status_codes.h"

#include <algorithm>

namespace qiv {
namespace {

QColor rgb(QRgb value) { return QColor::fromRgb(value | 0xFF000000u); }

ToothStatusVisuals::OverrideSource& overrideSource() {
  static ToothStatusVisuals::OverrideSource source;
  return source;
}

}  // namespace

const std::vector<ToothConditionDef>& DentalConstants::conditions() {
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

const ToothConditionDef* DentalConstants::conditionByCode(const QString& code) {
  for (const auto& c : conditions())
    if (c.code == code) return &c;
  return nullptr;
}

int DentalConstants::conditionRank(const QString& code) {
  const auto& all = conditions();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].code == code) return int(i);
  return int(all.size());
}

const std::vector<int>& DentalConstants::allTeeth() {
  static const std::vector<int> teeth = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28, 48, 47,
                                         46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38, 55, 54, 53, 52,
                                         51, 61, 62, 63, 64, 65, 85, 84, 83, 82, 81, 71, 72, 73, 74, 75};
  return teeth;
}

bool DentalConstants::isValidFdi(int number) {
  const auto& teeth = allTeeth();
  return std::find(teeth.begin(), teeth.end(), number) != teeth.end();
}

const QStringList& DentalConstants::surfaces() {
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
    default: return QString::number(fdi);
  }
}

QString DentalConstants::letter(int index) {
  if (index < 0 || index > 19) return QStringLiteral("?");
  return QString(QChar(char16_t(u'A' + index)));
}

QString DentalConstants::surfaceLabelEn(const QString& surface, bool anterior) {
  if (surface == u"M") return QStringLiteral("Mesial");
  if (surface == u"D") return QStringLiteral("Distal");
  if (surface == u"O") return anterior ? QStringLiteral("Incisal") : QStringLiteral("Occlusal");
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
  const QString code = surface.trimmed().toUpper();
  if (code == DentalConstants::whole) return fa ? QStringLiteral("کل دندان") : QStringLiteral("Whole tooth");
  if (!DentalConstants::surfaces().contains(code)) return surface;
  const bool anterior = ToothAnatomy::isAnterior(fdi);
  if (anterior && code == u"B") return fa ? QStringLiteral("فاسیال") : QStringLiteral("Facial");
  return fa ? DentalConstants::surfaceLabelFa(code, anterior) : DentalConstants::surfaceLabelEn(code, anterior);
}

ToothKind ToothAnatomy::kind(int fdi) {
  static const ToothKind permanent[] = {ToothKind::centralIncisor, ToothKind::lateralIncisor, ToothKind::canine,
                                        ToothKind::firstPremolar,  ToothKind::secondPremolar, ToothKind::firstMolar,
                                        ToothKind::secondMolar,    ToothKind::thirdMolar};
  static const ToothKind primary[] = {ToothKind::centralIncisor, ToothKind::lateralIncisor, ToothKind::canine,
                                      ToothKind::firstMolar, ToothKind::secondMolar};
  const int index = std::clamp(fdi % 10 - 1, 0, isPrimary(fdi) ? 4 : 7);
  return isPrimary(fdi) ? primary[index] : permanent[index];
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
  QString kind = toothKindName(fa, ToothAnatomy::kind(fdi));
  const bool primary = ToothAnatomy::isPrimary(fdi);
  const QString arch = ToothAnatomy::isUpper(fdi) ? (fa ? QStringLiteral("بالا") : QStringLiteral("Upper"))
                                                  : (fa ? QStringLiteral("پایین") : QStringLiteral("Lower"));
  const QString side = ToothAnatomy::isRight(fdi) ? (fa ? QStringLiteral("راست") : QStringLiteral("right"))
                                                  : (fa ? QStringLiteral("چپ") : QStringLiteral("left"));
  if (fa) {
    if (primary) kind += QStringLiteral(" شیری");
    return kind + u' ' + arch + u' ' + side;
  }
  if (primary) kind = QStringLiteral("primary ") + kind;
  return arch + u' ' + side + u' ' + kind;
}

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
  return rgb(0x38BDF8);
}

std::optional<QColor> ToothStatusVisuals::overrideColor(const std::optional<QString>& status) {
  const auto& source = overrideSource();
  if (!source) return std::nullopt;
  const auto colors = source();
  const auto it = colors.constFind(ToothStatus::normalize(status));
  if (it == colors.constEnd()) return std::nullopt;
  return colorFromHex(*it);
}

QColor ToothStatusVisuals::color(const std::optional<QString>& status) {
  return overrideColor(status).value_or(defaultColor(status));
}

}  // namespace qiv
