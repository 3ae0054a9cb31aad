// Whether the signed-in member may change a patient's films: the imaging
// write right first, then the doctor scope; a scope that cannot be read
// refuses instead of letting writes through.

#include "support/chart_store_fixture.h"

#include "data/imaging/film_write_check.h"

namespace qiv::test {
namespace {

class FilmWriteChecks : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // patient-1 is dr-1's patient; patient-2 is nobody's.
    sql(
        QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                       "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                       "'clinic-1', 0, 0);"));
  }
  std::optional<FilmWriteRefusal> forPatient(const FilmWriteCheck& check, const char* patientId) {
    const auto refused = runTask(check.blockerForPatient(QString::fromLatin1(patientId)));
    return refused ? std::optional(refused->reason()) : std::nullopt;
  }
};

TEST_F(FilmWriteChecks, TheRightThenTheScopeAndAnUnreadableScopeRefuses) {
  const FilmWriteCheck check(*permissions_, db_.get());
  struct Case {
    const char* name;
    UserRole role;
    QStringList scope;
    bool scopeKnown;
    std::optional<FilmWriteRefusal> atOnce;
    std::optional<FilmWriteRefusal> inside;   // for patient-1
    std::optional<FilmWriteRefusal> outside;  // for patient-2
  };
  const std::vector<Case> cases = {
      {"a dentist", UserRole::dentist, {}, true, std::nullopt, std::nullopt, std::nullopt},
      {"a receptionist",
       UserRole::receptionist,
       {},
       true,
       FilmWriteRefusal::noPermission,
       FilmWriteRefusal::noPermission,
       FilmWriteRefusal::noPermission},
      {"an assistant of dr-1",
       UserRole::assistant,
       {QStringLiteral("dr-1")},
       true,
       std::nullopt,
       std::nullopt,
       FilmWriteRefusal::outOfScope},
      {"an assistant whose scope is not read yet",
       UserRole::assistant,
       {QStringLiteral("dr-1")},
       false,
       std::nullopt,
       FilmWriteRefusal::unchecked,
       FilmWriteRefusal::unchecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signInAs(c.role, c.scope);
    session_.scopeKnown = c.scopeKnown;
    session_.bumpRevision();
    const auto atOnce = check.blocker();
    EXPECT_EQ(atOnce ? std::optional(atOnce->reason()) : std::nullopt, c.atOnce);
    EXPECT_EQ(forPatient(check, "patient-1"), c.inside);
    EXPECT_EQ(forPatient(check, "patient-2"), c.outside);
  }

  // No store to ask, or a store that fails: refused as unchecked.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  EXPECT_EQ(forPatient(FilmWriteCheck(*permissions_, nullptr), "patient-1"), FilmWriteRefusal::unchecked);
  closeStore();
  EXPECT_EQ(forPatient(check, "patient-1"), FilmWriteRefusal::unchecked);
}

}  // namespace
}  // namespace qiv::test
