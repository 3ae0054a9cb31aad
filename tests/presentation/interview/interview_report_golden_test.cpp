// The dentist's report of one fixed interview, in English and in Persian,
// against golden files: the report page's texts in reading order and its PDF
// as pdftotext reads it back (compared byte for byte; QIV_WRITE_GOLDEN=1
// rewrites them on purpose, to be read through by a person before they are
// kept). The patient walks the shipped base form on the device as the kiosk
// does, each page stored as its page and answers turns with the facts it
// gives; the data file's questions and answers then agree with the report.

#include "data/interview/interview_catalog_loader.h"
#include "data/interview/interview_rows.h"
#include "data/interview/offline_interview_repository.h"
#include "data/local/connection.h"
#include "domain/interview/base_form_inputs.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/base_form_session.h"
#include "presentation/features/interview_report/interview_export.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/interview_report/interview_report_pdf.h"
#include "presentation/features/interview_report/review_sections.h"
#include "support/offline_store_fixture.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

// What the patient answers, in the interview's language.
struct Answers {
  QString reason, medicines, allergies, note;
};

const Answers kEnglish{QStringLiteral("Pain on the lower left when I chew"),
                       QStringLiteral("Metformin 500 mg twice a day"), QStringLiteral("Penicillin"),
                       QStringLiteral("I get nervous at the dentist")};
const Answers kPersian{QStringLiteral("هنگام جویدن سمت چپ پایین درد دارم"),
                       QStringLiteral("متفورمین ۵۰۰ میلی‌گرم دو بار در روز"),
                       QStringLiteral("پنی‌سیلین"),
                       QStringLiteral("در دندان‌پزشکی مضطرب می‌شوم")};

// The answer a patient gives to each question of the form: pain at 9 of 10
// for a few days, diabetes, a medicine, an allergy, no smoking, a note; any
// other question (a safety one) answered "no".
std::optional<InterviewAnswer> answerTo(const InterviewQuestion& q, const Answers& said) {
  InterviewAnswer a;
  a.q = q.id;
  if (q.id == u"complaint.main") a.text = said.reason;
  else if (q.id == u"complaint.pain") a.selected = {QStringLiteral("yes")};
  else if (q.id == u"complaint.pain.scale") a.number = AnswerNumber(qint64(9));
  else if (q.id == u"complaint.since") a.selected = {QStringLiteral("days")};
  else if (q.id == u"cond") a.selected = {QStringLiteral("diabetes")};
  else if (q.id == u"med.current") a.text = said.medicines;
  else if (q.id == u"allergy.any") a.text = said.allergies;
  else if (q.id == u"habit.smoking") a.selected = {QStringLiteral("no")};
  else if (q.id == u"closing.note") a.text = said.note;
  else if (q.type == QuestionType::yesno) a.selected = {QStringLiteral("no")};
  else return std::nullopt;
  return a;
}

// The page's texts as a person reads them: top to bottom, and along each
// line from the reading edge; one per line.
QString textsInReadingOrder(QWidget* page, bool fa) {
  struct Shown {
    QPoint at;
    QString text;
  };
  std::vector<Shown> shown;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page)) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    text = text.simplified();
    if (text.isEmpty()) continue;
    const QRect box(w->mapTo(page, QPoint(0, 0)), w->size());
    shown.push_back({QPoint(fa ? -box.right() : box.left(), box.top()), text});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
    return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
  });
  QString out;
  for (const Shown& s : shown) out += s.text + u'\n';
  return out;
}

// pdftotext's lines without the blanks it sets them in from the margins and
// the blank lines it pads pages with: the words, not the measure of a face.
QString tidyPdfText(const QString& text) {
  QStringList lines;
  for (const QString& line : text.split(u'\n'))
    if (const QString l = line.trimmed(); !l.isEmpty()) lines << l;
  return lines.join(u'\n') + u'\n';
}

void expectGolden(const QString& name, const QString& built) {
  const QString path = testSourceDir() + QStringLiteral("/presentation/interview/golden/") + name;
  if (qEnvironmentVariableIsSet("QIV_WRITE_GOLDEN")) {
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(built.toUtf8());
  }
  QFile golden(path);
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(QString::fromUtf8(golden.readAll()).toStdString(), built.toStdString()) << path.toStdString();
}

bool hasLatinLetters(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetter(); });
}

class InterviewReportGolden : public OfflineStoreTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    openStore();
    session_.role = UserRole::dentist;
    store_ = std::make_unique<OfflineInterviewRepository>(*db_, *engine_, session_);
  }
  void TearDown() override {
    page_.reset();
    stopEngine();
    store_.reset();
    closeStore();
    applyLook(nullptr, false, false);
  }

  // The interview as the kiosk leaves it: every page of the form shown and
  // answered a minute apart, its facts stored, and ended as covered.
  Interview walkTheForm(bool fa) {
    const Answers& said = fa ? kPersian : kEnglish;
    Interview interview;
    interview.id = fa ? QStringLiteral("iv-golden-fa") : QStringLiteral("iv-golden-en");
    interview.patientId = QStringLiteral("p-golden");
    interview.contextSnapshot =
        Json{{"lang", fa ? "fa" : "en"}, {"sex", "female"}, {"age", 34}, {"classes", Json::array({"invasive"})}};
    interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::local(2025, 5, 6, 9, 0, 0);
    runTask(store_->saveInterview(interview));

    const InterviewCatalog catalog = runTask(InterviewCatalogLoader().load());
    BaseFormSession form(catalog, BaseFormInputRules::baseFormInputsFor(interview, std::nullopt));
    qint64 seq = 0;
    DateTime at = interview.startedAt;
    const auto turn = [&](TurnKind kind, Json payload) {
      InterviewTurn t{.patientId = interview.patientId, .seq = ++seq, .kind = kind, .payload = std::move(payload)};
      t.id = interview.id + u':' + QString::number(t.seq);
      t.createdAt = at;
      run([&](Connection& c) {
        c.insert(InterviewRows::write(t, interview.id, TurnRole::patient, session_.clinicId, at));
      });
      return t;
    };
    while (const InterviewPage* shown = form.current()) {
      const InterviewPage page = *shown;
      at = at.add(std::chrono::minutes(1));
      turn(TurnKind::page, page.toJson());
      AnswerMap given;
      for (const InterviewQuestion& q : page.allQuestions())
        if (const std::optional<InterviewAnswer> a = answerTo(q, said)) given.put(q.id, *a);
      const BaseSubmitOutcome outcome = form.submit(given);
      Json answers = Json::array();
      for (const auto& [q, a] : outcome.answers.entries()) {
        answers.push_back(a.toJson());
        answered_.push_back(q);
      }
      at = at.add(std::chrono::minutes(1));
      const InterviewTurn done = turn(TurnKind::answers, Json{{"page", page.id.toStdString()}, {"answers", answers}});
      runTask(store_->saveItems(BaseFormItems::itemsForPage(outcome.answers, interview, at, page, done.id)));
    }
    interview.endedAt = at.add(std::chrono::minutes(1));
    interview.endReason = InterviewEndReason::covered;
    interview.updatedAt = *interview.endedAt;
    runTask(store_->saveInterview(interview));
    return interview;
  }

  InterviewReportPage& openReport(const QString& id, bool fa) {
    InterviewReportDeps d;
    d.interviews = store_.get();
    d.assertMayWriteConsult = [](QString) -> QCoro::Task<> { co_return; };
    d.mayRunInterviews = [] { return true; };
    d.isAdmin = [] { return false; };
    d.userId = [this] { return session_.userId; };
    d.now = [] { return DateTime::local(2025, 5, 6, 9, 30, 0); };
    applyLook(nullptr, fa, false);
    auto cubit = std::make_unique<InterviewReportCubit>(id, std::move(d));
    ReportContext context;
    context.cubit = cubit.get();
    context.interviews = store_.get();
    page_ = std::make_unique<InterviewReportPage>(std::move(cubit), context, DateTime::local(2025, 5, 6, 9, 30, 0));
    applyLook(page_.get(), fa, false);
    page_->resize(1280, 2400);
    page_->show();
    return *page_;
  }

  std::unique_ptr<OfflineInterviewRepository> store_;
  std::unique_ptr<InterviewReportPage> page_;
  std::vector<QString> answered_;
};

TEST_P(InterviewReportGolden, TheReportAndItsPdfOfAFixedInterviewMatchTheirGoldenFiles) {
  const bool fa = GetParam();
  const QString lang = fa ? QStringLiteral("fa") : QStringLiteral("en");
  const Interview interview = walkTheForm(fa);
  ASSERT_FALSE(answered_.empty());
  InterviewReportPage& page = openReport(interview.id, fa);
  const std::size_t facts = runTask(store_->getItems(interview.id)).size();
  ASSERT_TRUE(waitUntil([&] {
    const InterviewReportState& s = page.cubit().state();
    return !s.loading && s.interview && s.items.size() == facts && !s.turns.empty();
  }));
  settleEvents();
  const QString shown = textsInReadingOrder(&page, fa);
  saveScreenshot(&page, QStringLiteral("interview_report_golden_") + lang);

  const InterviewReportState state = page.cubit().state();
  // Kept beside the pictures, for a person to open.
  const QString folder = testBuildDir() + QStringLiteral("/shots/interview_report_golden");
  QDir().mkpath(folder);
  const QString pdfPath = folder + QStringLiteral("/report_%1.pdf").arg(lang);
  {
    QFile out(pdfPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(InterviewReportPdf::document(state, fa, std::nullopt, DateTime::local(2025, 5, 6, 9, 30, 0))->toBytes());
  }
  const QString printed = tidyPdfText(pdfTextOfFile(pdfPath));

  expectGolden(QStringLiteral("interview_report_%1.txt").arg(lang), shown);
  expectGolden(QStringLiteral("interview_report_pdf_%1.txt").arg(lang), printed);

  // What the patient said stands in both, in their words and digits.
  const Answers& said = fa ? kPersian : kEnglish;
  for (const QString& words : {said.reason, said.medicines, said.allergies, said.note}) {
    EXPECT_TRUE(shown.contains(words)) << words.toStdString();
    // pdftotext reads some joined Persian letters back as blanks: the
    // Persian print is read against its golden file, by a person.
    if (!fa) EXPECT_TRUE(printed.contains(words)) << words.toStdString();
  }
  if (fa) {
    // Persian throughout: no Latin letter and no ASCII digit on the page or in the print.
    for (const QString& line : shown.split(u'\n'))
      EXPECT_FALSE(hasLatinLetters(line) || line.contains(QRegularExpression(QStringLiteral("[0-9]"))))
          << line.toStdString();
    for (const QString& line : printed.split(u'\n'))
      EXPECT_FALSE(hasLatinLetters(line) || line.contains(QRegularExpression(QStringLiteral("[0-9]"))))
          << line.toStdString();
  }

  // A second reading of the same interview: the data file's questions and
  // answers. Each question answered stands in the report beside its answer.
  InterviewExportData data;
  data.patientId = interview.patientId;
  data.interviews = {*state.interview};
  data.itemsByInterview[interview.id] = state.items;
  data.turnsByInterview[interview.id] = state.turns;
  const Json file = InterviewExport::json(data, DateTime::local(2025, 5, 6, 9, 30, 0), fa);
  const Json& told = file["interviews"][0];
  int pairs = 0;
  for (const Json& answeredPage : told["answers"]) {
    for (const Json& qa : answeredPage.value("questions", Json::array())) {
      const QString question = QString::fromStdString(qa["question"].get<std::string>());
      const QString answer = QString::fromStdString(qa["answer"].get<std::string>());
      if (answer.isEmpty()) continue;
      ++pairs;
      bool found = false;
      for (const Json& fact : told["facts"])
        if (QString::fromStdString(fact["about"].get<std::string>()).contains(question.chopped(1)) ||
            QString::fromStdString(fact["value"].get<std::string>()) == answer)
          found = true;
      EXPECT_TRUE(found) << question.toStdString() << " " << answer.toStdString() << " is no fact of the file";
      EXPECT_TRUE(shown.contains(answer))
          << question.toStdString() << " " << answer.toStdString() << " is not in the report";
    }
  }
  EXPECT_EQ(pairs, int(answered_.size())) << "every answer given is in the data file";
}

// A fact's action sheet, in each language and theme: each entry's icon stands
// beside its label, on its line, at the side the screen reads from.
TEST_P(InterviewReportGolden, AFactsActionSheetPutsEachIconBesideItsLabel) {
  const bool fa = GetParam();
  const Interview interview = walkTheForm(fa);
  InterviewReportPage& page = openReport(interview.id, fa);
  const std::vector<InterviewItem> facts = runTask(store_->getItems(interview.id));
  ASSERT_FALSE(facts.empty());
  const QString factId = facts.front().id;
  // The section is built again as the report's state moves on: its row is looked up for each tap.
  const auto factRow = [&]() -> QWidget* {
    QWidget* row = page.factsSection()->findChild<QWidget*>(QStringLiteral("report:fact:") + factId);
    return row && row->isVisible() ? row : nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return factRow() != nullptr; }));
  page.resize(1280, 800);
  // A sheet is a window of its own: it takes the application's direction, as
  // the app's language switch sets it.
  QGuiApplication::setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  const auto back = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    applyLook(&page, fa, dark);
    settleEvents();
    QWidget* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = factRow()) != nullptr; }));
    QTest::mouseClick(row, Qt::LeftButton);
    GlassSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      sheet = nullptr;
      for (GlassSheet* s : page.window()->findChildren<GlassSheet*>())
        if (s->isVisible()) sheet = s;
      return sheet != nullptr;
    }));
    settleEvents();
    const QString folder = testBuildDir() + QStringLiteral("/shots/interview_report_golden");
    QDir().mkpath(folder);
    savePicture(sheet->window()->grab(),
                folder + QStringLiteral("/fact_sheet_%1%2.png").arg(fa ? u"fa" : u"en", dark ? u"_dark" : u""));
    const QList<ListRow*> entries = sheet->findChildren<ListRow*>(QRegularExpression(QStringLiteral("^rowSheet:")));
    ASSERT_GE(entries.size(), 2);
    for (ListRow* entry : entries) {
      SCOPED_TRACE(entry->objectName().toStdString());
      ASSERT_TRUE(entry->leading());
      const QRect icon(entry->leading()->mapTo(entry, QPoint(0, 0)), entry->leading()->size());
      const QRect label(entry->titleWidget()->mapTo(entry, QPoint(0, 0)), entry->titleWidget()->size());
      // The label's words stand at its top, as tall as it needs.
      const int words = entry->titleWidget()->sizeHint().height();
      EXPECT_TRUE(icon.center().y() >= label.top() && icon.center().y() <= label.top() + words)
          << "the icon at " << icon.center().y() << ", its label's words at " << label.top() << ".."
          << label.top() + words;
      if (fa) EXPECT_GE(icon.left(), label.right()) << "the icon stands after its label";
      else EXPECT_LE(icon.right(), label.left()) << "the icon stands after its label";
    }
    sheet->pop();
    ASSERT_TRUE(waitUntil([&] {
      for (GlassSheet* s : page.window()->findChildren<GlassSheet*>())
        if (s->isVisible()) return false;
      return true;
    }));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, InterviewReportGolden, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Persian" : "English"; });

}  // namespace
}  // namespace qiv::test
