// The local backend's hook for a patient's answers to the intake
// questionnaire: the pending intake it stores (not attached, the answers
// trimmed, each condition once), and what it refuses to store (no live
// patient of the clinic, answers of the wrong kind, unknown conditions,
// overlong texts).

#include "core/utils/sync_date.h"
#include "support/backend/backend_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// Seeds two clinics and three patients: one live, one deleted and one belonging to the other
// clinic. The tests then hand answers straight to the backend object. submitIntake returns the new
// row's id when it stores the answers and an empty optional when it refuses them. One test follows
// that id to its row and checks the columns, the other compares the row count before and after a
// list of bad calls.
class IntakeSubmission : public BackendFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first: the lines after it already use standIn_ and owner_.
    BackendFixture::SetUp();
    other_ = standIn_->seedClinic(QStringLiteral("Other Dental"), QStringLiteral("other@clinic.test"),
                                  QStringLiteral("other-pass-1"));
    patient("p-1", owner_.clinicId);
    patient("p-gone", owner_.clinicId, true);
    patient("p-far", other_.clinicId);
  }
  // Writes the row directly, past any rule on creating patients. Rows differ only in id, clinic
  // and the deleted flag, so a refusal for p-gone or p-far can come only from those.
  void patient(const char* id, const QString& clinic, bool deleted = false) {
    standIn_->putRow(QStringLiteral("patients"), Json{{"id", id},
                                                      {"clinic_id", clinic},
                                                      {"first_name", "Sara"},
                                                      {"last_name", "Karimi"},
                                                      {"status", "active"},
                                                      {"updated_at", "2031-05-01T00:00:00.000Z"},
                                                      {"deleted", deleted}});
  }
  BackendStandIn::Account other_;
};

TEST_F(IntakeSubmission, AnswersAreStoredAsAPendingIntakeOfThePatient) {
  // The medications and is_pregnant answers are left out on purpose; the checks below read what is
  // stored for them.
  const std::optional<QString> id =
      standIn_->submitIntake(owner_.clinicId, QStringLiteral("p-1"),
                             Json{{"chief_complaint", "  Loose crown "},
                                  {"conditions", Json::array({"asthma", "diabetes", "asthma"})},
                                  {"allergies", "Latex"},
                                  {"is_smoker", true}});
  ASSERT_TRUE(id);
  const auto row = standIn_->row(QStringLiteral("pending_intakes"), *id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("patient_id", std::string()), "p-1");
  EXPECT_EQ(row->value("clinic_id", std::string()), owner_.clinicId.toStdString());
  EXPECT_EQ(row->value("chief_complaint", std::string()), "Loose crown");
  // The column holds the list as text, so this pins order and spacing too: asthma, diabetes,
  // asthma keeps the first two.
  EXPECT_EQ(row->value("conditions_json", std::string()), "[\"asthma\",\"diabetes\"]") << "each once, as ticked";
  EXPECT_EQ(row->value("allergies", std::string()), "Latex");
  EXPECT_EQ(row->value("medications", std::string()), "") << "an answer left out is empty";
  EXPECT_EQ(row->value("is_smoker", false), true);
  // The fallback is true, so a missing column would fail here; only a stored null passes. The
  // flags below likewise fall back to the opposite of what they expect.
  EXPECT_EQ(row->value("is_pregnant", Json(true)), Json()) << "a question left out stays not asked, never a no";
  EXPECT_EQ(row->value("attached", true), false);
  EXPECT_EQ(row->value("deleted", true), false);
  // In whole seconds, as a device reads it back when it marks the intake attached.
  const std::optional<DateTime> submitted = SyncDate::parse(row->value("submitted_at", Json()));
  ASSERT_TRUE(submitted);
  EXPECT_EQ(*submitted, submitted->truncatedToSeconds()) << row->value("submitted_at", std::string());
  EXPECT_EQ(row->value("submitted_at", std::string()), row->value("updated_at", std::string()));
  // A second submission is a row of its own.
  const auto again = standIn_->submitIntake(owner_.clinicId, QStringLiteral("p-1"), Json::object());
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *id);
  EXPECT_EQ(standIn_->row(QStringLiteral("pending_intakes"), *again)->value("conditions_json", std::string()), "[]");
}

TEST_F(IntakeSubmission, WhatIsNotStored) {
  const Json fine{{"chief_complaint", "Pain"}};
  struct Case {
    const char* what;
    QString clinic;
    QString patient;
    Json answers;
  };
  // Each entry spoils one thing in a call that would otherwise be accepted, so a failure points at
  // a single rule.
  const Case cases[] = {
      {"an unknown patient", owner_.clinicId, "p-none", fine},
      {"a deleted patient", owner_.clinicId, "p-gone", fine},
      {"another clinic's patient", owner_.clinicId, "p-far", fine},
      {"no clinic", QString(), "p-1", fine},
      {"answers that are no object", owner_.clinicId, "p-1", Json::array({"Pain"})},
      {"a number for a text", owner_.clinicId, "p-1", Json{{"allergies", 3}}},
      {"a text for a flag", owner_.clinicId, "p-1", Json{{"is_pregnant", "yes"}}},
      {"conditions that are no list", owner_.clinicId, "p-1", Json{{"conditions", "asthma"}}},
      {"a condition outside the intake's list", owner_.clinicId, "p-1",
       Json{{"conditions", Json::array({"asthma", "<script>"})}}},
      {"a condition that is no text", owner_.clinicId, "p-1", Json{{"conditions", Json::array({1})}}},
      {"an overlong text", owner_.clinicId, "p-1", Json{{"notes", std::string(4001, 'x')}}},
  };
  const int before = int(standIn_->rows(QStringLiteral("pending_intakes")).size());
  for (const Case& c : cases)
    EXPECT_FALSE(standIn_->submitIntake(c.clinic, c.patient, c.answers).has_value()) << c.what;
  // Compared before the accepted call below, which adds a row of its own. With the 4001 characters
  // refused above, that call fixes the limit at exactly 4000.
  EXPECT_EQ(int(standIn_->rows(QStringLiteral("pending_intakes")).size()), before);
  EXPECT_TRUE(standIn_->submitIntake(owner_.clinicId, QStringLiteral("p-1"), Json{{"notes", std::string(4000, 'x')}}))
      << "a text as long as a box holds";
}

}  // namespace
}  // namespace qiv::test
