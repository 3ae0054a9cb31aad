// The prescriptions state holder over the real prescription store: every
// write checked against the stored row and the member's rights, once at a
// time per prescription.

#include "presentation/features/prescription/prescription_bloc.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"

#include <gtest/gtest.h>
#include <QTest>

namespace qiv::test {
namespace {

// Filled by position in the tests, as in {true, false, true}: may write, may not sign, patient
// outside the scope. The defaults describe a member whom no rule stops.
struct BlocMember {
  bool chartWrite = true;
  bool sign = true;
  bool outsideScope = false;
};

// The rules capture the member by value, so they stay valid after the caller's BlocMember, often a
// temporary, is gone.
RxRules blocRules(const BlocMember& m) {
  RxRules r;
  r.chartWrite = [m] { return m.chartWrite; };
  r.sign = [m] { return m.sign; };
  r.chartScopeRefusal = [m](QString) -> QCoro::Task<std::optional<DoctorScopeRefused>> {
    if (m.outsideScope) co_return DoctorScopeRefused();
    co_return std::nullopt;
  };
  return r;
}

// Two calls with the same id and lines give equal drafts, so a test can rebuild what a signer saw
// without reading the store. Passing other lines makes a draft that no longer matches the stored
// one.
Prescription blocDraft(const char* id, const char* meds = R"([{"name":"Ibuprofen"}])") {
  Prescription p;
  p.id = QString::fromUtf8(id);
  p.patientId = QStringLiteral("p1");
  p.date = DateTime::utc(2025, 1, 2);
  p.medicationsJson = QString::fromUtf8(meds);
  p.status = QStringLiteral("draft");
  return p;
}

class PrescriptionBlocTest : public RxStoreFixture {
 protected:
  // The clock is fixed at 10:00 on 3 January 2025, the time the signing test expects in signedAt.
  std::unique_ptr<PrescriptionBloc> bloc(const BlocMember& m = {}) {
    return std::make_unique<PrescriptionBloc>(*device_->prescriptions, blocRules(m),
                                              [] { return DateTime::utc(2025, 1, 3, 10); });
  }
  std::optional<Prescription> stored(const char* id) {
    return runTask(device_->prescriptions->getPrescriptionById(QString::fromUtf8(id)));
  }
  // Writes straight to the store, past the bloc and its rules. The tests use it both to set up
  // rows and to play the other device.
  void store(Prescription p) { runTask(device_->prescriptions->savePrescription(p)); }
};

// An empty result means the write went through: an error fails the test here, so it can't pass for
// a success.
std::optional<RxWriteOutcome> refusal(const RxWriteResult& r) {
  EXPECT_FALSE(r.error);
  return r.refused;
}

// The cases share one store and run in order. The second edits "kept", and the last tries to move
// that same row to another patient.
TEST_F(PrescriptionBlocTest, StoringFollowsTheStoredRowAndTheRights) {
  store(blocDraft("kept"));
  Prescription signedOne = blocDraft("signed");
  signedOne.status = QStringLiteral("signed");
  store(signedOne);
  struct Case {
    const char* name;
    Prescription p;
    // True for an edit of a row that should already be stored, false for a new one. With true, a
    // missing row gives draftGone instead of being created again.
    bool mustExist;
    BlocMember member;
    std::optional<RxWriteOutcome> outcome;
  };
  Prescription signedNew = blocDraft("new-signed");
  signedNew.status = QStringLiteral("signed");
  Prescription moved = blocDraft("kept");
  moved.patientId = QStringLiteral("p2");
  const Case cases[] = {
      {"a new draft is stored", blocDraft("new"), false, {}, std::nullopt},
      {"an edited draft is stored", blocDraft("kept", R"([{"name":"Naproxen"}])"), true, {}, std::nullopt},
      {"an edit of a draft deleted elsewhere", blocDraft("gone"), true, {}, RxWriteOutcome::draftGone},
      {"over a signed script", blocDraft("signed"), true, {}, RxWriteOutcome::alreadySigned},
      {"a member with neither right", blocDraft("n1"), false, {false, false, false}, RxWriteOutcome::writeRefused},
      {"a signed script by a member who does not sign",
       signedNew,
       false,
       {true, false, false},
       RxWriteOutcome::writeRefused},
      {"a patient outside the scope", blocDraft("n2"), false, {true, false, true}, RxWriteOutcome::scopeRefused},
      {"a signer is never held by the scope", blocDraft("n3"), false, {false, true, true}, std::nullopt},
      {"a draft never moves to another patient", moved, true, {}, RxWriteOutcome::draftChanged},
  };
  for (const Case& c : cases) {
    auto b = bloc(c.member);
    EXPECT_EQ(refusal(runTask(b->create(c.p, c.mustExist))), c.outcome) << c.name;
    // Read back only after a success: a refused case such as "gone" may have no row, and the
    // optional would be empty.
    if (!c.outcome) EXPECT_EQ(stored(c.p.id.toUtf8().constData())->medicationsJson, c.p.medicationsJson) << c.name;
  }
  EXPECT_EQ(stored("kept")->patientId, QStringLiteral("p1"));
  // A refusal must come before anything is written, so neither id may exist afterwards.
  EXPECT_FALSE(stored("n1"));
  EXPECT_FALSE(stored("n2"));
}

TEST_F(PrescriptionBlocTest, SigningTakesTheReviewedDraftOnly) {
  Prescription noNotes = blocDraft("no-notes");
  store(noNotes);
  store(blocDraft("changed"));
  Prescription already = blocDraft("already");
  already.status = QStringLiteral("signed");
  store(already);
  auto b = bloc();

  // Absent notes and empty notes are the same draft.
  Prescription reviewed = noNotes;
  reviewed.notes = QString();
  // With no stamped lines given, signing keeps the stored ones, which is checked below.
  EXPECT_EQ(refusal(runTask(b->sign(reviewed, QStringLiteral("Dr Sign"), std::nullopt))), std::nullopt);
  const auto signedRx = stored("no-notes");
  EXPECT_EQ(signedRx->status, QStringLiteral("signed"));
  EXPECT_EQ(signedRx->doctorName, QStringLiteral("Dr Sign"));
  EXPECT_EQ(signedRx->signedAt->toUtc(), DateTime::utc(2025, 1, 3, 10));
  EXPECT_EQ(signedRx->medicationsJson, noNotes.medicationsJson);

  // The lines changed on another device since the signer looked.
  EXPECT_EQ(refusal(runTask(b->sign(blocDraft("changed", R"([{"name":"Other"}])"), QStringLiteral("Dr"), {}))),
            RxWriteOutcome::draftChanged);
  // The refused signing left the row a draft with its first lines, so the plain draft signed
  // further down still matches it.
  EXPECT_EQ(stored("changed")->status, QStringLiteral("draft"));
  EXPECT_EQ(refusal(runTask(b->sign(already, QStringLiteral("Dr"), {}))), RxWriteOutcome::alreadySigned);
  EXPECT_EQ(refusal(runTask(b->sign(blocDraft("gone"), QStringLiteral("Dr"), {}))), RxWriteOutcome::draftGone);
  // The stamped lines replace the stored ones.
  const QString stamped = QStringLiteral(R"([{"name":"Ibuprofen","ack":[{"kind":"unchecked"}]}])");
  EXPECT_EQ(refusal(runTask(b->sign(blocDraft("changed"), QStringLiteral("Dr"), stamped))), std::nullopt);
  EXPECT_EQ(stored("changed")->medicationsJson, stamped);
  // Only a member who signs signs.
  store(blocDraft("later"));
  // Writing drafts is not enough to sign. The temporary bloc lives until the end of the full
  // expression, so it outlasts the task that runTask waits for.
  EXPECT_EQ(refusal(runTask(bloc({true, false, false})->sign(blocDraft("later"), QStringLiteral("Dr"), {}))),
            RxWriteOutcome::writeRefused);
}

// An editor opened over a draft that another device then changed: its save
// lands only what its member changed, and its signing is refused once the
// draft's lines moved since it opened (the prescriber reviews them first).
TEST_F(PrescriptionBlocTest, AnEditorOpenedBeforeAnotherDevicesChangeSavesItsOwnChangeAndSignsNothingUnseen) {
  auto b = bloc();
  const Prescription opened = blocDraft("open");
  store(opened);
  Prescription elsewhere = opened;
  elsewhere.notes = QStringLiteral("after meals");
  store(elsewhere);
  Prescription edited = opened;
  edited.doctorName = QStringLiteral("Dr Karimi");
  // The third argument is the draft as the editor opened it, the base for telling whose change is
  // whose. Against it the member changed only the doctor's name and the other device only the
  // notes, so both end up in the row. Without that base, the editor's empty notes could not be
  // told from a wish to clear them.
  EXPECT_EQ(refusal(runTask(b->create(edited, true, opened))), std::nullopt);
  EXPECT_EQ(stored("open")->notes, QStringLiteral("after meals"));
  EXPECT_EQ(stored("open")->doctorName, QStringLiteral("Dr Karimi"));

  // Read back from the store so that it holds both merged changes. The next difference is then the
  // corrected lines alone.
  const Prescription reviewed = *stored("open");
  Prescription corrected = reviewed;
  corrected.medicationsJson = QStringLiteral(R"([{"name":"Ibuprofen","dose":"200 mg"}])");
  store(corrected);
  Prescription signing = reviewed;
  // Signing can also come through create, with the status already set by the caller. Changed lines
  // then refuse the whole write instead of being merged as the notes were.
  signing.status = QStringLiteral("signed");
  signing.signedAt = DateTime::utc(2025, 1, 3, 10);
  EXPECT_EQ(refusal(runTask(b->create(signing, true, reviewed))), RxWriteOutcome::draftChanged);
  EXPECT_EQ(stored("open")->status, QStringLiteral("draft"));
  EXPECT_EQ(stored("open")->medicationsJson, corrected.medicationsJson);
}

TEST_F(PrescriptionBlocTest, ASecondWriteOfOnePrescriptionWhileTheFirstRunsIsBusy) {
  store(blocDraft("twice"));
  auto b = bloc();
  // Each stays empty until its own write has finished, so the wait below ends only when both have
  // answered.
  std::optional<RxWriteResult> first, second;
  auto one = [&]() -> QCoro::Task<> { first = co_await b->sign(blocDraft("twice"), QStringLiteral("Dr"), {}); };
  auto two = [&]() -> QCoro::Task<> { second = co_await b->sign(blocDraft("twice"), QStringLiteral("Dr"), {}); };
  // A QCoro task starts running when it is called, up to its first suspension. The first signing
  // has therefore claimed the id before the second begins, and the second is turned away as busy
  // instead of queued.
  auto a = one();
  auto c = two();
  ASSERT_TRUE(waitUntil([&] { return first && second; }, std::chrono::seconds(10)));
  EXPECT_EQ(first->refused, std::nullopt);
  EXPECT_EQ(second->refused, RxWriteOutcome::busy);
  // Afterwards the id is free again.
  EXPECT_EQ(refusal(runTask(b->sign(blocDraft("twice"), QStringLiteral("Dr"), {}))), RxWriteOutcome::alreadySigned);
}

TEST_F(PrescriptionBlocTest, DeletingAndTheWatchedList) {
  store(blocDraft("d1"));
  Prescription s = blocDraft("s1");
  s.status = QStringLiteral("signed");
  store(s);
  auto b = bloc();
  b->load(QStringLiteral("p1"));
  // The phase changes inside load itself, before any event is processed; the rows come later,
  // through the event loop.
  EXPECT_EQ(b->state().phase, PrescriptionState::Phase::loading);
  ASSERT_TRUE(waitUntil([&] { return b->state().phase == PrescriptionState::Phase::loaded; }, std::chrono::seconds(5)));
  EXPECT_EQ(b->state().prescriptions.size(), 2);
  EXPECT_EQ(refusal(runTask(b->remove(s))), RxWriteOutcome::alreadySigned);
  // This member may write but not sign, so the scope applies. The refused delete leaves d1 in
  // place for the next line to remove.
  EXPECT_EQ(refusal(runTask(bloc({true, false, true})->remove(blocDraft("d1")))), RxWriteOutcome::scopeRefused);
  EXPECT_EQ(refusal(runTask(b->remove(blocDraft("d1")))), std::nullopt);
  // A draft already gone counts as deleted.
  EXPECT_EQ(refusal(runTask(b->remove(blocDraft("d1")))), std::nullopt);
  // No second load is needed: the bloc watches the store, and the deletion shrinks the list from
  // two to one by itself.
  ASSERT_TRUE(waitUntil([&] { return b->state().prescriptions.size() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(b->state().prescriptions.first().id, QStringLiteral("s1"));
  // Another patient's load drops the first one's list.
  b->load(QStringLiteral("p-other"));
  ASSERT_TRUE(waitUntil([&] { return b->state().phase == PrescriptionState::Phase::loaded; }, std::chrono::seconds(5)));
  // Both stored rows belonged to p1, so anything left here would be the earlier patient's.
  EXPECT_TRUE(b->state().prescriptions.isEmpty());
}

}  // namespace
}  // namespace qiv::test
