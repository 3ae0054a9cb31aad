// The birthdays page over a patient store that answers as the test says:
// the cards, their lines in both languages, the empty state, and a failed
// read shown with Retry that a retry mends.

#include "presentation/features/birthdays/birthdays_page.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/recalls/outreach_list.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/error_view.h"

#include <gtest/gtest.h>
#include <QTest>
#include <stdexcept>

namespace qiv {
namespace {

// Runs a real BirthdaysPage over a scripted patient store and checks what its list shows. Each
// test sets the store's callback first, then opens the page through the fixture, which hands it
// the store, a fixed present moment and a clinic locale. The page reads through getAllPatients, so
// the callback decides whether the list ends up with cards, empty or in error. Reads finish
// through the event loop, so the tests wait for a state before touching any card or button. The
// other overrides exist to satisfy the interface and return empty answers, null watches or, in one
// case, an exception.
class ScriptedBirthdayPatients : public PatientRepository {
 public:
  // Must be set before a page is opened: calling an empty std::function throws
  // std::bad_function_call, which would look like a failed read.
  std::function<QList<Patient>()> all;
  int reads = 0;

  QCoro::Task<QList<Patient>> getAllPatients() override {
    // Counted before the callback runs, so a read that throws counts too. The exception is kept in
    // the task and reaches whoever awaits it.
    ++reads;
    co_return all();
  }
  QCoro::Task<std::optional<Patient>> getPatientById(QString) override { throw std::logic_error("unused"); }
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

class BirthdaysPageTest : public ::testing::Test {
 protected:
  // The zone provider is static, shared by the whole process, so TearDown clears it to keep Tehran
  // time out of later tests.
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void TearDown() override { ClinicClock::setZoneProvider({}); }

  // The birth date is given as a Gregorian day and stored as local midnight; Jalali dates are
  // converted by the caller.
  static Patient bornOnDay(const QString& id, const QString& first, const QString& last, const QDate& day) {
    Patient p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.status = QStringLiteral("active");
    p.dateOfBirth = DateTime::local(day.year(), day.month(), day.day());
    return p;
  }

  // The interface language and the clinic's locale are separate inputs, so a test can keep one and
  // change the other. The page holds pointers into the fixture and must be destroyed before it.
  std::unique_ptr<BirthdaysPage> open(bool persian, const QString& locale) {
    BirthdaysPageDeps deps;
    deps.patients = &patients_;
    // Copied, not referenced: the page can call this after open has returned.
    deps.clinicLocale = [locale] { return locale; };
    deps.now = [this] { return now_; };
    auto page = std::make_unique<BirthdaysPage>(std::move(deps));
    page->setLocale(persian ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    page->setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
    page->resize(900, 600);
    return page;
  }

  ScriptedBirthdayPatients patients_;
  // Noon of 10 Mehr 1404 on the clinic's clock.
  QDate today_ = JalaliDate{1404, 7, 10}.toGregorian();
  // Must stay declared after today_, since members are initialised in declaration order. 10 Mehr
  // 1404 is 2 October 2025.
  DateTime now_ = ClinicClock::instant(DateTime::local(today_.year(), today_.month(), today_.day(), 12, 0));
};

TEST_F(BirthdaysPageTest, CardsSayWhenAndHowOldInEitherLanguage) {
  // Someone born this many years before 1404 reaches exactly that age on their birthday in 1404:
  // 40 gives a birth year of 1364.
  const auto jalaliBirth = [](int years, int month, int day) {
    return JalaliDate{1404 - years, month, day}.toGregorian();
  };
  patients_.all = [&] {
    return QList<Patient>{bornOnDay("three", "Sara", "Amini", jalaliBirth(40, 7, 13)),
                          bornOnDay("today", "Reza", "Karimi", jalaliBirth(30, 7, 10)),
                          bornOnDay("blank", "", " ", jalaliBirth(20, 7, 11)),
                          bornOnDay("far", "Far", "Away", jalaliBirth(20, 8, 20))};
  };
  // The clinic's locale stays fa-IR in both rounds, so the same cards in the same order are
  // expected and only their wording differs.
  for (bool persian : {false, true}) {
    SCOPED_TRACE(persian ? "Persian" : "English");
    auto page = open(persian, QStringLiteral("fa-IR"));
    ASSERT_TRUE(test::waitUntil([&] { return page->list()->shown() == OutreachListView::Shown::list; }));
    // Sorted by days left (0, 1, 3), not in the store's order. "far" on 20 Aban is 40 days away,
    // 20 left in Mehr plus 20, and is left out.
    EXPECT_EQ(page->list()->shownIds(), (QStringList{"today", "blank", "three"}));
    WorklistCard* today = page->list()->cardOf("today");
    WorklistCard* blank = page->list()->cardOf("blank");
    WorklistCard* three = page->list()->cardOf("three");
    EXPECT_EQ(today->titleText(), u"Reza Karimi");
    // A last name of one space counts as no name, so the title falls back to a dash.
    EXPECT_EQ(blank->titleText(), u"—");
    // Today has the chip and no days text; the others have no chip.
    ASSERT_TRUE(today->trailing());
    EXPECT_EQ(today->trailing()->objectName(), u"todayChip");
    EXPECT_FALSE(three->trailing());
    const QString sep = persian ? QStringLiteral("، ") : QStringLiteral(" · ");
    // Two parts mean one separator; a days text beside the chip would make three.
    EXPECT_EQ(today->subtitleText().split(sep).size(), 2);
    if (persian) {
      EXPECT_TRUE(blank->subtitleText().contains(QString::fromUtf16(u"فردا")));
      EXPECT_TRUE(three->subtitleText().contains(QString::fromUtf16(u"۳ روز دیگر")));
      // The age closes the line, hence endsWith: 1404 - 1364 = 40, in Persian digits.
      EXPECT_TRUE(three->subtitleText().endsWith(QString::fromUtf16(u"۴۰ ساله می‌شود")));
    } else {
      EXPECT_TRUE(blank->subtitleText().contains(u"Tomorrow"));
      EXPECT_TRUE(three->subtitleText().contains(u"In 3 days"));
      EXPECT_TRUE(three->subtitleText().endsWith(u"Turns 40"));
    }
  }
}

TEST_F(BirthdaysPageTest, AFailedReadOffersRetryAndAnEmptyMonthSaysSo) {
  bool fail = true;
  // The return type has to be spelled out, as it can't be deduced from a braced list. fail is
  // captured by reference, so the test can mend the store while the page stays open.
  patients_.all = [&]() -> QList<Patient> {
    if (fail) throw std::runtime_error("disk");
    return {bornOnDay("far", "Far", "Away", JalaliDate{1380, 9, 1}.toGregorian())};
  };
  auto page = open(false, QString());
  ASSERT_TRUE(test::waitUntil([&] { return page->list()->shown() == OutreachListView::Shown::error; }));
  ASSERT_TRUE(page->list()->error()->retryButton());
  // Cleared before the click, because the retry may read at once.
  fail = false;
  QTest::mouseClick(page->list()->error()->retryButton(), Qt::LeftButton);
  // The mended read does return a patient, but 1 Azar is 51 days away. The empty state thus comes
  // from nobody being due soon, not from an empty store.
  ASSERT_TRUE(test::waitUntil([&] { return page->list()->shown() == OutreachListView::Shown::empty; }));
  EXPECT_EQ(patients_.reads, 2);
  // The refresh action reads again.
  page->refreshAction()->trigger();
  // The counter rises when a read starts, so loading is checked as well to be sure the third one
  // has ended.
  ASSERT_TRUE(test::waitUntil([&] { return patients_.reads == 3 && !page->loading(); }));
  EXPECT_EQ(page->list()->shown(), OutreachListView::Shown::empty);
}

}  // namespace
}  // namespace qiv
