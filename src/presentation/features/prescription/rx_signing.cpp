/*
 * Decides who may write a prescription and whose name it carries, and words the result of a write
 * for the user. RxRules works through callbacks that may be unset, and tests each before calling
 * it: a missing permission or scope check counts as a refusal, a missing source of names as no
 * name. The two provider name methods differ in how they choose an id and share the lookup by id.
 * The free functions below keep no state.
 */
#include "presentation/features/prescription/rx_signing.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/clinic_member.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"

#include <QSet>
#include <QWidget>

namespace qiv {

namespace {

const QString kRxSigningTag = QStringLiteral("prescription");

}  // namespace

// Either right is enough. With both callbacks unset the write is refused.
std::optional<RxWriteOutcome> RxRules::writeBlocker() const {
  if ((chartWrite && chartWrite()) || (sign && sign())) return std::nullopt;
  return RxWriteOutcome::writeRefused;
}

// A user who may sign passes without a scope lookup. The id is taken by value so that it stays
// alive in the coroutine while it is suspended.
QCoro::Task<std::optional<DoctorScopeRefused>> RxRules::scopeRefusalFor(QString patientId) const {
  if (sign && sign()) co_return std::nullopt;
  // No way to read the scope is no answer: refuse rather than let it through.
  if (!chartScopeRefusal) co_return DoctorScopeRefused();
  co_return co_await chartScopeRefusal(patientId);
}

QString RxRules::clinicDoctor() const { return clinicDoctorName ? clinicDoctorName().trimmed() : QString(); }

// Ids are compared trimmed and the first match decides, even when its name is blank. A failed
// lookup is logged and gives no name, just like an unknown id, so callers need not handle an
// exception from it.
QCoro::Task<std::optional<QString>> RxRules::providerNameOf(std::optional<QString> id) const {
  if (!id || id->trimmed().isEmpty() || !providers) co_return std::nullopt;
  const QString wanted = id->trimmed();
  try {
    for (const Provider& p : co_await providers()) {
      if (p.id.trimmed() != wanted) continue;
      const QString name = p.displayName().trimmed();
      if (name.isEmpty()) co_return std::nullopt;
      co_return name;
    }
  } catch (const std::exception& e) {
    AppLogger::failure(kRxSigningTag, QStringLiteral("provider lookup failed"), e);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RxRules::prefillProviderName() const {
  const auto id = rxPrefillProviderId(assignedDoctorIds ? assignedDoctorIds() : QStringList(),
                                      providerId ? providerId() : std::nullopt);
  co_return co_await providerNameOf(id);
}

// Unlike the prefill, this uses the signer's own provider id alone and never falls back to an
// assigned doctor.
QCoro::Task<std::optional<QString>> RxRules::signerProviderName() const {
  co_return co_await providerNameOf(providerId ? providerId() : std::nullopt);
}

QCoro::Task<RxPatientSafety> RxRules::loadSafety(QString patientId, bool fa) const {
  if (!safety) {
    // Without a source, the result says the records were not read, so that the lack of warnings is
    // not taken for a finished check.
    RxPatientSafety none;
    none.recordsRead = false;
    co_return none;
  }
  co_return co_await safety(patientId, fa);
}

std::optional<QString> rxPrefillProviderId(const QStringList& assignedDoctorIds,
                                           const std::optional<QString>& providerId) {
  // The user's own provider id wins. Otherwise the assigned doctors count only when they come down
  // to one: "d1", " d1 " and "" give "d1", while "d1" and "d2" give none rather than a guess.
  if (providerId && !providerId->trimmed().isEmpty()) return providerId->trimmed();
  QStringList distinct;
  for (const QString& id : assignedDoctorIds) {
    const QString t = id.trimmed();
    if (!t.isEmpty() && !distinct.contains(t)) distinct.append(t);
  }
  if (distinct.size() == 1) return distinct.first();
  return std::nullopt;
}

QString rxPrescriberFor(const QString& clinicDoctorName, const QString& draftDoctorName,
                        const std::optional<QString>& signerProviderName) {
  // The first name that is not blank wins: signer, then draft, then clinic. With no signer, a
  // draft of spaces and the clinic's "Dr A", the result is "Dr A".
  for (const QString& name : {signerProviderName.value_or(QString()), draftDoctorName, clinicDoctorName})
    if (!name.trimmed().isEmpty()) return name.trimmed();
  return {};
}

QList<Medication> rxMedicationsOf(const QString& medicationsJson) {
  QList<Medication> out;
  // Trimming is only for the test; a medication that is kept goes out with its name as stored.
  for (const Medication& m : decodeMedications(medicationsJson))
    if (!m.name.trimmed().isEmpty()) out.append(m);
  return out;
}

QString rxWriteOutcomeText(RxWriteOutcome outcome, bool fa) {
  switch (outcome) {
    // The empty text means nothing is to be said, and reportRxWrite then shows no notice.
    case RxWriteOutcome::busy: return {};
    case RxWriteOutcome::draftGone:
      return pick(fa, u"This draft was deleted on another device.",
                  u"این پیش‌نویس در دستگاه دیگری حذف شده است.");
    case RxWriteOutcome::draftChanged:
      return pick(
          fa, u"This draft changed on another device. Review it again before signing.",
          u"این پیش‌نویس در دستگاه دیگری تغییر کرده است. پیش از امضا دوباره آن را بررسی کنید.");
    case RxWriteOutcome::alreadySigned:
      return pick(fa, u"This prescription was already signed on another device.",
                  u"این نسخه پیش‌تر در دستگاه دیگری امضا شده است.");
    case RxWriteOutcome::scopeRefused:
      return pick(fa, u"View only: this patient isn't one of your providers' patients.",
                  u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.");
    case RxWriteOutcome::writeRefused:
      return pick(fa, u"You don't have permission to write prescriptions.", u"اجازهٔ نوشتن نسخه را ندارید.");
  }
  return {};
}

void reportRxWrite(QWidget* context, const RxWriteResult& result, const std::optional<QString>& success) {
  if (!context) return;
  // The order matters: an error hides a refusal, and either one returns before the success text
  // can be shown.
  if (result.error) {
    showAppError(context, result.error);
    return;
  }
  if (result.refused) {
    const QString text = rxWriteOutcomeText(*result.refused, AppDate::isFa(context));
    if (!text.isEmpty()) showAppNotice(context, text);
    return;
  }
  if (success && !success->isEmpty()) showAppNotice(context, *success);
}

}  // namespace qiv
