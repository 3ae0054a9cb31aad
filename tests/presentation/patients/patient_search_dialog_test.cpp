/*
 * Drives the patient search dialog with typed queries against a patient store and, in the last
 * test, with a search function whose delay and failure the test controls. The fixture saves 36
 * patients, dialog() builds a shown dialog and type() replaces its query. Searches end
 * asynchronously, so the fixture tests wait for loading() to fall before they read the ids a
 * search has found.
 */
#include "presentation/features/patients/patient_search_dialog.h"

#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;
using test::waitUntil;

// QTest::keyClicks turns characters into Latin-1, which would lose Persian letters and digits.
// Here each press carries its character as the event's text, and no release is sent.
void typeInto(QWidget* field, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &press);
  }
}

class PatientSearchDialogTest : public PatientFixture {
 protected:
  void SetUp() override {
    PatientFixture::SetUp();
    QList<Patient> people;
    // 35 Rahimis (roster order is by last, then first name) and one other.
    for (int k = 0; k < 35; ++k) {
      // Zero padding makes text order equal number order: k = 7 gives r07 and Ali07. Unpadded,
      // Ali10 would sort before Ali2.
      Patient p = patient(QStringLiteral("r%1").arg(k, 2, 10, QLatin1Char('0')),
                          QStringLiteral("Ali%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("Rahimi"));
      // Seven padded digits after the prefix: k = 7 gives 09120000007.
      p.phoneNumber = QStringLiteral("0912%1").arg(k, 7, 10, QLatin1Char('0'));
      people << p;
    }
    Patient sara = patient(QStringLiteral("s"), QStringLiteral("سارا"), QStringLiteral("احمدی"));
    // Starts with 0935 while the others start with 0912, so a few leading digits already single
    // her out.
    sara.phoneNumber = QStringLiteral("09351112233");
    sara.fileNumber = QStringLiteral("1402");
    people << sara;
    runTask(device_->patients->savePatients(people));
  }
  // Locale and direction are set on the host first, because they can reach the dialog just through
  // the parent given to its constructor.
  std::unique_ptr<PatientSearchDialog> dialog(bool fa, std::optional<QString> exclude = {}) {
    auto host = std::make_unique<QWidget>();
    if (fa) {
      host->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      host->setLayoutDirection(Qt::RightToLeft);
    }
    auto d = std::make_unique<PatientSearchDialog>(*device_->patients, std::move(exclude), host.get());
    // Taken off its host, the dialog is owned by the returned unique_ptr alone; a parent would
    // delete its child too.
    d->setParent(nullptr, Qt::Dialog);
    hosts_.push_back(std::move(host));
    d->show();
    return d;
  }
  // Clears the old query by selecting and deleting it, then types, so the field is edited by key
  // events as a user would do it.
  void type(PatientSearchDialog& d, const QString& text) {
    QLineEdit* line = d.searchField()->lineEdit();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    typeInto(line, text);
  }
  static void shot(QWidget* w, const QString& name) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    test::savePicture(w->grab(), dir + u'/' + name + QStringLiteral(".png"));
  }
  std::vector<std::unique_ptr<QWidget>> hosts_;
};

TEST_F(PatientSearchDialogTest, ListsTheFirstTwentyMatchesInRosterOrderWithoutTheEditedPatient) {
  auto d = dialog(false, QStringLiteral("r00"));
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Please select a patient."));
  type(*d, QStringLiteral("rahimi"));
  // Checked before the event loop runs again: loading has to begin with the typing itself.
  EXPECT_TRUE(d->loading());
  ASSERT_TRUE(waitUntil([&] { return !d->loading(); }));
  QStringList expected;
  // With r00 excluded the twenty are r01 to r20. Cutting to twenty first and excluding afterwards
  // would leave nineteen, without r20.
  for (int k = 1; k <= 20; ++k) expected << QStringLiteral("r%1").arg(k, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(d->model().ids(), expected);

  // The excluded patient stays out even when the query names it exactly.
  type(*d, QStringLiteral("Ali00 Rahimi"));
  ASSERT_TRUE(waitUntil([&] { return !d->loading(); }));
  EXPECT_TRUE(d->model().ids().isEmpty());

  // Only spaces: the list empties and no spinner turns.
  type(*d, QStringLiteral("rahimi"));
  // Waits for a filled list, or the emptying checked next would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return !d->loading() && d->model().rowCount() == 20; }));
  type(*d, QStringLiteral("   "));
  // No wait here: blank input has to empty the list at once, without a search.
  EXPECT_FALSE(d->loading());
  EXPECT_EQ(d->model().rowCount(), 0);
  shot(d.get(), QStringLiteral("patient_search_dialog_empty_en"));
}

TEST_F(PatientSearchDialogTest, APersianPhoneOrFileNumberFindsThePatientAndARowPicksIt) {
  for (const bool fa : {false, true}) {
    auto d = dialog(fa);
    // Persian digits for 0935111, the start of her phone number, and for 1402, her file number.
    // Both are stored in Latin digits, so the search must treat the two scripts alike.
    for (const QString& query : {QStringLiteral("۰۹۳۵۱۱۱"), QStringLiteral("۱۴۰۲"), QStringLiteral("سارا")}) {
      type(*d, query);
      ASSERT_TRUE(waitUntil([&] { return !d->loading(); }));
      EXPECT_EQ(d->model().ids(), QStringList{QStringLiteral("s")}) << query.toStdString();
    }
    shot(d.get(), fa ? QStringLiteral("patient_search_dialog_fa") : QStringLiteral("patient_search_dialog_en"));
    if (fa) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("لطفاً یک بیمار انتخاب کنید."));
      type(*d, QStringLiteral("rahimi"));
      ASSERT_TRUE(waitUntil([&] { return !d->loading(); }));
      shot(d.get(), QStringLiteral("patient_search_dialog_list_fa"));
      // Goes back to the query that finds her, since the row clicked below must be in the list.
      type(*d, QStringLiteral("سارا"));
      ASSERT_TRUE(waitUntil([&] { return !d->loading(); }));
    }
    // A click on the row closes the dialog with that patient.
    RecordListView* list = d->results();
    const QRect row = list->visualRect(d->model().indexOf(QStringLiteral("s")));
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    // Where one click doesn't activate a row, the dialog is still open and a double click follows.
    if (d->isVisible()) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(d->chosen());
    EXPECT_EQ(d->chosen()->id, QStringLiteral("s"));
    EXPECT_EQ(d->result(), QDialog::Accepted);
  }
}

TEST(PatientSearchDialogOrderTest, AnOlderSearchEndingLastIsDroppedAndAFailedOneKeepsTheResults) {
  const auto one = [](const QString& id) {
    Patient p;
    p.id = id;
    p.firstName = id;
    return QList<Patient>{p};
  };
  // The query comes back as the patient's id, so the model shows which search filled it. It is
  // taken by value and thus survives the 200 ms pause of "old".
  PatientSearchDialog d(
      [&](QString query, qsizetype) -> QCoro::Task<QList<Patient>> {
        if (query == u"boom") throw std::runtime_error("store closed");
        if (query == u"old") co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        co_return one(query);
      },
      std::nullopt);
  d.show();
  // Both searches start before the event loop runs: "new" ends first while "old" is still
  // sleeping.
  d.search(QStringLiteral("old"));
  d.search(QStringLiteral("new"));
  ASSERT_TRUE(waitUntil([&] { return d.model().ids() == QStringList{QStringLiteral("new")}; }));
  // 300 ms is longer than the 200 ms of "old". Without this wait the next check would pass before
  // the late result had a chance to replace the list.
  QTest::qWait(300);  // the older search has ended meanwhile
  EXPECT_EQ(d.model().ids(), QStringList{QStringLiteral("new")});
  EXPECT_FALSE(d.loading());

  d.search(QStringLiteral("boom"));
  // The failure must still end the loading state, and the rows of "new" stay.
  ASSERT_TRUE(waitUntil([&] { return !d.loading(); }));
  EXPECT_EQ(d.model().ids(), QStringList{QStringLiteral("new")});
}

}  // namespace
}  // namespace qiv
