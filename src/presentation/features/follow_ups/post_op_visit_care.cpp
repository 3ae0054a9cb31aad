/*
 * Finds the care lines for post-op cards through two chained watches: the patient's visit records
 * lead to the signed record of one appointment, and that record's entries lead to the lines. A
 * change in the visible lines travels up as linesChanged, then as the panels' changed, and the
 * page answers by drawing again and calling fill(). FollowUpCarePanels owns one PostOpVisitCare
 * per follow-up id and makes, replaces or deletes them during fill().
 */
#include "presentation/features/follow_ups/post_op_visit_care.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/visit_texts.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/follow_ups/follow_up_card.h"

#include <QSet>

namespace qiv {

namespace {

const QString kCareTag = QStringLiteral("FollowUps");

// A failed read is only logged; the lines shown so far stay.
void logReadFailure(const std::exception_ptr& error) {
  AppLogger::info(kCareTag, QStringLiteral("visit care read failed (ignored): ") + errorLogText(error));
}

}  // namespace

PostOpVisitCare::PostOpVisitCare(VisitWrapupRepository* wrapups, QString patientId, QString appointmentId,
                                 QObject* parent)
    : QObject(parent), wrapups_(wrapups), patientId_(std::move(patientId)), appointmentId_(std::move(appointmentId)) {
  if (!wrapups_) return;
  records_ = wrapups_->watchRecordsForPatient(patientId_);
  connect(records_.get(), &ValueWatchBase::updated, this, &PostOpVisitCare::onRecords);
  connect(records_.get(), &ValueWatchBase::failed, this, &logReadFailure);
  if (records_->value()) onRecords();
}

PostOpVisitCare::~PostOpVisitCare() = default;

bool PostOpVisitCare::sameLines(const QList<ClinicalEntry>& a, const QList<ClinicalEntry>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].kind != b[i].kind || a[i].text != b[i].text) return false;
  return true;
}

// Takes the first signed, undeleted record of the appointment and follows its entries.
void PostOpVisitCare::onRecords() {
  std::optional<QString> match;
  for (const VisitRecord& r : *records_->value())
    if (r.appointmentId == appointmentId_ && r.isSigned() && !r.deleted) {
      match = r.id;
      break;
    }
  // Updates to other records end here, so the running entries watch is not restarted.
  if (watched_ && match == followed_) return;
  watched_ = true;
  followed_ = match;
  entries_.reset();
  // No signed record, or no longer one: lines shown earlier are taken away.
  if (!match) {
    show({});
    return;
  }
  entries_ = wrapups_->watchEntries(*match);
  connect(entries_.get(), &ValueWatchBase::updated, this, [this] { show(visitCare(*entries_->value())); });
  connect(entries_.get(), &ValueWatchBase::failed, this, &logReadFailure);
  if (entries_->value()) show(visitCare(*entries_->value()));
}

// Signals only when the lines read differently, which spares the page a drawing for changes nobody
// would see.
void PostOpVisitCare::show(QList<ClinicalEntry> lines) {
  if (sameLines(lines, lines_)) return;
  lines_ = std::move(lines);
  Q_EMIT linesChanged();
}

// The checks on patientId and sourceId are what allow fill() to dereference both.
bool takesCarePanel(const FollowUpCardTile& t) {
  const FollowUp& f = t.followUp;
  return f.kind == u"post_op" && !f.isTerminal() && !t.compact && f.patientId && f.sourceId;
}

FollowUpCarePanels::FollowUpCarePanels(VisitWrapupRepository* wrapups, QObject* parent)
    : QObject(parent), wrapups_(wrapups) {}

FollowUpCarePanels::~FollowUpCarePanels() = default;

void FollowUpCarePanels::fill(const QList<QList<FollowUpCardTile>*>& lists) {
  QSet<QString> listed;
  for (QList<FollowUpCardTile>* tiles : lists)
    for (FollowUpCardTile& t : *tiles) {
      if (!takesCarePanel(t)) continue;
      const FollowUp& f = t.followUp;
      listed.insert(f.id);
      // A reference into the hash, null for a new follow-up, so the assignments below store the
      // panel directly.
      PostOpVisitCare*& panel = panels_[f.id];
      // New inputs start the panel again from nothing.
      if (panel && (panel->patientId() != *f.patientId || panel->appointmentId() != *f.sourceId)) {
        delete panel;
        panel = nullptr;
      }
      if (!panel) {
        // Lines found during construction raise their signal before the connect, so fill() does
        // not set off another drawing from within one; they are read just below instead.
        panel = new PostOpVisitCare(wrapups_, *f.patientId, *f.sourceId, this);
        connect(panel, &PostOpVisitCare::linesChanged, this, &FollowUpCarePanels::changed);
      }
      t.care = panel->lines();
    }
  // Panels are deleted only after all lists were walked, as a follow-up may stand in any of them.
  for (auto it = panels_.begin(); it != panels_.end();) {
    if (listed.contains(it.key())) {
      ++it;
      continue;
    }
    delete it.value();
    it = panels_.erase(it);
  }
}

}  // namespace qiv
