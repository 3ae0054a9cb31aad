/*
 * Builds the two Persian consult prompts: labelled lines of case facts, then a blank line and the
 * instruction text from ai_consult. Facts without a value are left out, and the order of the line
 * calls is the order in the prompt. The pathology builder trims values and skips blank ones, while
 * the etiology builder writes them untouched. Image bytes never enter the text; only their labels
 * do.
 */
#include "domain/ai/ai_analysis.h"

#include "domain/ai/ai_consult.h"

namespace qiv {

namespace {

bool filled(const std::optional<QString>& value) { return value && !value->trimmed().isEmpty(); }

}  // namespace

QString toothNumberingLine(bool universal) {
  return universal
             ? QStringLiteral(
                   "شماره دندان‌ها به سیستم Universal است (۱ تا ۳۲ برای دندان‌های دائمی و A تا T "
                   "برای دندان‌های شیری)؛ همین سیستم را حفظ کنید.")
             : QStringLiteral(
                   "شماره دندان‌ها به سیستم FDI است (دو رقم: ربع فک و سپس دندان، مثلاً ۱۶ مولر "
                   "اول بالا سمت راست)؛ همین سیستم را حفظ کنید.");
}

QString pathologyPrompt(const PathologyConsultFacts& c, bool universal) {
  QStringList lines;
  const auto line = [&lines](const char16_t* label, const std::optional<QString>& value) {
    if (filled(value)) lines.append(QString::fromUtf16(label) + QStringLiteral(": ") + value->trimmed());
  };
  line(u"علت درخواست بررسی", c.reason);
  line(u"سن بیمار", c.age);
  line(u"جنسیت بیمار", c.sex);
  line(u"سابقه پزشکی", c.medicalHistory);
  line(u"داروهای مصرفی", c.medications);
  line(u"حساسیت‌ها و هشدارهای پزشکی", c.allergiesAndAlerts);
  line(u"کارهای دندان‌پزشکی موجود", c.existingWork);
  line(u"یافته‌های فعال ثبت‌شده در پرونده", c.activeFindings);
  line(u"شکایت اصلی ثبت‌شده در پرونده", c.chartComplaint);
  line(u"درمان‌های برنامه‌ریزی‌شده (انجام‌نشده)", c.plannedTreatments);
  // The numbering line is added only beside facts that can cite teeth, and follows them directly.
  if (filled(c.existingWork) || filled(c.activeFindings) || filled(c.plannedTreatments))
    lines.append(toothNumberingLine(universal));
  line(u"اطلاعات بالینی تکمیلی", c.additionalInfo);
  // Counts from 1 for the reader: a first label "OPG" is written as image 1 [OPG]. The loop
  // follows the labels, so they must be in the order of the images.
  if (c.imageLabels)
    for (qsizetype i = 0; i < c.imageLabels->size(); ++i)
      lines.append(QStringLiteral("تصویر ") + QString::number(i + 1) + QStringLiteral(" [") + c.imageLabels->at(i) +
                   QStringLiteral("]: (پیوست)"));
  // The empty entry becomes a blank line between facts and instructions when joined.
  lines.append(QString());
  lines.append(pathologyInstructionFa());
  return lines.join(u'\n');
}

QString etiologyPrompt(const EtiologyConsultFacts& c, bool universal) {
  // The complaint line is written even when the complaint is empty.
  QString out = QStringLiteral("شکایت اصلی: ") + c.chiefComplaint + u'\n';
  // Values go as written; only an empty one is left out.
  const auto line = [&out](const char16_t* label, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) out += QString::fromUtf16(label) + QStringLiteral(": ") + *value + u'\n';
  };
  line(u"سن بیمار", c.age);
  line(u"جنسیت بیمار", c.sex);
  line(u"شروع", c.onset);
  line(u"مدت", c.duration);
  line(u"شدت", c.severity);
  line(u"ماهیت", c.character);
  line(u"کارهای دندان‌پزشکی موجود", c.existingWork);
  line(u"یافته‌های فعال ثبت‌شده در پرونده", c.activeFindings);
  line(u"شکایت ثبت‌شده در پرونده (در صورت تفاوت)", c.chartComplaintIfDifferent);
  line(u"درمان‌های برنامه‌ریزی‌شده (انجام‌نشده)", c.plannedTreatments);
  // filled() trims, so a whitespace-only fact prints its own line above but does not bring in the
  // numbering line.
  if (filled(c.existingWork) || filled(c.activeFindings) || filled(c.plannedTreatments))
    out += toothNumberingLine(universal) + u'\n';
  line(u"سابقه پزشکی", c.medicalHistory);
  line(u"داروهای مصرفی", c.medications);
  line(u"حساسیت‌ها و هشدارهای پزشکی", c.allergiesAndAlerts);
  line(u"یادداشت‌های تکمیلی", c.notes);
  // The facts already end in a newline, so one more makes the blank line.
  return out + u'\n' + etiologyInstructionFa() + u'\n';
}

}  // namespace qiv
