/*
 * Turns the reason a film has no picture into an icon and one sentence in Persian or English, by a
 * plain lookup that keeps no state and depends on its three arguments alone.
 */
#include "presentation/features/radiology/film_gap_notice.h"

namespace qiv {

FilmGapNotice filmGapNotice(bool fa, std::optional<FilmGap> gap, bool isDicom) {
  // Each case below gives both languages side by side, and only the one `fa` picks becomes a
  // QString.
  const auto pick = [fa](const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); };
  if (!gap)
    return {AppIconKind::brokenImage,
            pick(u"This image can't be loaded on this device.", u"این تصویر روی این دستگاه قابل بارگذاری نیست.")};
  switch (*gap) {
    case FilmGap::waitingForUpload:
      return {
          AppIconKind::cloudUpload,
          pick(
              u"Not uploaded yet. It appears here once the device that took it is back online.",
              u"هنوز بارگذاری نشده است. وقتی دستگاهی که آن را گرفته دوباره آنلاین شود، اینجا نمایش داده می‌شود.")};
    case FilmGap::downloadFailed:
      return {AppIconKind::cloudOff, pick(u"Couldn't download this image. Check the connection and try again.",
                                          u"این تصویر دانلود نشد. اتصال را بررسی کنید و دوباره امتحان کنید.")};
    case FilmGap::unreadable:
      // `isDicom` matters for this gap alone: an unreadable DICOM file is called an unsupported
      // format, while another unreadable file may be damaged or unsupported.
      if (isDicom)
        return {
            AppIconKind::medicalInformation,
            pick(
                u"This DICOM file can't be previewed (unsupported format).",
                u"پیش‌نمایش این فایل دایکام ممکن نیست (قالب پشتیبانی‌نشده).")};
      return {
          AppIconKind::brokenImage,
          pick(
              u"This image's file can't be read: it is damaged, or in a format Qiv can't open. Other devices "
              u"won't show it either.",
              u"فایل این تصویر خوانده نمی‌شود: آسیب دیده یا قالبی دارد که قیو باز نمی‌کند. دستگاه‌های دیگر هم آن را "
              u"نشان نمی‌دهند.")};
    // Leaves the switch for the return below it, which so also answers a value outside the listed
    // cases.
    case FilmGap::missing: break;
  }
  return {AppIconKind::brokenImage,
          pick(u"This image's file is no longer on the device that took it, and it never reached the cloud.",
               u"فایل این تصویر دیگر روی دستگاهی که آن را گرفته نیست و هرگز به فضای ابری نرسیده است.")};
}

}  // namespace qiv
