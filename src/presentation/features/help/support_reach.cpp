/*
 * Puts together the prefilled WhatsApp message and opens it, with the clipboard as the way out
 * when that fails. openSupportWhatsapp joins the wording from supportWordsOf with the facts from
 * supportAboutOf and passes the link to the reach's open callback.
 */
#include "presentation/features/help/support_reach.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "uikit/feedback/app_notice.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QWidget>

namespace qiv {

SupportMessageWords supportWordsOf(const AppLocalizations& l) {
  const bool fa = l.isPersian();
  SupportMessageWords w;
  w.greeting = pick(fa, u"Hello Qiv support, I need help.", u"سلام پشتیبانی قیو، کمک لازم دارم.");
  // The three lambdas hold l by reference, so the returned words must not be used after l is gone.
  w.clinicLine = [&l](const QString& name) { return l.supportMessageClinic(name); };
  w.clinicCodeLine = [&l](const QString& code) { return l.supportMessageClinicCode(code); };
  w.appLine = [&l](const QString& v, const QString& p, const QString& r) { return l.supportMessageApp(v, p, r); };
  w.question = pick(fa, u"My question:", u"سؤال من:");
  return w;
}

SupportAbout supportAboutOf(const SupportReach& reach, bool persian, const QString& version) {
  SupportAbout about;
  // A callback that isn't set gives an empty text. The version is a parameter because
  // reach.appVersion is a coroutine, which this plain function cannot wait for.
  about.clinicName = reach.clinicName ? reach.clinicName() : QString();
  about.clinicCode = reach.clinicCode ? reach.clinicCode() : QString();
  about.appVersion = version;
  about.region = pick(persian, u"Voze", u"ایران");
  return about;
}

void openSupportWhatsapp(QWidget* context, const SupportReach& reach, const QString& digits, const QString& version) {
  const AppLocalizations& l = AppLocalizations::of(context);
  const QString message = supportMessage(supportWordsOf(l), supportAboutOf(reach, l.isPersian(), version));
  // A missing callback counts as a failure, just like one that returns false.
  if (reach.open && reach.open(whatsappUri(digits, message))) return;
  // digits must come without a plus sign: "123" is copied as "+123".
  QApplication::clipboard()->setText(QStringLiteral("+") + digits);
  showAppNotice(
      context,
      pick(l.isPersian(), u"WhatsApp didn't open. The number is copied — message it from your phone.",
           u"واتساپ باز نشد. شماره کپی شد؛ از گوشی‌تان پیام بدهید."));
}

}  // namespace qiv
