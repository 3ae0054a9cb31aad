#include "presentation/features/lab_case/lab_cases_due_page.h"
#include "core/utils/app_date.h"
#include "lab_case_screen_fixture.h"
#include "presentation/features/lab_case/lab_due_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/lists/record_list_view.h"

#include <QTest>

namespace qiv::test {
namespace {

class LabCasesDuePageTest : public LabScreenTest {
 protected:
  // Ten in the morning at the clinic on 20 January 2026.
  ClockOverride clock_{clinicAt(2026, 1, 20, 10)};

  static DateTime day(int offset) {
    const QDate d = QDate(2026, 1, 20).addDays(offset);
    return DateTime::local(d.year(), d.month(), d.day());
  }
  // Unwatched, the page reads only when it is asked to: the first values of
  // the store's watches, which come when they come, start no read.
  std::unique_ptr<LabCasesDuePage> openDue(bool watched = true) {
    LabCasesDuePageDeps deps;
    deps.operations = operations_.get();
    deps.labCases = watched ? labCases_.get() : nullptr;
    deps.patients = watched ? patients_.get() : nullptr;
    deps.labMember = [this] { return session_.role == UserRole::lab; };
    deps.allowsLocation = [](const QString&) { return true; };
    deps.staffBy = [](QWidget*, const std::optional<QString>& id) -> std::optional<QString> {
      return id ? std::optional<QString>(QStringLiteral("By Dr Owner")) : std::nullopt;
    };
    auto page = std::make_unique<LabCasesDuePage>(std::move(deps));
    page->resize(1200, 800);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return !page->showsProgress(); }));
    return page;
  }
  static const LabDueTile* due(LabCasesDuePage& page, const QString& id) { return page.tileFor(id); }
  static LabDueTexts textsOf(LabCasesDuePage& page, const QString& id) {
    return labDueTexts(*page.tileFor(id), AppDate::isFa(page.list()));
  }
  static void clickReceived(LabCasesDuePage& page, const QString& id) {
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, page.receivedRect(id).center());
  }
};

TEST_F(LabCasesDuePageTest, CasesDueWithinAWeekOrLateAreListedWithTheirLabels) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  putCase(QStringLiteral("late3"), QStringLiteral("p1"), day(-3));
  putCase(QStringLiteral("late1"), QStringLiteral("p1"), day(-1));
  putCase(QStringLiteral("today"), QStringLiteral("p1"), day(0));
  putCase(QStringLiteral("in7"), QStringLiteral("p1"), day(7));
  putCase(QStringLiteral("in8"), QStringLiteral("p1"), day(8));
  putCase(QStringLiteral("back"), QStringLiteral("p1"), day(-2), QStringLiteral("Received"));
  putCase(QStringLiteral("stranger"), QStringLiteral("nobody"), day(2));
  auto page = openDue();
  EXPECT_EQ(page->shownIds(), (QStringList{"late3", "late1", "today", "stranger", "in7"}));
  const struct {
    const char* id;
    QString en, fa;
    QColor OrvaneColors::*tone;
  } cases[] = {
      {"late3", QStringLiteral("3 days overdue"), QStringLiteral("\u06f3 روز از موعد گذشته"), &OrvaneColors::danger},
      {"late1", QStringLiteral("1 day overdue"), QStringLiteral("\u06f1 روز از موعد گذشته"), &OrvaneColors::danger},
      {"today", QStringLiteral("Due today"), QStringLiteral("سررسید امروز"), &OrvaneColors::warn},
      {"in7", QString(), QString(), &OrvaneColors::brand},
  };
  for (const auto& c : cases) {
    const QString id = QString::fromLatin1(c.id);
    ASSERT_TRUE(due(*page, id)) << c.id;
    const LabDueTexts texts = textsOf(*page, id);
    EXPECT_EQ(texts.label, c.en) << c.id;
    EXPECT_EQ(texts.tone, c.tone) << c.id;
    EXPECT_EQ(labDueTexts(*due(*page, id), true).label, c.fa) << c.id;
  }
  EXPECT_EQ(textsOf(*page, QStringLiteral("late3")).line,
            QStringLiteral("Jan 17, 2026 · \u2068Apex Lab\u2069 · By Dr Owner"));
  // A patient this device does not hold: unknown, and nothing to open.
  EXPECT_EQ(textsOf(*page, QStringLiteral("stranger")).title, QStringLiteral("Unknown patient"));
  EXPECT_FALSE(due(*page, QStringLiteral("stranger"))->opensPatient);
  EXPECT_TRUE(due(*page, QStringLiteral("today"))->opensPatient);
  // The received button sits inside its card, at the end where the line reads.
  ASSERT_TRUE(waitUntil([&] { return !page->cardRect(QStringLiteral("today")).isEmpty(); }));
  const QRect card = page->cardRect(QStringLiteral("today"));
  const QRect received = page->receivedRect(QStringLiteral("today"));
  EXPECT_TRUE(card.contains(received));
  EXPECT_GT(received.center().x(), card.center().x());
}

TEST_F(LabCasesDuePageTest, MarkedReceivedWithOneTapAndUndoneToTheStoredText) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  putCase(QStringLiteral("c1"), QStringLiteral("p1"), day(-1), QStringLiteral("sent"));
  auto page = openDue();
  ASSERT_TRUE(due(*page, QStringLiteral("c1")));
  clickReceived(*page, QStringLiteral("c1"));
  ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("c1"))->status == u"Received"; }));
  ASSERT_TRUE(waitUntil([&] { return page->shownIds().isEmpty(); }));
  // The list follows the stored row through its watch, which can read it
  // again before the tap's own flow resumes and says what it did.
  ASSERT_TRUE(waitUntil([&] { return !noticeText(page.get()).isEmpty(); }));
  EXPECT_EQ(noticeText(page.get()), QStringLiteral("Lab case for \u2068Sara Karimi\u2069 marked Received"));
  const auto undo = noticeAction(page.get());
  ASSERT_TRUE(undo);
  undo->onPressed();
  ASSERT_TRUE(waitUntil([&] { return page->shownIds().size() == 1; }));
  EXPECT_EQ(row(QStringLiteral("c1"))->status, QStringLiteral("sent"));

  // Moved on another device while its card still shows: nothing is written;
  // deleted: said so.
  const LabCaseDue shown = due(*page, QStringLiteral("c1"))->due;
  runTask(labCases_->updateStatus(QStringLiteral("c1"), QStringLiteral("Seated")));
  clearNotices(page.get());
  runTask(page->markReceived(shown));
  EXPECT_EQ(noticeText(page.get()),
            QStringLiteral("The lab case for \u2068Sara Karimi\u2069 is already Seated \u2014 nothing was changed."));
  EXPECT_EQ(row(QStringLiteral("c1"))->status, QStringLiteral("Seated"));
  putCase(QStringLiteral("c2"), QStringLiteral("p1"), day(1));
  ASSERT_TRUE(waitUntil([&] { return due(*page, QStringLiteral("c2")); }));
  const LabCaseDue shownThenDeleted = due(*page, QStringLiteral("c2"))->due;
  runTask(labCases_->deleteLabCase(QStringLiteral("c2")));
  clearNotices(page.get());
  runTask(page->markReceived(shownThenDeleted));
  EXPECT_EQ(noticeText(page.get()), QStringLiteral("This lab case has been deleted."));
}

TEST_F(LabCasesDuePageTest, ABurstOfChangesDuringALoadCausesExactlyOneMore) {
  auto page = openDue(false);
  ASSERT_TRUE(waitUntil([&] { return page->emptyState()->isVisible(); }));
  EXPECT_EQ(page->emptyState()->title(), QStringLiteral("Nothing due back in the next 7 days"));
  ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
  const int before = page->loadsStarted();
  page->reload();
  EXPECT_TRUE(page->loading());
  for (int i = 0; i < 10; ++i) page->reload();
  ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
  EXPECT_EQ(page->loadsStarted(), before + 2);
}

TEST_F(LabCasesDuePageTest, ALabTechnicianSeesNoAuthorAndThePageInEveryLook) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  addPatient(QStringLiteral("p2"), QStringLiteral("\u0645\u0631\u06cc\u0645"),
             QStringLiteral("\u0627\u062d\u0645\u062f\u06cc"));
  putCase(QStringLiteral("a"), QStringLiteral("p1"), day(-3));
  putCase(QStringLiteral("b"), QStringLiteral("p2"), day(0), QStringLiteral("Sent"), QStringLiteral("Noor Lab"));
  putCase(QStringLiteral("c"), QStringLiteral("p1"), day(5), QStringLiteral("Sent"), QStringLiteral("Bright Lab"));
  auto page = openDue();
  ASSERT_EQ(page->shownIds().size(), 3);
  shootEveryLook(QStringLiteral("lab_cases"), QStringLiteral("due"), page.get(),
                 [&](bool fa, bool dark) { applyLook(page.get(), fa, dark); });
  session_.role = UserRole::lab;
  page->reload();
  ASSERT_TRUE(waitUntil([&] { return !textsOf(*page, QStringLiteral("a")).line.contains(u"By Dr Owner"); }));
}

// A card's texts are worked out once for its record: painting the list
// again, as scrolling and the pointer do, works none out; a new language
// reaches every card.
TEST_F(LabCasesDuePageTest, PaintingTheCardsAgainWorksOutNoText) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  putCase(QStringLiteral("a"), QStringLiteral("p1"), day(-3));
  putCase(QStringLiteral("b"), QStringLiteral("p1"), day(0));
  auto page = openDue();
  ASSERT_TRUE(waitUntil([&] { return !page->cardRect(QStringLiteral("b")).isEmpty(); }));
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    applyLook(page.get(), fa, false);
    ASSERT_TRUE(waitUntil([&] {
      return page->shownTexts(QStringLiteral("b"))
          .value(1)
          .startsWith(fa ? QStringLiteral("۳۰ دی") : QStringLiteral("Jan 20"));
    })) << page->shownTexts(QStringLiteral("b")).value(1).toStdString();
    page->list()->viewport()->grab();
    const int worked = labDueTextsWorkedOut();
    for (int i = 0; i < 3; ++i) {
      page->list()->viewport()->grab();
      page->shownTexts(QStringLiteral("a"));
    }
    EXPECT_EQ(labDueTextsWorkedOut(), worked);
  }
  applyLook(page.get(), false, false);
}

// The clinic's day decides, not the device's: just before and just after
// the clinic's midnight (Tehran) the device (Los Angeles) is still at noon of
// the same day, yet the list and its labels move on with the clinic.
TEST_F(LabCasesDuePageTest, TheClinicsMidnightTurnsTheListNotTheDevices) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  putCase(QStringLiteral("jan20"), QStringLiteral("p1"), day(0));
  putCase(QStringLiteral("jan21"), QStringLiteral("p1"), day(1));
  putCase(QStringLiteral("jan28"), QStringLiteral("p1"), day(8));
  const struct {
    int day, hour, minute;
    QStringList ids;
    QStringList labels;
  } cases[] = {
      {20, 23, 50, {"jan20", "jan21"}, {"Due today", ""}},
      {21, 0, 10, {"jan20", "jan21", "jan28"}, {"1 day overdue", "Due today", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    clock_.set(clinicAt(2026, 1, c.day, c.hour, c.minute));
    auto page = openDue();
    QStringList labels;
    for (const QString& id : page->shownIds()) labels << textsOf(*page, id).label;
    EXPECT_EQ(page->shownIds(), c.ids);
    EXPECT_EQ(labels, c.labels);
  }
}

// Names longer than a narrow card are cut with "…" in their own script, the
// whole name kept for reading aloud, and the card stays inside the window.
TEST_F(LabCasesDuePageTest, LongNamesAreCutWithAnEllipsisInEitherLanguage) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Alexandrina Maximiliana"), QStringLiteral("Montgomery-Fitzgerald"));
  addPatient(QStringLiteral("p2"), QStringLiteral("مریم‌السادات فاطمه‌زهرا"),
             QStringLiteral("حسینی‌نژاد طباطبایی‌فر"));
  putCase(QStringLiteral("a"), QStringLiteral("p1"), day(2), QStringLiteral("Sent"),
          QStringLiteral("Northern Precision Ceramics and Implant Laboratory"));
  putCase(QStringLiteral("b"), QStringLiteral("p2"), day(3), QStringLiteral("Sent"),
          QStringLiteral("لابراتوار دندانسازی پیشرفتهٔ سرامیک و ایمپلنت شمال"));
  auto page = openDue();
  page->resize(420, 700);
  for (const bool fa : {false, true}) {
    applyLook(page.get(), fa, false);
    for (const char* id : {"a", "b"}) {
      const QString key = QString::fromLatin1(id);
      ASSERT_TRUE(due(*page, key));
      // The ellipsis stays inside the name's isolation marks, joined to a Persian letter before it.
      ASSERT_TRUE(waitUntil([&] { return page->shownTexts(key).value(0).contains(QChar(0x2026)); }))
          << id << " fa=" << fa << ": " << page->shownTexts(key).value(0).toStdString();
      EXPECT_TRUE(page->shownTexts(key).value(1).contains(QChar(0x2026)))
          << id << ": " << page->shownTexts(key).value(1).toStdString();
      // The whole name is what is read aloud.
      EXPECT_EQ(page->list()->model()->index(page->shownIds().indexOf(key), 0).data().toString(),
                due(*page, key)->due.patientName);
      const QRect card = page->cardRect(key);
      EXPECT_LE(page->list()->viewport()->mapTo(page.get(), QPoint(card.right(), 0)).x(), page->width()) << id;
    }
  }
  applyLook(page.get(), false, false);
}

}  // namespace
}  // namespace qiv::test
