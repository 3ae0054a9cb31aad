/*
 * Seeds one patient, three dentist members and various visits and visit records, then checks which
 * appointment ids `wrapupBacklogForMe()` returns to the viewer. The fixture's viewer may sign and
 * acts as dr-me, and single tests take away the right or the provider id. Each test seeds its
 * rows, then calls `backlog()`, which runs the query against the fixed time `now_` and compares
 * ids in the order received. Rows seeded in a second `seed()` call add to those of the first.
 */
#include "operations_fixture.h"

namespace qiv::test {
namespace {

class WrapupBacklogTest : public OperationsFixture {
 protected:
  // Fixed, because every seeded date is chosen relative to it: 29 days before 18 December is 19
  // November.
  const DateTime now_ = at(2026, 12, 18, 10, 0);

  void SetUp() override {
    OperationsFixture::SetUp();
    viewer_.canSignVisits = true;
    viewer_.providerId = QStringLiteral("dr-me");
    seed([](OperationsSeed& s) {
      s.patient({"p1", "Sara", "Ahmadi"});
      s.member("m-me", "u-me", "dentist", QStringLiteral("dr-me"));
      s.member("m-other", "u-other", "dentist", QStringLiteral("dr-other"));
      s.member("m-paused", "u-paused", "dentist", QStringLiteral("dr-paused"), "paused");
    });
  }

  // Sets both the display word and the status code to completed, so a test for an unfinished visit
  // has to change both. Passing `std::nullopt` as provider gives a visit that belongs to nobody.
  static SeedVisit finished(const QString& id, const DateTime& start, std::optional<QString> provider,
                            std::optional<QString> type = QStringLiteral("exam")) {
    SeedVisit v{id, QStringLiteral("p1"), start};
    v.status = "Completed";
    v.visitStatus = "completed";
    v.providerId = std::move(provider);
    v.typeCode = std::move(type);
    return v;
  }

  // Keeps the order the service returns, so the comparisons below check sorting as well as
  // selection.
  QStringList backlog() {
    QStringList ids;
    for (const WrapupDue& w : runTask(service_->wrapupBacklogForMe(now_))) ids.append(w.appointmentId);
    return ids;
  }
};

TEST_F(WrapupBacklogTest, NothingWithoutTheRightToSignOrBeforeTheFirstWrapUp) {
  seed([](OperationsSeed& s) {
    s.visit(finished("v1", at(2026, 12, 17, 9), QStringLiteral("dr-me")));
    s.visitRecord("blank", "p1", QStringLiteral("v0"), at(2026, 12, 1, 9), "draft", " \n\t");
  });
  // All records blank and unsigned: no first wrap-up.
  EXPECT_EQ(backlog(), QStringList{});
  // This record has no text, but its signature alone makes it a first wrap-up. That opens the
  // window on 1 December, and v1 of 17 December now falls inside it.
  seed([](OperationsSeed& s) { s.visitRecord("first", "p1", QStringLiteral("v0"), at(2026, 12, 1, 9), "signed"); });
  EXPECT_EQ(backlog(), QStringList{"v1"});
  viewer_.canSignVisits = false;
  EXPECT_EQ(backlog(), QStringList{});
}

TEST_F(WrapupBacklogTest, TheWindowStartsAtTheFirstWrapUpAndAtMostTwentyNineDaysBack) {
  seed([](OperationsSeed& s) {
    s.visitRecord("first", "p1", QStringLiteral("v0"), at(2026, 11, 1, 9), "draft", "Seen.");
    s.visit(finished("day-30", at(2026, 11, 18, 12), QStringLiteral("dr-me")));
    // Midnight of the 29th day back is still inside the window. The noon visit one day earlier is
    // outside, although the first wrap-up of 1 November would admit both.
    s.visit(finished("day-29", at(2026, 11, 19, 0, 0), QStringLiteral("dr-me")));
  });
  EXPECT_EQ(backlog(), QStringList{"day-29"});
}

TEST_F(WrapupBacklogTest, AClinicThatStartedWrappingUpLatelyInheritsNoHistory) {
  seed([](OperationsSeed& s) {
    // The first wrap-up is on 15 December, so it sets the start here: the visit of the 14th is
    // left out and that of the 16th is kept.
    s.visitRecord("first", "p1", std::nullopt, at(2026, 12, 15, 9), "signed");
    s.visit(finished("four-days", at(2026, 12, 14, 9), QStringLiteral("dr-me")));
    s.visit(finished("two-days", at(2026, 12, 16, 9), QStringLiteral("dr-me")));
  });
  EXPECT_EQ(backlog(), QStringList{"two-days"});
}

TEST_F(WrapupBacklogTest, WhoseVisitsAndWhichKinds) {
  // Gives the clinic's own code `checkup` the kind recall, so custom-recall below can be listed by
  // its kind although its code is not a built-in word.
  sql("INSERT INTO appointment_types (id, code, kind, clinic_id, created_at, updated_at) VALUES "
      "('t1', 'checkup', 'recall', 'clinic-1', 0, 0)");
  seed([](OperationsSeed& s) {
    s.visitRecord("first", "p1", QStringLiteral("v0"), at(2026, 12, 1, 9), "signed");
    s.visit(finished("mine", at(2026, 12, 17, 8), QStringLiteral("dr-me")));
    s.visit(finished("other-signer", at(2026, 12, 17, 9), QStringLiteral("dr-other")));
    s.visit(finished("paused-signer", at(2026, 12, 17, 10), QStringLiteral("dr-paused")));
    s.visit(finished("no-provider", at(2026, 12, 17, 11), std::nullopt));
    s.visit(finished("other-kind", at(2026, 12, 17, 12), QStringLiteral("dr-me"), QStringLiteral("other")));
    // Same type as other-kind, which is left out. The draft record on the next line is what brings
    // this one into the list.
    s.visit(finished("other-started", at(2026, 12, 17, 13), QStringLiteral("dr-me"), QStringLiteral("other")));
    s.visitRecord("r-started", "p1", QStringLiteral("other-started"), at(2026, 12, 17, 13), "draft");
    SeedVisit planned = finished("other-planned", at(2026, 12, 17, 14), QStringLiteral("dr-me"), QStringLiteral("x"));
    planned.planId = QStringLiteral("plan-1");
    s.visit(planned);
    s.visit(finished("custom-recall", at(2026, 12, 17, 15), QStringLiteral("dr-me"), QStringLiteral("checkup")));
    s.visit(finished("empty-type", at(2026, 12, 17, 16), QStringLiteral("dr-me"), QString()));
    s.visit(finished("signed", at(2026, 12, 17, 17), QStringLiteral("dr-me")));
    s.visitRecord("r-signed", "p1", QStringLiteral("signed"), at(2026, 12, 17, 17), "signed");
    // A second, unsigned record on a visit that already has a signed one must not bring the visit
    // back.
    s.visitRecord("r-signed-2", "p1", QStringLiteral("signed"), at(2026, 12, 17, 17), "draft");
    SeedVisit checkedOut = finished("checked-out", at(2026, 12, 17, 18), QStringLiteral("dr-me"));
    // The display word alone marks this visit as finished, while its code still says scheduled.
    checkedOut.status = "Checked Out";
    checkedOut.visitStatus = "scheduled";
    s.visit(checkedOut);
    SeedVisit open = finished("not-finished", at(2026, 12, 17, 19), QStringLiteral("dr-me"));
    open.status = "Scheduled";
    open.visitStatus = "arrived";
    s.visit(open);
  });
  EXPECT_EQ(backlog(), (QStringList{"mine", "paused-signer", "no-provider", "other-started", "other-planned",
                                    "custom-recall", "empty-type", "checked-out"}));
  // Without a provider of one's own, only the visits nobody else may sign are left.
  viewer_.providerId.reset();
  EXPECT_EQ(backlog(), (QStringList{"paused-signer", "no-provider"}));
}

}  // namespace
}  // namespace qiv::test
