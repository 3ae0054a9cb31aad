/*
 * Turns plain values into the sentences, action lists and yes-or-no answers of a radiology page,
 * keeping no state between calls, so no call depends on an earlier one. The `persian` flag picks
 * the wording on each call, and the error and patient id texts isolate the outside text they quote
 * before joining it to a sentence. Typed text becomes an optional value: the tooth filter's result
 * has the form filterFilms takes, with separate values for "no filter" and "matches nothing". Both
 * location tests go through locationPath, so a full URI and a bare path are judged alike.
 */
#include "presentation/features/radiology/page/radiology_page_rules.h"

#include "core/utils/digits.h"
#include "core/utils/isolated_path.h"
#include "core/utils/text_helpers.h"
#include "domain/imaging/tooth_list.h"

#include <QUrl>

namespace qiv {

namespace {

QString countText(bool persian, int count) {
  const QString n = QString::number(count);
  return persian ? faDigits(n) : n;
}

// The path of a location that parses as a URI, else the text as it stands.
QString locationPath(const QString& location) {
  const QUrl url(location, QUrl::StrictMode);
  if (url.isValid() && !url.path().isEmpty()) return url.path();
  return location;
}

}  // namespace

// Prepares the quoted forms of `detail` first, then returns the sentence of the code that matches.
// What a sentence promises, such as "Nothing was saved" or "It's kept on this device", is fixed
// text here and must stay true of the code that reports the error.
QString radiologyErrorText(bool persian, const QString& code, const std::optional<QString>& detail) {
  // Whitespace alone counts as no detail, so a sentence never opens with an empty file name.
  const bool blank = !detail || detail->trimmed().isEmpty();
  // Only the file form has a fallback wording: without a detail, "image_unreadable" reads "The
  // file isn't an image the app can read."
  const QString file = isolatedText(blank ? pick(persian, u"The file", u"فایل") : *detail);
  const QString value = detail ? isolatedText(*detail) : QString();
  const QString folder = detail ? isolatedPath(*detail) : QString();
  // The port is the one detail whose digits follow the page's language; file names, folders and
  // compression names keep their own digits.
  const QString port = detail ? isolatedText(persian ? faDigits(*detail) : *detail) : QString();
  // Codes are compared whole and case-sensitively, so one code matches at most one test and the
  // order of the tests doesn't change the result. A new code needs its test before the final
  // return, or it gets the general sentence.
  const auto is = [&code](const char* c) { return code == QLatin1String(c); };
  if (is("device_unavailable")) return pick(persian, u"No imaging device connected.", u"دستگاه تصویربرداری متصل نیست.");
  if (is("capture_timeout"))
    return pick(persian, u"The sensor waited too long with no exposure. Start the capture again when you're ready.",
                u"سنسور مدت زیادی بدون تابش منتظر ماند. هر وقت آماده بودید دوباره شروع کنید.");
  if (is("capture_too_large"))
    return pick(
        persian,
        u"The sensor's image is larger than the app can take from it (over 256 MB of pixels). Lower the scan's "
        u"resolution or size, then capture again.",
        u"تصویر سنسور بزرگ‌تر از آن است که برنامه بتواند از آن بگیرد (بیش از ۲۵۶ مگابایت پیکسل). وضوح یا "
        u"اندازهٔ اسکن را کمتر کنید و دوباره تصویر بگیرید.");
  if (is("disk_write_failed"))
    return pick(persian,
                u"The X-ray couldn't be written to this device's storage. It's held on screen — free some space, then "
                u"tap Retry.",
                u"رادیوگرافی در حافظهٔ این دستگاه نوشته نشد. روی صفحه نگه داشته شده است؛ کمی فضا آزاد کنید و «تلاش "
                u"دوباره» را بزنید.");
  if (is("save_failed"))
    return pick(persian, u"The X-ray couldn't be added to this patient's record. It's kept on this device — tap Retry.",
                u"رادیوگرافی به پروندهٔ این بیمار اضافه نشد. روی همین دستگاه نگه داشته شده است؛ «تلاش دوباره» را "
                u"بزنید.");
  if (is("picker_failed"))
    return pick(persian, u"The file couldn't be opened. If it's in cloud storage, download it to this device first.",
                u"فایل باز نشد. اگر در فضای ابری است، اول آن را روی همین دستگاه دانلود کنید.");
  if (is("camera_unavailable"))
    return pick(persian, u"No camera is available on this device.", u"این دستگاه دوربین در دسترس ندارد.");
  if (is("permission_denied"))
    return pick(
        persian,
        u"The app isn't allowed to use the camera or photos. Allow it in this device's settings, then try "
        u"again.",
        u"برنامه اجازهٔ استفاده از دوربین یا عکس‌ها را ندارد. در تنظیمات دستگاه اجازه دهید و دوباره تلاش "
        u"کنید.");
  if (is("image_unreadable"))
    return file + pick(persian, u" isn't an image the app can read. Nothing was saved.",
                       u" تصویری نیست که برنامه بتواند بخواند. چیزی ذخیره نشد.");
  if (is("image_heic"))
    return file +
           pick(
               persian, u" is a HEIC photo, which can't be opened here. Save it as JPEG, then import it.",
               u" عکس HEIC است و اینجا باز نمی‌شود. آن را با قالب JPEG ذخیره و دوباره وارد کنید.");
  if (is("not_dicom"))
    return file + pick(persian, u" isn't a DICOM file. Nothing was saved.", u" فایل دایکام نیست. چیزی ذخیره نشد.");
  if (is("dicom_no_image"))
    return file +
           pick(
               persian, u" holds no image (a DICOMDIR or a report). Pick the image files themselves.",
               u" تصویری ندارد (DICOMDIR یا گزارش است). خود فایل‌های تصویر را انتخاب کنید.");
  // Unlike the two DICOM refusals above, this one reports a film that did reach the record; only
  // showing it fails. The sentence is split so the compression name lands inside the parentheses.
  if (is("dicom_saved_undecodable"))
    return pick(persian, u"A DICOM image was added to the record, but its compression (",
                u"یک تصویر دایکام در پرونده ثبت شد، اما فشرده‌سازی آن (") +
           value + pick(persian, u") can't be shown yet.", u") هنوز قابل نمایش نیست.");
  if (is("dicom_port_unavailable"))
    return pick(persian, u"The DICOM receiver couldn't use port ", u"گیرندهٔ دایکام نتوانست از پورت ") + port +
           pick(persian, u" — another program may be using it. Choose another port in the DICOM receiver settings.",
                u" استفاده کند؛ شاید برنامهٔ دیگری آن را گرفته باشد. در تنظیمات گیرندهٔ دایکام پورت دیگری انتخاب "
                u"کنید.");
  if (is("watch_folder_missing"))
    return folder +
           pick(
               persian, u" can't be found — is the drive or network folder connected? Nothing is being imported.",
               u" پیدا نشد؛ درایو یا پوشهٔ شبکه وصل است؟ چیزی وارد نمی‌شود.");
  if (is("watch_stopped"))
    return pick(persian, u"Stopped importing from ", u"افزودن از ") + folder +
           pick(persian, u" — the folder went away. Reconnect it, then tap Resume watching.",
                u" متوقف شد؛ پوشه در دسترس نیست. دوباره وصلش کنید و «ادامهٔ پایش» را بزنید.");
  if (is("watch_import_failed"))
    return file + pick(persian,
                       u" in the sensor's folder couldn't be read after several tries. It's still in the folder — add "
                       u"it with Import.",
                       u" در پوشهٔ سنسور پس از چند بار تلاش خوانده نشد. هنوز در پوشه است؛ آن را با «افزودن» وارد "
                       u"کنید.");
  if (is("arrival_missing"))
    return file + pick(persian, u" is no longer where it arrived, so it wasn't imported.",
                       u" دیگر در جایی که رسیده بود نیست و وارد نشد.");
  if (is("edit_failed"))
    return pick(persian, u"The change couldn't be saved. Try again.", u"تغییر ذخیره نشد. دوباره تلاش کنید.");
  if (is("date_invalid"))
    return pick(
        persian, u"That date can't be right — an X-ray can't be dated in the future or over a century ago.",
        u"این تاریخ درست نیست؛ تاریخ رادیوگرافی نمی‌تواند در آینده یا بیش از صد سال پیش باشد.");
  if (is("film_gone"))
    return pick(persian, u"This X-ray has been deleted, so nothing was changed.",
                u"این تصویر رادیوگرافی حذف شده است؛ چیزی تغییر نکرد.");
  if (is("load_failed"))
    return pick(persian, u"The images couldn't be loaded. Close this page and open it again.",
                u"تصویرها بارگیری نشد. این صفحه را ببندید و دوباره باز کنید.");
  return pick(persian, u"Something went wrong and the change was not saved. Please try again.",
              u"مشکلی پیش آمد و تغییر ذخیره نشد. لطفاً دوباره تلاش کنید.");
}

// Builds the list in display order. Not watching with a remembered folder gives seven actions,
// without one six; watching gives six as well, with Stop in place of Watch folder.
QList<RadiographAction> radiographCaptureActions(bool hasRememberedFolder, bool watching) {
  QList<RadiographAction> out{RadiographAction::importFiles, RadiographAction::importDicom,
                              RadiographAction::deviceCapture, RadiographAction::selectSource};
  if (watching) {
    out << RadiographAction::stopWatching;
  } else {
    out << RadiographAction::watchFolder;
    // Reached only when nothing is being watched, so a remembered folder makes no difference
    // during a watch.
    if (hasRememberedFolder) out << RadiographAction::resumeWatch;
  }
  out << RadiographAction::captureIntoMount;
  return out;
}

QList<RadiographAction> captureBarActions(bool hasRememberedFolder, bool watching, bool refused) {
  QList<RadiographAction> out = radiographCaptureActions(hasRememberedFolder, watching);
  // Filters the normal list instead of building a new one, so Stop survives only if it was
  // offered. Refused while nothing is watched therefore leaves an empty bar, and callers must cope
  // with that.
  if (refused) out.removeIf([](RadiographAction a) { return a != RadiographAction::stopWatching; });
  return out;
}

QString radiographActionLabel(RadiographAction action, bool persian) {
  // No default case, so a compiler that warns about unhandled enumerators can point out a new
  // action without a label. The return after the switch gives a null string for a value outside
  // the enum.
  switch (action) {
    case RadiographAction::camera: return pick(persian, u"Camera", u"دوربین");
    case RadiographAction::gallery: return pick(persian, u"Gallery", u"گالری");
    case RadiographAction::importFiles: return pick(persian, u"Import", u"افزودن");
    case RadiographAction::importDicom: return pick(persian, u"DICOM", u"دایکام");
    case RadiographAction::deviceCapture: return pick(persian, u"Device", u"دستگاه");
    case RadiographAction::selectSource: return pick(persian, u"Select sensor", u"انتخاب سنسور");
    case RadiographAction::watchFolder: return pick(persian, u"Watch folder", u"پایش پوشه");
    case RadiographAction::resumeWatch: return pick(persian, u"Resume watching", u"ادامهٔ پایش");
    case RadiographAction::stopWatching: return pick(persian, u"Stop", u"توقف");
    case RadiographAction::captureIntoMount: return pick(persian, u"Capture into mount", u"ثبت در مونتاژ");
  }
  return {};
}

std::optional<int> toothFilterValue(const QString& text, ToothNumberingSystem numbering) {
  const QString token = text.trimmed();
  if (token.isEmpty()) return std::nullopt;
  // -1 and none mean opposite things to filterFilms: none turns the tooth filter off and shows all
  // teeth, while -1 keeps it on and matches no film. Mistyped text thus empties the gallery
  // instead of looking like no filter.
  return toothTokenToFdi(token, numbering).value_or(-1);
}

// Both conditions must hold when both are given; with neither, the result is the whole list.
// `tooth` is an FDI number, as toothFilterValue returns it, not the number in the clinic's own
// system.
QList<Radiograph> filterFilms(const QList<Radiograph>& films, std::optional<int> tooth,
                              std::optional<RadiographType> type) {
  QList<Radiograph> out;
  for (const Radiograph& film : films) {
    if (type && film.type != *type) continue;
    // The film's tooth text is parsed again on each call, and only after the cheaper type test has
    // passed. A film whose text yields no teeth is dropped as soon as a tooth is given.
    if (tooth && !parseToothList(film.toothNumbers).contains(*tooth)) continue;
    out << film;
  }
  return out;
}

std::optional<int> parseDicomPort(const QString& text) {
  // toLongLong reads Latin digits only, so the conversion has to come first.
  const QString latin = latinDigits(text.trimmed());
  bool ok = false;
  // Parsing wider than int lets the range test see large numbers: "70000" parses and is then
  // refused. Blank text, stray letters and numbers beyond 64 bits clear `ok` instead.
  const qlonglong port = latin.toLongLong(&ok);
  if (!ok || port < 0 || port > 65535) return std::nullopt;
  return int(port);
}

bool isPatientLocation(const QString& location, const QString& patientId) {
  const QString path = locationPath(location);
  const QString own = QStringLiteral("/patients/") + patientId;
  // The slash added to the prefix makes the match end at a whole path segment. For "p1",
  // "/patients/p1" and "/patients/p1/films" match.
  return path == own || path.startsWith(own + u'/');
}

bool isSensorSetupLocation(const QString& location) {
  // An exact match after the query is dropped: "/radiology-setup?tab=1" counts,
  // "/radiology-setup/x" doesn't.
  return locationPath(location) == QStringLiteral("/radiology-setup");
}

// Expects at least one count above zero, since with both at zero it would ask about 0 images. When
// both are above zero only `unsaved` is mentioned: 2 unsaved and 5 waiting asks about 2 X-rays.
QString radiologyLeaveMessage(bool persian, int unsaved, int waiting) {
  if (unsaved > 0) {
    if (persian)
      return countText(true, unsaved) +
             QStringLiteral(
                 " رادیوگرافی هنوز در پروندهٔ بیمار ثبت نشده است. با این حال خارج می‌شوید؟ یک نسخه روی همین "
                 "دستگاه می‌ماند و جایش در گزارش برنامه ثبت می‌شود.");
    // English needs a separate singular; the Persian sentences use one form for any count, as the
    // noun stays singular after a number.
    const QString head = unsaved == 1
                             ? QStringLiteral("An X-ray isn't in the patient's record yet")
                             : countText(false, unsaved) + QStringLiteral(" X-rays aren't in the patient's record yet");
    return head + QStringLiteral(". Leave anyway? A copy stays on this device and the log says where.");
  }
  if (persian)
    return countText(true, waiting) +
           QStringLiteral(
               " تصویر هنوز در پرونده ثبت نشده است. با این حال خارج می‌شوید؟ چیزی پاک نمی‌شود: تصویرهای "
               "دستگاه تصویربرداری در صفحهٔ رادیولوژی بعدی که باز کنید پیشنهاد می‌شوند و فایلی که انتخاب "
               "کرده‌اید سر جایش می‌ماند.");
  const QString head = waiting == 1 ? QStringLiteral("1 image hasn't been filed")
                                    : countText(false, waiting) + QStringLiteral(" images haven't been filed");
  return head + QStringLiteral(
                    ". Leave anyway? Nothing is deleted: images from the imaging device are offered on the next X-ray "
                    "page you open, and a picked file stays where it is.");
}

QString unsavedCopyName(const DateTime& captured, const QString& extension) {
  // Pads to two digits so the names have fixed positions and sort by time. March 7, 2024 at 9:05
  // with ".dcm" gives "xray-20240307-0905.dcm"; digits stay Latin in either language, and the
  // extension must bring its own dot.
  const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return QStringLiteral("xray-") + QString::number(captured.year()) + two(captured.month()) + two(captured.day()) +
         u'-' + two(captured.hour()) + two(captured.minute()) + extension;
}

// A remote address decides first, whatever the local path says. Blank strings count as absent, and
// a film with neither address nor path gives false, because there is no copy here to lose.
bool filmOnlyOnThisDevice(const Radiograph& film) {
  if (film.remoteUrl && !film.remoteUrl->trimmed().isEmpty()) return false;
  return film.localPath && !film.localPath->trimmed().isEmpty();
}

QString radiologyDeleteFilmMessage(bool persian, const QString& label, bool onlyHere) {
  QString out =
      persian
          ? label + QStringLiteral(" حذف شود؟ از همهٔ دستگاه‌ها برداشته می‌شود.")
          : QStringLiteral("Delete ") + label + QStringLiteral("? It disappears from every device.");
  if (onlyHere)
    out += QStringLiteral("\n\n") +
           pick(persian, u"It was never uploaded — this device holds its only copy.",
                u"هرگز بارگذاری نشده؛ تنها نسخه‌اش روی همین دستگاه است.");
  return out;
}

QString captureSequenceTitle(const CaptureSequence& sequence, bool persian) {
  const MountTemplate& layout = sequence.mountTemplate;
  // A title equal to either of the layout's names is taken as the default, not as a name of the
  // mount's own. A sequence titled with nameFa therefore shows nameEn once the page is in English.
  if (sequence.title == layout.nameEn || sequence.title == layout.nameFa) return layout.name(persian);
  return sequence.title;
}

QString filmPatientIdPart(bool persian, const QString& id) {
  const QString trimmed = id.trimmed();
  // The test looks for letters, not for digits alone, so separators don't block the conversion:
  // "12-345" gets Persian digits in a Persian sentence, while "A12" stays unchanged.
  const bool hasLetter = std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isLetter(); });
  return pick(persian, u"ID ", u"شناسهٔ ") + isolatedText(persian && !hasLetter ? faDigits(trimmed) : trimmed);
}

}  // namespace qiv
