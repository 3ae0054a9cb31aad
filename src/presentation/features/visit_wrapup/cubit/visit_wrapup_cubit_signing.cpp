// Signing the wrap-up and amending a signed record. The visit-sign right is
// asked again here, not only by the page that offers the button, and nothing
// the dentist edits while the signer works is written into the record.

#include "core/utils/app_logger.h"
#include "data/wrapup/visit_wrapup_signer.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit_parts.h"

#include <QPointer>

namespace qiv {
namespace {

// The notice of a signing that met another device's signature of the record.
QString signedElsewhere() { return QStringLiteral("signed_elsewhere"); }

}  // namespace

QCoro::Task<bool> VisitWrapupCubit::sign(QString signerName, QHash<QString, QString> authorNames) {
  if (!state_.record || !state_.facts || !writable() || !deps_.maySign || !deps_.maySign() ||
      !state_.openRed().isEmpty() || !state_.outcome())
    co_return false;
  QPointer<VisitWrapupCubit> self(this);
  if (!co_await flush() || !self || closed_) co_return false;
  // Another signing may have begun while the line was saved.
  if (state_.signing || !writable()) {
    if (state_.record && state_.record->isSigned()) update([](VisitWrapupState& s) { s.notice = signedElsewhere(); });
    co_return false;
  }
  update([](VisitWrapupState& s) { s.signing = true; });
  std::exception_ptr failure;
  bool signerRan = false;
  try {
    const bool read = co_await refreshFacts();
    if (!self || closed_) co_return false;
    const VisitWrapupState& s = state_;
    if (read && s.facts && s.openRed().isEmpty() && s.outcome()) {
      const DateTime now = deps_.now ? deps_.now() : DateTime::now();
      SignRequest request;
      request.record = *s.record;
      request.facts = *s.facts;
      request.rows = s.rows;
      for (const SyncItem& item : s.syncItems(now, procedures_))
        if (syncTicked(item, s.record->answers)) request.ticked.append(item);
      request.events = s.events();
      request.markVisitDone = s.markVisitDone(now);
      request.outcome = *s.outcome();
      request.digest = s.digest();
      request.doctorName = signerName;
      request.signerId = deps_.userId;
      request.fa = s.fa();
      request.catalog = procedures_;
      request.notes = s.notes;
      request.authorNames = authorNames;
      std::optional<QString> markedDoneFrom;
      if (request.markVisitDone && request.record.appointmentId) markedDoneFrom = request.facts.visitState;
      signerRan = true;
      const SignOutcome outcome = co_await deps_.signer->sign(std::move(request));
      if (!self) co_return true;
      update([&](VisitWrapupState& st) {
        st.signing = false;
        st.skipped = outcome.skipped;
        st.markedDoneFrom = markedDoneFrom;
      });
      co_return true;
    }
    update([](VisitWrapupState& st) {
      st.signing = false;
      if (st.record && st.record->isSigned()) st.notice = signedElsewhere();
    });
    co_return false;
  } catch (...) {
    failure = std::current_exception();
  }
  AppLogger::failure(kWrapupTag, QStringLiteral("sign failed"), failure);
  // Another device's signature reached this desk while the signing ran: its
  // lock refused to sign over it, and nothing of this signing stands. Or
  // another device's change of the record or its lines reached it after the
  // page read them: nothing is signed, and the page, following the store,
  // shows the change for the signer to read before she signs again.
  bool signedThere = false;
  bool changedThere = false;
  try {
    std::rethrow_exception(failure);
  } catch (const VisitRecordSignedException&) {
    signedThere = true;
  } catch (const VisitRecordChangedSinceShown&) {
    changedThere = true;
  } catch (...) {
  }
  if (self) {
    // Before the signer ran, a failure over a record now signed is that signature's.
    if (!signerRan && state_.record && state_.record->isSigned()) signedThere = true;
    update([signedThere, changedThere](VisitWrapupState& s) {
      s.signing = false;
      s.notice = signedThere    ? signedElsewhere()
                 : changedThere ? QStringLiteral("changed_since_shown")
                                : QStringLiteral("sign_failed");
    });
  }
  co_return false;
}

QCoro::Task<bool> VisitWrapupCubit::saveAddendum(ClinicalEntry row, std::optional<VisitOutcome> outcome) {
  if (!state_.record || !state_.facts || closed_ || !state_.mayWrite) co_return false;
  // An addendum changes what a signed record says: the signer's right, asked now.
  if (!deps_.maySign || !deps_.maySign()) co_return false;
  if (!state_.record->isSigned() || !row.addendumOf || row.text.trimmed().isEmpty()) co_return false;
  QPointer<VisitWrapupCubit> self(this);
  const VisitRecord record = *state_.record;
  const bool fa = state_.fa();
  QList<ClinicalEntry> rows = state_.rows;
  rows.append(row);
  const QList<VisitNote> notes = state_.notes;
  std::exception_ptr failure;
  try {
    co_await deps_.wrapups->saveEntries({row});
    const QString line =
        (fa ? QStringLiteral("متمم") : QStringLiteral("Addendum")) + QStringLiteral(": ") + row.text.trimmed();
    co_await deps_.signer->amend(line, fa, outcome, record, rows, notes);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  AppLogger::failure(kWrapupTag, QStringLiteral("addendum failed"), failure);
  if (self) update([](VisitWrapupState& s) { s.notice = QStringLiteral("sign_failed"); });
  co_return false;
}

VisitOutcome VisitWrapupCubit::outcomeAfter(const ClinicalEntry& row) const {
  QList<ClinicalEntry> rows = state_.rows;
  rows.append(row);
  const QString quick = state_.record ? state_.record->quickOutcome : QString();
  return defaultOutcome(keptRows(rows), quick).value_or(VisitOutcome::done);
}

}  // namespace qiv
