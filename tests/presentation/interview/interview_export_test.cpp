#include "presentation/features/interview_report/interview_export.h"

#include "domain/interview/interview_records.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTemporaryDir>

namespace qiv {
namespace {

InterviewTurn exportTurn(qint64 seq, TurnKind kind, const char* payload) {
  InterviewTurn t;
  t.id = QStringLiteral("t%1").arg(seq);
  t.seq = seq;
  t.kind = kind;
  t.payload = Json::parse(payload);
  t.createdAt = DateTime::utc(2025, 3, 1, 9, int(seq));
  return t;
}

InterviewItem exportedFact(const char* id, const char* attr, const char* text, ItemStatus status) {
  InterviewItem item;
  item.id = QString::fromLatin1(id);
  item.interviewId = QStringLiteral("iv-done");
  item.patientId = QStringLiteral("p1");
  item.category = QStringLiteral("complaint");
  item.attr = QString::fromLatin1(attr);
  item.text = QString::fromLatin1(text);
  item.status = status;
  item.recordedAt = item.createdAt = item.updatedAt = DateTime::utc(2025, 3, 1, 9, 30);
  return item;
}

// A finished interview with a page of answers, a correction, a read-back and
// two facts (one reviewed and filed), and an interview erased at the
// patient's request.
InterviewExportData exportSample() {
  InterviewExportData data;
  data.patientId = QStringLiteral("p1");
  data.patientName = QStringLiteral("Sara Karimi");
  Interview done;
  done.id = QStringLiteral("iv-done");
  done.patientId = data.patientId;
  done.startedAt = DateTime::utc(2025, 3, 1, 9, 0);
  done.endedAt = DateTime::utc(2025, 3, 1, 9, 40, 5);
  done.endReason = InterviewEndReason::covered;
  done.consent = InterviewConsent::given;
  done.urgency = UrgencyTier::today;
  done.structureState = QStringLiteral("done");
  // Only "calm" set: not empty, so what the patient was told is an empty list.
  done.patientReport = Json::parse(R"({"calm":"You did well."})");
  Interview erased;
  erased.id = QStringLiteral("iv-erased");
  erased.patientId = data.patientId;
  erased.startedAt = DateTime::utc(2025, 1, 10, 8, 0);
  erased.flags = {QStringLiteral("tombstone")};
  data.interviews = {done, erased};
  data.turnsByInterview[done.id] = {
      exportTurn(1, TurnKind::page, R"({"id":"base","title":"Your health","questions":[
        {"id":"q1","type":"yesno","text":"Any allergies?","follow_ups":[
          {"when":"yes","question":{"id":"q1a","text":"Which ones?"}},
          {"when":"yes","question":{"id":"q1b","text":"Since when?"}}]},
        {"id":"q2","type":"text","text":"Medicines?"},
        {"id":"q3","type":"text","text":"Anything else?"}]})"),
      exportTurn(2, TurnKind::answers,
                 R"({"page":"base","answers":[{"q":"q1","selected":["yes"]},{"q":"q1a","text":"latex"},
              {"q":"q2","text":"none"}]})"),
      exportTurn(3, TurnKind::correction, R"({"q":"q2","answer":{"q":"q2","text":"aspirin"}})"),
      exportTurn(4, TurnKind::readback, R"({"phase":"answered","lines":[{"text":"Allergy: latex"},
        {"text":"No medicines","ok":false,"correction":"aspirin"}],"extra":" Is it serious? ","add":""})"),
  };
  InterviewItem reviewed = exportedFact("f1", "complaint.main", "Toothache on the left", ItemStatus::confirmed);
  reviewed.reviewedAt = DateTime::utc(2025, 3, 1, 10, 0);
  reviewed.filedTo = QStringLiteral("chart");
  data.itemsByInterview[done.id] = {reviewed,
                                    exportedFact("f2", "complaint.duration", "Two weeks", ItemStatus::unreviewed)};
  data.turnsByInterview[erased.id] = {exportTurn(9, TurnKind::event, R"({"event":"tombstone"})")};
  return data;
}

QStringList keysOf(const Json& object) {
  QStringList keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
  return keys;
}

TEST(InterviewExportFile, WritesEachInterviewAsTheReportShowsItWithItsAnswersAndFacts) {
  const Json file = InterviewExport::json(exportSample(), DateTime::utc(2025, 3, 2, 7, 5, 9), false);
  EXPECT_EQ(keysOf(file),
            (QStringList{"format", "version", "exportedAt", "language", "patient", "history", "interviews"}));
  EXPECT_EQ(file["format"], "qiv.interviews");
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["exportedAt"], "2025-03-02T07:05:09.000Z");
  EXPECT_EQ(file["language"], "en");
  EXPECT_EQ(file["patient"]["name"], "Sara Karimi");
  ASSERT_EQ(file["interviews"].size(), 2u);

  const Json& done = file["interviews"][0];
  EXPECT_EQ(done["id"], "iv-done");
  EXPECT_EQ(done["startedAt"], "2025-03-01T09:00:00.000Z");
  // Ended as covered: an end time, no end label.
  EXPECT_EQ(done["endedAt"], "2025-03-01T09:40:05.000Z");
  EXPECT_FALSE(done.contains("ended"));
  EXPECT_EQ(done["channel"], "device");
  EXPECT_EQ(done["respondent"], "patient");
  EXPECT_FALSE(done.contains("companion"));
  EXPECT_EQ(done["assistant"], true);
  EXPECT_EQ(done["urgency"], "today");

  ASSERT_EQ(done["answers"].size(), 2u) << done["answers"].dump(2);
  const Json& page = done["answers"][0];
  EXPECT_EQ(page["page"], "Your health");
  // The answered follow-up stands under its question; the unanswered one is left out.
  ASSERT_EQ(page["questions"].size(), 4u) << page.dump(2);
  EXPECT_EQ(page["questions"][0]["question"], "Any allergies?");
  EXPECT_EQ(page["questions"][1]["question"], "Which ones?");
  EXPECT_EQ(page["questions"][1]["answer"], "latex");
  EXPECT_EQ(page["questions"][2]["answer"], "none");
  EXPECT_EQ(page["questions"][2]["correctedTo"], "aspirin");
  EXPECT_EQ(page["questions"][3]["answer"], "(no answer)");
  EXPECT_FALSE(page["questions"][3].contains("correctedTo"));
  const Json& readback = done["answers"][1];
  ASSERT_EQ(readback["readback"].size(), 2u);
  EXPECT_EQ(readback["readback"][0]["right"], true);
  EXPECT_FALSE(readback["readback"][0].contains("correction"));
  EXPECT_EQ(readback["readback"][1]["right"], false);
  EXPECT_EQ(readback["readback"][1]["correction"], "aspirin");
  EXPECT_EQ(readback["extra"], "Is it serious?");
  EXPECT_FALSE(readback.contains("added"));

  ASSERT_EQ(done["facts"].size(), 2u);
  const Json& filed = done["facts"][0];
  EXPECT_EQ(keysOf(filed), (QStringList{"group", "about", "value", "review", "status", "source", "recordedAt",
                                        "reviewedAt", "filedToChart"}));
  EXPECT_EQ(filed["review"], "Confirmed");
  EXPECT_EQ(filed["status"], "confirmed");
  EXPECT_EQ(filed["filedToChart"], true);
  EXPECT_FALSE(done["facts"][1].contains("reviewedAt"));
  EXPECT_EQ(done["facts"][1]["review"], "Unreviewed");
  EXPECT_EQ(done["facts"][1]["filedToChart"], false);
  EXPECT_TRUE(done["whatThePatientWasTold"].is_array());
  EXPECT_TRUE(done["whatThePatientWasTold"].empty());

  // Erased at the patient's request: who, when, and nothing else.
  EXPECT_EQ(keysOf(file["interviews"][1]), (QStringList{"id", "kind", "startedAt", "deletedAtPatientRequest"}));
  EXPECT_EQ(file["interviews"][1]["deletedAtPatientRequest"], "2025-03-01T09:09:00.000Z");
}

TEST(InterviewExportFile, PersianFilesSpeakPersianAndAPatientWithoutInterviewsGivesEmptyLists) {
  const Json persian = InterviewExport::json(exportSample(), DateTime::utc(2025, 3, 2), true);
  EXPECT_EQ(persian["language"], "fa");
  EXPECT_EQ(persian["interviews"][0]["answers"][0]["questions"][3]["answer"], "(بی‌جواب)");
  EXPECT_EQ(persian["interviews"][0]["facts"][0]["review"], "تأییدشده");

  InterviewExportData none;
  none.patientId = QStringLiteral("p2");
  const Json empty = InterviewExport::json(none, DateTime::utc(2025, 3, 2), false);
  EXPECT_EQ(empty["patient"]["name"], "");
  EXPECT_TRUE(empty["history"].is_array() && empty["history"].empty());
  EXPECT_TRUE(empty["interviews"].is_array() && empty["interviews"].empty());
  // Indented by two spaces.
  EXPECT_TRUE(InterviewExport::jsonBytes(none, DateTime::utc(2025, 3, 2), false).contains("\n  \"version\": 1"));
}

TEST(InterviewExportFile, NamesItsFilesByTheLocalTimeWithTwoDigitFields) {
  const QDateTime morning(QDate(2025, 3, 2), QTime(9, 5, 7));
  EXPECT_EQ(InterviewExport::fileName(morning, QStringLiteral("json")), u"pre-visit-interviews-20250302-090507.json");
  EXPECT_EQ(InterviewExport::fileName(morning, QStringLiteral("pdf")), u"pre-visit-interviews-20250302-090507.pdf");
}

TEST(InterviewExportPdf, EachInterviewsQuestionsAndAnswersFollowItsReportInBothLanguages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto printed = [&](bool fa) {
    const QString path = dir.filePath(fa ? QStringLiteral("fa.pdf") : QStringLiteral("en.pdf"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(InterviewExport::document(exportSample(), fa, std::nullopt, DateTime::utc(2025, 3, 2))->toBytes());
    out.close();
    return test::pdfTextOfFile(path);
  };
  const QString en = printed(false);
  for (const char* line : {"Questions and answers", "Your health", "Any allergies?", "Which ones? — latex",
                           "Medicines? — none · corrected: aspirin", "Anything else? — (no answer)"})
    EXPECT_TRUE(en.contains(QString::fromUtf8(line))) << line << "\n" << en.toStdString();
  EXPECT_FALSE(en.contains(QStringLiteral("Since when?"))) << "an unanswered follow-up is left out";
  // After the report's facts; the erased interview has no questions and answers.
  EXPECT_LT(en.indexOf(QStringLiteral("Toothache on the left")), en.indexOf(QStringLiteral("Questions and answers")));
  EXPECT_EQ(en.count(QStringLiteral("Questions and answers")), 1);
  EXPECT_FALSE(en.contains(QStringLiteral("Allergy: latex"))) << "read-backs are not printed";

  const QString fa = printed(true);
  // pdftotext reads a few Persian letters of the subset fonts back apart; the words checked read back whole.
  for (const QString& line :
       {QStringLiteral("پاسخ"), QStringLiteral("اصلاح شد"), QStringLiteral("Your health"), QStringLiteral("aspirin")})
    EXPECT_TRUE(fa.contains(line)) << line.toStdString() << "\n" << fa.toStdString();
}

}  // namespace
}  // namespace qiv
