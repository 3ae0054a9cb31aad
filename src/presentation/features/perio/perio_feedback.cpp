/*
 * Turns perio write errors and exam figures into user-facing text in Persian or English. A caught
 * exception travels as an exception_ptr: showPerioWriteError chooses the kind of notice,
 * perioWriteMessage rethrows it to find its type, and perioRefusalMessage words the perio
 * refusals. The summary line is separate and works on an already computed PerioSummary. The
 * functions keep no state, so the language follows the AppLocalizations passed in or found from
 * the widget.
 */
#include "presentation/features/perio/perio_feedback.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"

namespace qiv {

QString perioRefusalMessage(const AppLocalizations& texts, PerioWriteRefusal refusal) {
  const bool fa = texts.isPersian();
  switch (refusal) {
    case PerioWriteRefusal::examGone:
      return pick(fa, u"This exam was deleted on another device, so the tooth was not saved.",
                  u"این معاینه روی دستگاه دیگری حذف شده است؛ دندان ذخیره نشد.");
    case PerioWriteRefusal::toothMissing:
      return pick(fa,
                  u"This tooth is charted as missing, so there is nothing to probe. Change it on the tooth chart "
                  u"first.",
                  u"این دندان در چارت دندان غایب ثبت شده و چیزی برای پروب کردن ندارد. اول آن را در چارت دندان "
                  u"اصلاح کنید.");
    case PerioWriteRefusal::changedElsewhere:
      return pick(fa,
                  u"This tooth was changed on another device while you were editing it. Open it again to see the "
                  u"new values.",
                  u"این دندان هنگام ویرایش شما روی دستگاه دیگری تغییر کرد. دوباره بازش کنید تا مقادیر تازه را "
                  u"ببینید.");
    case PerioWriteRefusal::notAuthor:
      return pick(
          fa, u"An assistant can delete only the exams they charted.",
          u"دستیار فقط معاینه‌هایی را می‌تواند حذف کند که خودش ثبت کرده است.");
  }
  // A value without a case above ends here and gives an empty string.
  return {};
}

QString perioWriteMessage(const AppLocalizations& texts, const std::exception_ptr& error) {
  const bool fa = texts.isPersian();
  try {
    // Rethrowing is how the type inside an exception_ptr is found. The pointer must not be null;
    // showPerioWriteError returns early on null for that reason.
    std::rethrow_exception(error);
  } catch (const PerioWriteRefused& e) {
    return perioRefusalMessage(texts, e.refusal());
  } catch (const DoctorScopeRefused&) {
    return pick(fa, u"View only: this patient isn't one of your providers' patients.",
                u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.");
  } catch (const ChartWriteRefused& e) {
    // Just the missing permission has its own sentence here. Other reasons leave the handler and
    // get the shared text below.
    if (e.reason() == ChartWriteRefusal::noPermission)
      return pick(
          fa, u"You can view this chart, but not change it.",
          u"این چارت را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید.");
  } catch (...) {
  }
  return appErrorMessage(texts, error);
}

void showPerioWriteError(QWidget* context, const std::exception_ptr& error) {
  if (!error) return;
  bool refusal = false;
  try {
    std::rethrow_exception(error);
  } catch (const PerioWriteRefused&) {
    refusal = true;
  } catch (const ChartWriteRefused&) {
    refusal = true;
  } catch (...) {
  }
  if (refusal) showAppNotice(context, perioWriteMessage(AppLocalizations::of(context), error));
  else showAppError(context, error);
}

QString perioSummaryLine(const AppLocalizations& texts, const PerioSummary& summary, bool detailed) {
  // With no probed site there is no percentage or mean to show, so the empty string comes before
  // any figure is formatted.
  if (summary.sitesProbed <= 0) return {};
  const bool fa = texts.isPersian();
  const MoneyContext local(fa);
  // The percentage is a whole line part of its own: 25 gives "25%" in English, and Persian digits
  // followed by the Arabic percent sign U+066A in Persian.
  const QString share = local.localDigits(QString::number(summary.bleedingPercent())) +
                        (fa ? QString(QChar(0x066A)) : QStringLiteral("%"));
  QList<std::optional<QString>> parts;
  parts.append(pick(fa, u"BOP ", u"خونریزی ") + share);
  parts.append(texts.perioSummarySitesAtLeast(summary.sitesAtLeast4, texts.number(4)));
  parts.append(texts.perioSummarySitesAtLeast(summary.sitesAtLeast6, texts.number(6)));
  if (detailed) {
    // The sum and the number of probed sites go in separately, so the division is left to
    // perioFormatMm; the early return guarantees a count above zero.
    const QString mean = perioFormatMm(fa, summary.depthSum, summary.sitesProbed);
    parts.append(fa ? QStringLiteral("میانگین عمق %1 میلی\u200cمتر").arg(mean)
                    : QStringLiteral("mean depth %1 mm").arg(mean));
    const QString cal = texts.number(summary.maxCal);
    parts.append(fa ? QStringLiteral("بیشترین CAL %1 میلی\u200cمتر").arg(cal)
                    : QStringLiteral("max CAL %1 mm").arg(cal));
  }
  return local.joinParts(parts);
}

}  // namespace qiv
