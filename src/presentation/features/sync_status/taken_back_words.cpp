/*
 * Chooses the sentence that says what still holds after a change was refused because the record
 * had changed elsewhere, in Persian or English. A signed consent and a completed plan line have
 * one; everything else gets an empty string.
 */
#include "presentation/features/sync_status/taken_back_words.h"

#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"

namespace qiv {

QString syncTakenBackStanding(bool fa, const take_backs::TakenBack& change) {
  // Signed, completed or removed on the other desk: the cause's words say
  // what stands, and there is nothing left to redo here.
  if (change.cause != u"changed_elsewhere") return {};
  if (change.table == u"consents" && change.act == u"signed")
    return pick(fa, u"The patient must sign again, over the consent's text as it now stands.",
                u"بیمار باید دوباره روی متن کنونی رضایت‌نامه امضا کند.");
  if (change.table == u"treatment_plan_items" && change.act == u"completed") {
    const ClinicConfig& clinic = ClinicConfig::instance();
    const QString name =
        isolatedText(clinic.procedureCatalog.displayName(change.procedureCode, fa, change.procedureDescription));
    // The tooth is optional, and the sentence drops it when there is none. With the name Crown and
    // the tooth text 14, the English reads "Crown on tooth 14 stays planned and is not billed."
    const QString tooth = change.tooth ? clinic.tooth(int(*change.tooth), fa) : QString();
    if (fa)
      return (tooth.isEmpty() ? QStringLiteral("«%1»").arg(name)
                              : QStringLiteral("«%1» روی دندان %2").arg(name, tooth)) +
             QStringLiteral(
                 " همچنان برنامه‌ریزی‌شده است و به صورت‌حساب افزوده نشد.");
    return (tooth.isEmpty() ? name : QStringLiteral("%1 on tooth %2").arg(name, tooth)) +
           QStringLiteral(" stays planned and is not billed.");
  }
  return {};
}

}  // namespace qiv
