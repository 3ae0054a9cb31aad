/*
 * Turns the viewer's states, tools and errors into the sentence or label to show, in Persian when
 * fa is true and in English otherwise. The functions hold no state and read just their arguments,
 * so they can be called in any order and again after a language change. Nearly all of them pick
 * between two finished texts through textFor. Numbers take one more step through localNumber,
 * which calibrationText applies to its figure before joining it to the sentence.
 */
#include "presentation/features/radiology/viewer/viewer_texts.h"

#include "core/errors/backend_errors.h"
#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"

namespace qiv {

namespace {
// English comes first and Persian second; both have the same type, so swapped arguments would
// compile and show the wrong language.
QString textFor(bool fa, const QString& en, const QString& persian) { return fa ? persian : en; }
}  // namespace

QString filmViewOnlyText(bool fa, const FilmWriteRefused& blocker) {
  switch (blocker.reason()) {
    case FilmWriteRefusal::outOfScope:
      return textFor(fa,
                     QStringLiteral("View only: this patient isn't one of your doctors' patients. Adjustments you make "
                                    "here aren't saved."),
                     QStringLiteral("فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست. تنظیماتی که اینجا انجام "
                                    "می‌دهید ذخیره نمی‌شود."));
    case FilmWriteRefusal::noPermission:
      return textFor(
          fa, QStringLiteral("View only: your role can't change X-rays. Adjustments you make here aren't saved."),
          QStringLiteral("فقط مشاهده: نقش شما اجازهٔ تغییر تصاویر رادیوگرافی را ندارد. تنظیماتی که اینجا "
                         "انجام می‌دهید ذخیره نمی‌شود."));
    // The wording for this case lives in filmWriteUncheckedText, so a change to it is made there
    // and not here.
    case FilmWriteRefusal::unchecked: return filmWriteUncheckedText(fa);
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a reason is added. A value outside the cases gives an empty string.
  return {};
}

// Tests for deleted alone: whatever other value FilmGone has, or gains later, gets the sentence
// about a move to another patient.
QString filmGoneText(bool fa, FilmGone gone) {
  if (gone == FilmGone::deleted)
    return textFor(fa,
                   QStringLiteral("View only: this X-ray was deleted on another device. Changes you make here aren't "
                                  "saved."),
                   QStringLiteral("فقط مشاهده: این تصویر رادیوگرافی روی دستگاه دیگری حذف شد. تغییراتی که اینجا انجام "
                                  "می‌دهید ذخیره نمی‌شود."));
  return textFor(
      fa,
      QStringLiteral("View only: this X-ray was moved to another patient's record on another device. Changes "
                     "you make here aren't saved."),
      QStringLiteral("فقط مشاهده: این تصویر رادیوگرافی روی دستگاه دیگری به پروندهٔ بیمار دیگری منتقل شد. "
                     "تغییراتی که اینجا انجام می‌دهید ذخیره نمی‌شود."));
}

// The comparison is exact, case included, so "DICOM" in capitals would not match.
bool offersSensorPitch(const Radiograph& film) { return film.source == u"folder" || film.source == u"dicom"; }

// Every full stop in the text is replaced, so pass a bare number such as "12.5"; in a whole
// sentence the closing stop would turn into a decimal sign too. English text comes back unchanged.
QString localNumber(const QString& text, bool fa) {
  if (!fa) return text;
  QString out = faDigits(text);
  out.replace(u'.', u'٫');
  return out;
}

// Builds the origin of the calibration first and then adds the pixel size if there is one. With a
// spacing of 0.0375 mm the figure is 37.5 µm per pixel.
QString calibrationText(bool fa, const PixelCalibration& c) {
  QString base;
  switch (c.source) {
    case CalibrationSource::dicom:
      base = textFor(fa, QStringLiteral("Calibrated from the DICOM header"),
                     QStringLiteral("کالیبره‌شده از هدر DICOM"));
      break;
    case CalibrationSource::sensor:
      base = textFor(fa, QStringLiteral("Calibrated from the sensor setting"),
                     QStringLiteral("کالیبره‌شده از تنظیم سنسور"));
      break;
    case CalibrationSource::manual:
      base = textFor(fa, QStringLiteral("Calibrated on this image"),
                     QStringLiteral("کالیبره‌شده روی همین تصویر"));
      break;
    // Returns at once, so a spacing that happens to be set beside this source is not shown.
    case CalibrationSource::none:
      return textFor(fa, QStringLiteral("Not calibrated — lengths are in pixels."),
                     QStringLiteral("کالیبره نشده — طول‌ها به پیکسل است."));
  }
  // A known source without a spacing still names its origin, and the figure is left off.
  if (!c.pixelSpacingMm) return base;
  // Millimetres times 1000 gives micrometres, kept to one decimal: 0.025 becomes "25.0".
  // QString::number writes "." whatever the locale, which is the sign localNumber looks for.
  const QString microns = localNumber(QString::number(*c.pixelSpacingMm * 1000, 'f', 1), fa);
  return base + listSeparator(fa) + microns +
         textFor(fa, QStringLiteral(" µm per pixel"), QStringLiteral(" میکرومتر بر پیکسل"));
}

// Length, angle, arrow and text share their words with annotationKindLabel. Change both together,
// or a drawing tool and the mark it stands for will carry different names.
QString toolLabel(bool fa, ViewerTool tool) {
  switch (tool) {
    case ViewerTool::pan: return textFor(fa, QStringLiteral("Pan"), QStringLiteral("جابه‌جایی"));
    case ViewerTool::length: return textFor(fa, QStringLiteral("Length"), QStringLiteral("طول"));
    case ViewerTool::angle: return textFor(fa, QStringLiteral("Angle"), QStringLiteral("زاویه"));
    case ViewerTool::arrow: return textFor(fa, QStringLiteral("Arrow"), QStringLiteral("پیکان"));
    case ViewerTool::text: return textFor(fa, QStringLiteral("Note"), QStringLiteral("یادداشت"));
    case ViewerTool::calibrate: return textFor(fa, QStringLiteral("Calibrate"), QStringLiteral("کالیبره"));
  }
  return {};
}

// Each hint describes the gesture its tool expects, so it has to change along with how the viewer
// handles that tool.
QString toolHint(bool fa, ViewerTool tool) {
  switch (tool) {
    case ViewerTool::pan:
      return textFor(
          fa,
          QStringLiteral("Drag to pan, pinch or scroll to zoom. Tap a measurement to select it; drag its "
                         "handles to adjust."),
          QStringLiteral(
              "برای جابه‌جایی بکشید و برای بزرگ‌نمایی دو انگشت یا اسکرول کنید. برای انتخاب روی "
              "اندازه‌گیری بزنید و دستگیره‌هایش را بکشید."));
    case ViewerTool::length:
      return textFor(fa, QStringLiteral("Drag between two points to measure."),
                     QStringLiteral("بین دو نقطه بکشید تا اندازه‌گیری شود."));
    case ViewerTool::angle:
      return textFor(fa, QStringLiteral("Tap three points: start, vertex, end."),
                     QStringLiteral("سه نقطه بزنید: ابتدا، رأس، انتها."));
    case ViewerTool::arrow:
      return textFor(fa, QStringLiteral("Drag to draw an arrow."), QStringLiteral("برای رسم پیکان بکشید."));
    case ViewerTool::text:
      return textFor(fa, QStringLiteral("Tap where the note should go."),
                     QStringLiteral("جایی که یادداشت باید باشد را بزنید."));
    case ViewerTool::calibrate:
      return textFor(
          fa, QStringLiteral("Drag along an object of known length (an endodontic file, a 1 cm ball)."),
          QStringLiteral(
              "روی جسمی با طول مشخص بکشید (فایل اندو یا گوی ۱ سانتی‌متری)."));
  }
  return {};
}

// Names the film by type, teeth and capture date, so that the user can tell which one is about to
// go.
QString filmDeleteMessage(bool fa, const Radiograph& film, ToothNumberingSystem numbering) {
  const QString teeth = radiographTeethText(film.toothNumbers, fa, numbering);
  const QString parts =
      joinParts({radiographTypeLabel(film.type, fa), teeth, AppDate::formatAtFor(film.captureDate, fa)}, fa);
  // The two languages need different word order: Persian puts the film's description before the
  // verb, English puts it between "Delete" and the question mark. A single pattern with a
  // translated ending would not do.
  QString text =
      fa ? parts + QStringLiteral(" حذف شود؟ از همهٔ دستگاه‌ها برداشته می‌شود.")
         : QStringLiteral("Delete ") + parts + QStringLiteral("? It disappears from every device.");
  // A missing value and one of blanks both count as empty. The warning needs no remote URL and a
  // local path together; a film with neither gets the plain question, since there is no copy here
  // to speak of.
  if (film.remoteUrl.value_or(QString()).trimmed().isEmpty() && !film.localPath.value_or(QString()).trimmed().isEmpty())
    text +=
        QStringLiteral("\n\n") +
        textFor(
            fa, QStringLiteral("It was never uploaded — this device holds its only copy."),
            QStringLiteral(
                "هرگز بارگذاری نشده؛ تنها نسخه‌اش روی همین دستگاه است."));
  return text;
}

// Rethrows the stored exception to sort it by type, as an exception_ptr can't be inspected
// directly. Nothing escapes: what the handlers don't answer falls through to the general sentence
// at the end.
QString radiographPdfErrorMessage(bool fa, const std::exception_ptr& error) {
  try {
    // Rethrowing a null exception_ptr is undefined, hence the test; a null error gets the general
    // sentence.
    if (error) std::rethrow_exception(error);
  } catch (const TimeoutException&) {
    return textFor(fa, QStringLiteral("The report took too long to build. Try again."),
                   QStringLiteral("ساختن گزارش بیش از حد طول کشید. دوباره امتحان کنید."));
  } catch (const std::exception& e) {
    // What the exporter throws when the file cannot be written.
    const QString what = QString::fromUtf8(e.what());
    // Recognised by pieces of the exception's English text, case included. Rewording those
    // messages where they are thrown would turn this advice into the general sentence, so keep the
    // two in step.
    if (what.contains(u"could not be saved") || what.contains(u"No folder") || what.contains(u"No free file name"))
      return textFor(fa, QStringLiteral("Couldn't save the report on this device. Check the free space and try again."),
                     QStringLiteral("گزارش روی این دستگاه ذخیره نشد. فضای خالی را بررسی کنید و دوباره امتحان کنید."));
  } catch (...) {
  }
  // Reached by a null error, by a std::exception whose text matches nothing above, and by a thrown
  // type that is not a std::exception.
  return textFor(fa, QStringLiteral("Couldn't make the report. Try again."),
                 QStringLiteral("گزارش ساخته نشد. دوباره امتحان کنید."));
}

// Takes the stored mark's kind, not the tool in hand, so pan and calibrate have no counterpart
// here.
QString annotationKindLabel(bool fa, AnnotationKind kind) {
  switch (kind) {
    case AnnotationKind::length: return textFor(fa, QStringLiteral("Length"), QStringLiteral("طول"));
    case AnnotationKind::angle: return textFor(fa, QStringLiteral("Angle"), QStringLiteral("زاویه"));
    case AnnotationKind::arrow: return textFor(fa, QStringLiteral("Arrow"), QStringLiteral("پیکان"));
    case AnnotationKind::text: return textFor(fa, QStringLiteral("Note"), QStringLiteral("یادداشت"));
  }
  return {};
}

}  // namespace qiv
