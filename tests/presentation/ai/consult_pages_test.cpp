// The consult pages' parts over scripted reads: the history's state holder
// (names, quiet reloads, failures) and page states, the etiology headline and
// copy text, the result page's menu, and which pictures a thumbnail opens.

#include "presentation/features/consults/consult_history_page.h"
#include "presentation/features/consults/consult_report_views.h"
#include "presentation/features/consults/pathology_result_page.h"
#include "presentation/features/consults/pathology_texts.h"

#include "core/utils/app_support_dir.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/consults/consult_report_parsing.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/shared/records/record_delete.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <stdexcept>

namespace qiv::test {
namespace {

// Decodes the literal as UTF-8, since the expected texts below hold Persian letters and bullets.
// Read as Latin-1, each multi-byte letter would become several characters and no comparison with
// the page's texts could match.
QString q(const char* text) { return QString::fromUtf8(text); }

// Only getPatientById follows a script. The other overrides are inert: lists come back empty,
// writes do nothing and the watches are null, so code run over this double must get its names
// through single reads.
class ScriptedPatients : public PatientRepository {
 public:
  // An id without an entry here stands for a patient who does not exist, which is a different
  // outcome from an id listed in failing.
  QMap<QString, Patient> byId;
  QSet<QString> failing;
  // Logs each lookup in call order, repeats included. The id is added before the outcome is
  // decided, so failing and missing lookups are logged too, and a second read of one patient would
  // show up as a second entry.
  QStringList asked;

  QCoro::Task<std::optional<Patient>> getPatientById(QString id) override {
    asked.append(id);
    // The function is a coroutine, so the exception is kept in the task and reaches the caller
    // when the task is awaited, not at the call.
    if (failing.contains(id)) throw std::runtime_error("unreadable");
    if (!byId.contains(id)) co_return std::nullopt;
    co_return byId.value(id);
  }
  QCoro::Task<QList<Patient>> getAllPatients() override { co_return {}; }
  std::unique_ptr<ValueWatch<std::optional<Patient>>> watchPatientById(QString) override { return nullptr; }
  std::unique_ptr<ValueWatch<QList<Patient>>> watchAllPatients() override { return nullptr; }
  QCoro::Task<QList<Patient>> getPatientsByFamily(std::optional<QString>) override { co_return {}; }
  std::unique_ptr<ValueWatch<QList<Patient>>> watchPatientsByFamily(std::optional<QString>) override { return nullptr; }
  QCoro::Task<QList<Patient>> searchPatients(QString, qsizetype) override { co_return {}; }
  QCoro::Task<PatientPick> pickPatients(QString, qsizetype) override { co_return {}; }
  QCoro::Task<QString> offeredFileNumber() override { co_return {}; }
  QCoro::Task<QList<Patient>> findPossibleDuplicates(PatientDetails) override { co_return {}; }
  QCoro::Task<QList<Patient>> fileNumberHolders(QString, std::optional<QString>) override { co_return {}; }
  QCoro::Task<> savePatient(Patient, bool, std::optional<qint64>) override { co_return; }
  QCoro::Task<> restorePatient(Patient) override { co_return; }
  QCoro::Task<> deletePatient(QString) override { co_return; }
  QCoro::Task<> setStatus(QString, QString) override { co_return; }
  QCoro::Task<std::optional<FamilyMove>> setFamily(QString, std::optional<QString>, std::optional<QString>) override {
    co_return std::nullopt;
  }
  QCoro::Task<bool> undoFamilyMove(FamilyMove) override { co_return false; }
  QCoro::Task<> savePatients(QList<Patient>, std::optional<qint64>) override { co_return; }
  QCoro::Task<> setNoAiAssistant(QString, bool) override { co_return; }
};

// Keeps the names exactly as given, spaces included, so that a test can see who trims them: "
// Sara" and "Ahmadi " have to come out as "Sara Ahmadi".
Patient named(const char* id, const char* first, const char* last) {
  Patient p;
  p.id = q(id);
  p.firstName = q(first);
  p.lastName = q(last);
  return p;
}

// All entries carry the same instant, so their order can only come from their place in the list.
ConsultHistoryEntry entry(const char* id, const char* patient, const char* headline = "") {
  return {q(id), q(patient), q(headline), DateTime::utc(2024, 3, 1, 9)};
}

// A store read that a test can change between loads. The reader captures this object's address, so
// the script must stay in place and outlive the cubit using it; the tests declare it first, which
// destroys it last. A change to cases or fail takes effect at the next read.
struct HistoryScript {
  QList<ConsultHistoryEntry> cases;
  bool fail = false;
  // Raised before the failure check, so a read that throws counts as well.
  int reads = 0;
  ConsultHistoryCubit::Reader reader() {
    return [this]() -> QCoro::Task<QList<ConsultHistoryEntry>> {
      ++reads;
      if (fail) throw std::runtime_error("store closed");
      co_return QList<ConsultHistoryEntry>(cases);  // a copy: the script keeps its list
    };
  }
};

// Names of patients read once each, blank, missing and unreadable ones left
// out; a quiet reload keeps the list, but after a failure it shows loading.
TEST(ConsultHistory, LoadsTheCasesWithTheNamesThatCanBeRead) {
  ScriptedPatients patients;
  patients.byId.insert(q("p1"), named("p1", " Sara", "Ahmadi "));
  // This patient can be read but has only blank names, so the lookup succeeds and still must add
  // nothing to the names.
  patients.byId.insert(q("p2"), named("p2", " ", ""));
  patients.failing.insert(q("p3"));
  HistoryScript script;
  // Five cases over four patients: p1 comes twice, p3 throws and "gone" is not stored. All five
  // cases must load, yet only four lookups may be made and only one name results.
  script.cases = {entry("c1", "p1"), entry("c2", "p2"), entry("c3", "p1"), entry("c4", "p3"), entry("c5", "gone")};
  ConsultHistoryCubit cubit(ConsultKind::pathology, script.reader(), patients);
  QList<ConsultHistoryState::Phase> phases;
  // Connected before the first load and emptied before each reload that is checked, so the list
  // holds just the phases of the load in question.
  QObject::connect(&cubit, &ConsultHistoryCubit::stateChanged,
                   [&](const ConsultHistoryState& s) { phases.append(s.phase); });
  waitFor(cubit.load());
  EXPECT_EQ(cubit.state().phase, ConsultHistoryState::Phase::loaded);
  EXPECT_EQ(cubit.state().cases.size(), 5);
  EXPECT_EQ(cubit.state().names, (QMap<QString, QString>{{q("p1"), q("Sara Ahmadi")}}));
  // Patients are asked for in the order in which they first appear among the cases. The second p1,
  // at c3, adds no lookup, and the exception for p3 does not stop the lookup of "gone" after it.
  EXPECT_EQ(patients.asked, (QStringList{q("p1"), q("p2"), q("p3"), q("gone")}));

  phases.clear();
  script.cases.removeFirst();
  // The argument asks for a quiet reload. Starting from a loaded state it emits loaded once, with
  // the new list of four, and no loading phase before it.
  waitFor(cubit.load(true));
  EXPECT_EQ(phases, QList<ConsultHistoryState::Phase>{ConsultHistoryState::Phase::loaded}) << "no spinner";
  EXPECT_EQ(cubit.state().cases.size(), 4);

  script.fail = true;
  // Quiet covers only the loading phase: a failed read still replaces the loaded state with the
  // error.
  waitFor(cubit.load(true));
  EXPECT_EQ(cubit.state().phase, ConsultHistoryState::Phase::error);
  phases.clear();
  script.fail = false;
  // The same call that emitted one phase above emits two here, because it starts from the error
  // state.
  waitFor(cubit.load(true));
  EXPECT_EQ(phases, (QList<ConsultHistoryState::Phase>{ConsultHistoryState::Phase::loading,
                                                       ConsultHistoryState::Phase::loaded}));
}

// Gathers label texts from the whole widget tree. isVisibleTo(page) looks at the label and its
// ancestors up to the page, so labels inside a hidden panel are left out even though they still
// exist as children.
QStringList shown(QWidget* page) {
  QStringList out;
  for (QLabel* label : page->findChildren<QLabel*>())
    if (label->isVisibleTo(page)) out.append(label->text());
  return out;
}

// The page's states: the error panel whose retry reads again, the empty
// state with its new case, and cards naming "Patient" and "No result." where
// nothing better is known.
TEST(ConsultHistory, ThePageShowsEachStateInItsLanguage) {
  ScriptedPatients patients;
  patients.byId.insert(q("p1"), named("p1", "Sara", "Ahmadi"));
  HistoryScript script;
  script.fail = true;
  // The page owns the cubit, while the cubit works on patients and script by reference. Both are
  // declared before the page and so are destroyed after it.
  ConsultHistoryPage page(std::make_unique<ConsultHistoryCubit>(ConsultKind::etiology, script.reader(), patients),
                          nullptr);
  page.resize(900, 600);
  page.show();
  // The test has not called load here: the page starts its first read itself, and the test waits
  // until the cubit reports the failure.
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().phase == ConsultHistoryState::Phase::error; }));
  settleEvents();
  ASSERT_TRUE(page.errorView()->isVisibleTo(&page));
  EXPECT_TRUE(shown(&page).contains(q("Couldn't load the consults. Try again.")));
  script.fail = false;
  // c1 has both a name and a headline. c2 has neither, as p9 is not among the patients and no
  // headline is given, so one card must show both fallback texts.
  script.cases = {entry("c1", "p1", "cracked cusp"), entry("c2", "p9")};
  ASSERT_TRUE(page.errorView()->retryButton());
  page.errorView()->retryButton()->click();
  // Waits for the card and not just for the loaded phase, as the texts checked next are read from
  // the widgets.
  ASSERT_TRUE(waitUntil([&] { return page.cardOf(q("c2")) != nullptr; }));
  // One failed read when the page opened and one from the retry button. A higher count would mean
  // that the page reads more often than asked.
  EXPECT_EQ(script.reads, 2);
  settleEvents();
  const QStringList texts = shown(&page);
  for (const char* expected : {"Sara Ahmadi", "cracked cusp", "Patient", "No result."})
    EXPECT_TRUE(texts.contains(q(expected))) << expected << ": " << texts.join(u'|').toStdString();
  EXPECT_EQ(page.windowTitle(), q("Etiology history"));

  // A read that succeeds with no cases must lead to the empty state and not to the error panel.
  script.cases.clear();
  waitFor(page.cubit().load());
  settleEvents();
  ASSERT_TRUE(page.emptyState()->isVisibleTo(&page));
  EXPECT_EQ(page.emptyState()->title(), q("No etiology cases yet."));
  EXPECT_EQ(page.emptyState()->actionLabel(), q("New case"));
  // The locale changes on the live page without another load, so the texts already on display have
  // to be rewritten in place, the window title included.
  page.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  settleEvents();
  EXPECT_EQ(page.emptyState()->message(), q("برای بررسی شکایت بیمار، یک مورد جدید شروع کنید."));
  EXPECT_EQ(page.windowTitle(), q("تاریخچهٔ عوامل بیماری"));
}

// Report and plain answer are set independently: a report alone is a structured result, an answer
// alone is one that was not parsed, and neither means no result. The complaint is set on each
// case, yet the exact comparisons below show that it is not part of the copied text.
EtiologyCase etiologyCase(std::optional<EtiologyReport> report, std::optional<QString> result = std::nullopt) {
  EtiologyCase c;
  c.id = q("e1");
  c.patientId = q("p1");
  c.presentingComplaint = q("pain");
  c.report = std::move(report);
  c.resultText = std::move(result);
  return c;
}

TEST(EtiologyTexts, HeadlineAndCopyText) {
  EtiologyReport r;
  // The outer spaces here and in the confidence are deliberate: they must be gone from both the
  // headline and the copied text.
  r.likelyCause = q(" cracked tooth ");
  r.confidence = q("Possible ");
  r.findings = q("pain on biting");
  r.differential = {q("pulpitis")};
  r.redFlags = {q("swelling")};
  r.nextSteps = {q("bite test"), q("review")};
  r.refer = true;
  r.limitations = q("no film");
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fa = lookupAppLocalizations(QLocale(QLocale::Persian));
  EXPECT_EQ(etiologyHeadline(etiologyCase(r)), q("cracked tooth"));
  // The whole string is compared, which fixes the order of the sections, the blank line between
  // them, and the confidence on the same line as the cause. "Possible " must find its label
  // despite the capital and the trailing space.
  EXPECT_EQ(etiologyReportText(en, etiologyCase(r), false),
            q("Referral recommended\n\nMost likely cause:\ncracked tooth  · Confidence: ") + en.aiConfidencePossible() +
                q("\n\nFindings:\npain on biting\n\nDifferential:\n• pulpitis\n\nRed flags:\n• swelling\n\n"
                  "Recommendations:\n• bite test\n• review\n\nLimitations:\nno film"));
  EXPECT_TRUE(etiologyReportText(fa, etiologyCase(r), true).contains(q("میزان اطمینان: ممکن")));
  EtiologyReport referral;
  referral.refer = true;
  // A cause of spaces only counts as absent: its heading goes too, and the referral line stands
  // alone with no blank lines after it.
  referral.likelyCause = q("  ");
  EXPECT_EQ(etiologyReportText(en, etiologyCase(referral), false), q("Referral recommended"));
  // Cut-off JSON, a bare code fence and a blank answer give an empty headline, so that no raw
  // fragment is shown as a finding. The prose answer tested next is kept, trimmed.
  for (const char* answer : {"{\"likelyCause\": 1", "```json", "  "})
    EXPECT_EQ(etiologyHeadline(etiologyCase(std::nullopt, q(answer))), QString()) << answer;
  EXPECT_EQ(etiologyHeadline(etiologyCase(std::nullopt, q(" An abscess. "))), q("An abscess."));
  EXPECT_EQ(etiologyReportText(en, etiologyCase(std::nullopt), false), q("No result."));
}

// Reads are answered from one list and the writes change nothing, so a test sets up its cases by
// filling live.
class ScriptedPathology : public PathologyRepository {
 public:
  QList<PathologyCase> live;  // newest first
  QCoro::Task<std::optional<PathologyCase>> getCase(QString id) override {
    for (const PathologyCase& c : live)
      if (c.id == id) co_return std::optional<PathologyCase>(c);
    co_return std::nullopt;
  }
  // Keeps the list's order and includes every case of the patient, also the one being viewed;
  // leaving that one out is the loader's work.
  QCoro::Task<QList<PathologyCase>> getCasesForPatient(QString patientId) override {
    QList<PathologyCase> out;
    for (const PathologyCase& c : live)
      if (c.patientId == patientId) out.append(c);
    co_return out;
  }
  std::unique_ptr<ValueWatch<Watched<PathologyCase>>> watchCasesForPatient(QString) override { return nullptr; }
  QCoro::Task<QList<PathologyCase>> getRecentCases() override { co_return QList<PathologyCase>(live); }
  QCoro::Task<> deleteCase(QString) override { co_return; }
  QCoro::Task<int> retryPendingImageUploads() override { co_return 0; }
  QCoro::Task<bool> saveImageUrl(QString, QString, QString) override { co_return false; }
  // With no co_return in its body this is an ordinary function, so the exception leaves the call
  // itself instead of waiting in a task.
  QCoro::Task<PathologyCase> submitCase(PathologyCaseInput) override { throw std::logic_error("unused"); }
};

PathologyCase pathologyCase(const char* id, const char* patient) {
  PathologyCase c;
  c.id = q(id);
  c.patientId = q(patient);
  return c;
}

// The result page's read: the case, the patient's other live cases in their
// order without it, and the name; nothing for an id no live case has.
TEST(PathologyResult, TheLoaderReadsTheCaseTheOthersAndTheName) {
  ScriptedPathology cases;
  // For c1 two different filters must work: c2 drops out because it belongs to p2, and c1 because
  // it is the case on display. That leaves c3 and c0, still in this order.
  cases.live = {pathologyCase("c3", "p1"), pathologyCase("c2", "p2"), pathologyCase("c1", "p1"),
                pathologyCase("c0", "p1")};
  ScriptedPatients patients;
  patients.byId.insert(q("p1"), named("p1", "Sara", "Ahmadi"));
  const auto data = runTask(loadPathologyResult(cases, patients, q("c1")));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->consult.id, q("c1"));
  EXPECT_EQ(data->patientName, q("Sara Ahmadi"));
  ASSERT_EQ(data->others.size(), 2);
  EXPECT_EQ(data->others[0].id, q("c3"));
  EXPECT_EQ(data->others[1].id, q("c0"));
  // An unknown id gives no data at all, not a result with empty fields.
  EXPECT_FALSE(runTask(loadPathologyResult(cases, patients, q("deleted"))));
  // p2 has a case but no patient entry. The result must still load, with the name absent and no
  // other cases.
  const auto alone = runTask(loadPathologyResult(cases, patients, q("c2")));
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->others.isEmpty());
  EXPECT_FALSE(alone->patientName) << "a patient who is not there has no name";
}

TEST(PathologyResult, TheMenuOffersTheImpressionOnlyWithOne) {
  PathologyCase c;
  using A = PathologyResultAction;
  // Without a report, copying the full text and exporting are still offered. The lists are
  // compared in order, so the position of each action is checked too.
  EXPECT_EQ(pathologyResultActions(c), (QList<A>{A::copyFull, A::exportPdf}));
  PathologyReport r;
  r.diagnosis = q("keratosis");
  r.impression = q("keratosis");
  c.report = r;
  EXPECT_EQ(pathologyResultActions(c), (QList<A>{A::copyFull, A::copyImpression, A::exportPdf}))
      << "an impression equal to the diagnosis is still offered";
  // An impression of spaces only counts as none, and the menu falls back to the two actions of a
  // case without a report.
  c.report->impression = q("  ");
  EXPECT_EQ(pathologyResultActions(c), (QList<A>{A::copyFull, A::exportPdf}));
}

// A thumbnail opens only this device's own consult pictures; a URL comes
// from storage; any other path shows the placeholder.
TEST(PathologyResult, AThumbnailOpensOnlyTheDevicesOwnPictures) {
  QTemporaryDir dir;
  const QString support = dir.filePath(q("support"));
  QDir().mkpath(support + q("/consult_images"));
  QDir().mkpath(support + q("/documents"));
  // Moves the app's support folder into the temporary directory, so that the consult_images folder
  // made above counts as the device's own. The path is captured by value.
  AppSupportDir::setResolver([support] { return support; });
  QImage photo(300, 200, QImage::Format_RGB32);
  photo.fill(Qt::red);
  // Both files have the same name and content, so only the folder can explain why one opens and
  // the other does not.
  const QString kept = support + q("/consult_images/0c0e6b2a-1111-4222-8333-444455556666.png");
  const QString elsewhere = support + q("/documents/0c0e6b2a-1111-4222-8333-444455556666.png");
  ASSERT_TRUE(photo.save(kept));
  // The refused file really exists. Without it the placeholder below could just as well mean a
  // missing file.
  ASSERT_TRUE(photo.save(elsewhere));
  EXPECT_TRUE(PathologyImageThumb(kept, 64, 56).showsLocalPicture());
  EXPECT_TRUE(PathologyImageThumb(elsewhere, 64, 56).showsPlaceholder());
  // The folder is right and the name has the same form, but its last digit is 7 instead of 6 and
  // no such file was saved.
  EXPECT_TRUE(PathologyImageThumb(support + q("/consult_images/0c0e6b2a-1111-4222-8333-444455556667.png"), 64, 56)
                  .showsPlaceholder())
      << "a removed file";
  // A URL is not held to the folder rule: the thumbnail makes a child widget for the picture
  // instead of the placeholder.
  PathologyImageThumb remote(q("https://files.test/x.jpg"), 64, 56);
  EXPECT_FALSE(remote.showsPlaceholder());
  EXPECT_TRUE(remote.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  AppSupportDir::resetResolver();
}

}  // namespace
}  // namespace qiv::test
