// The care panel of a post-op follow-up on the real encrypted store: nothing
// until the visit's wrap-up is signed, then its expectations and warning
// signs in row order; a changed text is shown again, a change that does not
// show is not; a signed record deleted since counts as none.

#include "presentation/features/follow_ups/post_op_visit_care.h"

#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/chart_store_fixture.h"
#include "support/store_work_back.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv::test {
namespace {

const QString kCarePatient = QStringLiteral("patient-1");

class PostOpCareStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    store_ = std::make_unique<OfflineVisitWrapupRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    closeStore();
    store_.reset();
    ChartStoreFixture::TearDown();
  }
  VisitRecord openVisit(const QString& appointment) {
    VisitRecord r;
    r.id = visitRecordIdFor(appointment);
    r.patientId = kCarePatient;
    r.appointmentId = appointment;
    r.occurredAt = DateTime::utc(2024, 4, 2, 9, 0);
    runTask(store_->createDraftIfAbsent(r));
    return r;
  }
  static ClinicalEntry care(const QString& id, const VisitRecord& record, const char* kind, const char* text, int ord) {
    ClinicalEntry e;
    e.id = id;
    e.patientId = record.patientId;
    e.recordId = record.id;
    e.section = EntrySection::care;
    e.kind = QString::fromUtf8(kind);
    e.text = QString::fromUtf8(text);
    e.ord = ord;
    return e;
  }
  static QStringList texts(const PostOpVisitCare& panel) {
    QStringList out;
    for (const ClinicalEntry& e : panel.lines()) out << e.kind + u':' + e.text;
    return out;
  }

  std::unique_ptr<OfflineVisitWrapupRepository> store_;
};

TEST_F(PostOpCareStore, TheSignedWrapUpsCareRowsShowAndFollowTheirChanges) {
  PostOpVisitCare panel(store_.get(), kCarePatient, QStringLiteral("appt-1"));
  QSignalSpy changed(&panel, &PostOpVisitCare::linesChanged);
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  EXPECT_TRUE(panel.lines().isEmpty());

  // A draft with care rows, and another visit signed: still nothing.
  VisitRecord visit = openVisit(QStringLiteral("appt-1"));
  runTask(store_->saveEntries({care("w1", visit, "warning_sign", "Bleeding after a day", 2),
                               care("i1", visit, "instruction", "Bite on gauze", 0),
                               care("e1", visit, "expectation", "Mild swelling", 1)}));
  VisitRecord other = openVisit(QStringLiteral("appt-2"));
  runTask(store_->saveEntries({care("o1", other, "expectation", "Sore jaw", 0)}));
  runTask(store_->signRecord(other));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  EXPECT_TRUE(panel.lines().isEmpty());
  EXPECT_EQ(changed.count(), 0);

  // Signing brings them, without the instruction, in row order.
  runTask(store_->signRecord(visit));
  ASSERT_TRUE(waitUntil([&] { return !panel.lines().isEmpty(); }));
  EXPECT_EQ(texts(panel), QStringList({"expectation:Mild swelling", "warning_sign:Bleeding after a day"}));
  const int afterSign = changed.count();

  // Another device changes a row's attributes: nothing to draw. Its text: drawn again.
  sql(QStringLiteral("UPDATE clinical_entries SET attr = 'x' WHERE id = 'e1';"));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  EXPECT_EQ(changed.count(), afterSign);
  sql(QStringLiteral("UPDATE clinical_entries SET text = 'Swelling for two days' WHERE id = 'e1';"));
  ASSERT_TRUE(waitUntil([&] { return changed.count() > afterSign; }));
  EXPECT_EQ(texts(panel).value(0), "expectation:Swelling for two days");

  // The record deleted since: no record, no lines.
  sql(QStringLiteral("UPDATE visit_records SET deleted = 1 WHERE id = '") + visit.id + QStringLiteral("';"));
  ASSERT_TRUE(waitUntil([&] { return panel.lines().isEmpty(); }));
}

TEST_F(PostOpCareStore, WithoutTheWrapUpStoreThePanelStaysEmpty) {
  PostOpVisitCare panel(nullptr, kCarePatient, QStringLiteral("appt-1"));
  EXPECT_TRUE(panel.lines().isEmpty());
  ClinicalEntry a;
  a.id = QStringLiteral("e1");
  a.kind = QStringLiteral("expectation");
  a.text = QStringLiteral("Swelling");
  ClinicalEntry b = a;
  b.attr = QStringLiteral("x");
  EXPECT_TRUE(PostOpVisitCare::sameLines({a}, {b}));
  b.text = QStringLiteral("Pain");
  EXPECT_FALSE(PostOpVisitCare::sameLines({a}, {b}));
  ClinicalEntry c = a;
  c.id = QStringLiteral("e2");
  EXPECT_FALSE(PostOpVisitCare::sameLines({a, c}, {c, a})) << "a change of order shows";
}

}  // namespace
}  // namespace qiv::test
