#pragma once

#include "domain/entities/clinical_entry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class VisitWrapupRepository;
struct VisitRecord;
struct FollowUpCardTile;
template <typename T>
class ValueWatch;

// What the dentist told a patient to expect after a post-operative visit and
// which warning signs matter: the care rows of the signed wrap-up of the
// visit a post-op follow-up follows, kept live. Signing the wrap-up later or
// changing its rows updates the lines without a reload.
class PostOpVisitCare : public QObject {
  Q_OBJECT
 public:
  // No repository: no lines, ever.
  PostOpVisitCare(VisitWrapupRepository* wrapups, QString patientId, QString appointmentId, QObject* parent = nullptr);
  ~PostOpVisitCare() override;

  const QList<ClinicalEntry>& lines() const { return lines_; }
  const QString& patientId() const { return patientId_; }
  const QString& appointmentId() const { return appointmentId_; }

  // Two lists read alike: the same rows in the same order with the same kind
  // and text (a row's status or attributes do not show).
  static bool sameLines(const QList<ClinicalEntry>& a, const QList<ClinicalEntry>& b);

 Q_SIGNALS:
  void linesChanged();

 private:
  void onRecords();
  void show(QList<ClinicalEntry> lines);

  VisitWrapupRepository* wrapups_;
  QString patientId_;
  QString appointmentId_;
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> records_;
  std::unique_ptr<ValueWatch<QList<ClinicalEntry>>> entries_;
  std::optional<QString> followed_;
  bool watched_ = false;
  QList<ClinicalEntry> lines_;
};

// The care panels of the listed cards: one live panel per open post-op
// follow-up shown in full, made when it is first listed and let go when it
// leaves the list. `changed` asks the page to draw again.
class FollowUpCarePanels : public QObject {
  Q_OBJECT
 public:
  explicit FollowUpCarePanels(VisitWrapupRepository* wrapups, QObject* parent = nullptr);
  ~FollowUpCarePanels() override;

  // Gives each tile that takes a panel its lines; panels of follow-ups no
  // longer listed go.
  void fill(const QList<QList<FollowUpCardTile>*>& lists);

 Q_SIGNALS:
  void changed();

 private:
  VisitWrapupRepository* wrapups_;
  QHash<QString, PostOpVisitCare*> panels_;
};

// Whether a card shows the care panel: a post-op follow-up not finished, in
// full, with its patient and visit known.
bool takesCarePanel(const FollowUpCardTile& tile);

}  // namespace qiv
