// The expiring-insurance sheet over a worklist the test hands it: the states
// of its one load, the rows' words in either language, the household line's
// isolates, and a tap that closes the sheet and opens the holder's page.

#include "presentation/features/today/insurance_expiring_sheet.h"
#include "support/backend/run_task.h"

#include "core/errors/app_exception.h"

#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

namespace qiv::test {
namespace {

// The patient id is derived from the coverage id, so a row made with "c2" belongs to "patient-c2",
// the id the tap test expects to be opened. The expired flag is not worked out from the expiry
// date: a caller passes both and must keep them in agreement.
ExpiringCoverage sheetRow(const QString& id, const QString& holder, bool expired, std::optional<DateTime> expiry,
                          QStringList coming = {}) {
  ExpiringCoverage row;
  row.coverage.id = id;
  row.coverage.patientId = QStringLiteral("patient-") + id;
  row.coverage.payerNameEn = QStringLiteral("Tamin");
  row.coverage.payerNameFa = QStringLiteral("تأمین اجتماعی");
  row.coverage.expiryDate = expiry;
  row.patientName = holder;
  row.expired = expired;
  row.membersComing = std::move(coming);
  return row;
}

class InsuranceExpiringSheetTest : public ::testing::Test {
 protected:
  // Runs the whole flow up to the end of the load: a visible host, the sheet's coroutine, then a
  // wait until the sheet has left "loading". The result is null when no such sheet appears within
  // ten seconds, so callers assert on it before using it.
  InsuranceExpiringSheet* open(QList<ExpiringCoverage> rows, bool fails = false) {
    // A second call replaces the host, which destroys the first one, and both flows report through
    // the same closed_ flag. A test that opens twice must therefore see the first sheet closed
    // before it calls this again.
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 700);
    host_->show();
    InsuranceExpiringSheetDeps deps;
    // Because the body contains co_return it is a coroutine even on the failing path: the
    // exception is stored in the task and comes out where the sheet awaits it, not at the call.
    deps.list = [rows, fails](DateTime) -> QCoro::Task<QList<ExpiringCoverage>> {
      if (fails) throw AppException(QStringLiteral("worklist down"));
      QList<ExpiringCoverage> copy = rows;
      co_return copy;
    };
    deps.now = [] { return DateTime::local(2026, 12, 19, 10); };
    deps.openPatient = [this](const QString& id) { opened = id; };
    closed_ = false;
    // Everything the coroutine needs comes in as a parameter, which is kept in its frame. The
    // lambda object itself is a temporary gone at the end of the statement, so a captured value
    // would dangle after the first suspension.
    pending_.push_back([](QWidget* host, InsuranceExpiringSheetDeps d, bool* closed) -> QCoro::Task<> {
      co_await showInsuranceExpiringSheet(host, std::move(d));
      *closed = true;
    }(host_.get(), deps, &closed_));
    InsuranceExpiringSheet* sheet = nullptr;
    (void)waitUntil(
        [&] {
          // The sheet is looked for below each visible top-level window, since the flow hands back
          // no pointer to it.
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = w->findChild<InsuranceExpiringSheet*>(); s && w->isVisible()) sheet = s;
          return sheet && sheet->shown() != u"loading";
        },
        std::chrono::seconds(10));
    return sheet;
  }
  // The sheets' awaits, held until the test ends.
  std::vector<QCoro::Task<>> pending_;
  // Members are destroyed in reverse order, so the host goes while pending_ still holds the tasks.
  // Swapping the two declarations would drop the task handles first.
  std::unique_ptr<QWidget> host_;
  bool closed_ = false;
  QString opened;
};

TEST_F(InsuranceExpiringSheetTest, RowsSayWhatRunsOutAndATapOpensTheHoldersInsurancePage) {
  InsuranceExpiringSheet* sheet = open({sheetRow("c1", "Sara Ahmadi", true, DateTime::local(2026, 12, 18)),
                                        sheetRow("c2", "Reza Moradi", false, DateTime::local(2027, 1, 17),
                                                 {QStringLiteral("مریم مرادی"), QStringLiteral("Ali Moradi")})});
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->shown(), QStringLiteral("list"));
  ASSERT_EQ(sheet->cards().size(), 2);
  const QString expired = sheet->cardText(0);
  EXPECT_TRUE(expired.contains(QStringLiteral("Sara Ahmadi")));
  EXPECT_TRUE(expired.contains(QStringLiteral("expired")));
  EXPECT_FALSE(expired.contains(QStringLiteral("Valid until")));
  const QString coming = sheet->cardText(1);
  EXPECT_TRUE(coming.contains(QStringLiteral("Tamin · Valid until Jan 17, 2027"))) << coming.toStdString();
  // Each name sits between U+2068 and U+2069, which isolate its direction. Without them a Persian
  // name next to a Latin one could pull the separator or the neighbouring text out of order.
  EXPECT_TRUE(coming.contains(
      QString::fromUtf16(u"Family policy — coming in: \u2068مریم مرادی\u2069 · \u2068Ali Moradi\u2069")))
      << coming.toStdString();
  EXPECT_FALSE(coming.contains(QStringLiteral("expired")));
  shootEveryLook(QStringLiteral("insurance_sheet"), QStringLiteral("rows"), sheet->window(),
                 [&](bool fa, bool dark) { applyLook(sheet->window(), fa, dark); });
  // The index counts rows as they are listed, so 1 is the row "c2". The flag is awaited first
  // because it is set only once the sheet's own await has returned.
  sheet->openRow(1);
  ASSERT_TRUE(waitUntil([&] { return closed_; }, std::chrono::seconds(10)));
  EXPECT_EQ(opened, QStringLiteral("patient-c2"));
}

TEST_F(InsuranceExpiringSheetTest, EmptyAndFailedLoadsSayWhy) {
  InsuranceExpiringSheet* empty = open({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->shown(), QStringLiteral("empty"));
  // Popping the window ends the first flow. The wait after it matters: open() resets closed_ and
  // replaces the host, which must not happen under a sheet still closing.
  qobject_cast<GlassSheet*>(empty->window())->pop();
  ASSERT_TRUE(waitUntil([&] { return closed_; }, std::chrono::seconds(5)));
  InsuranceExpiringSheet* failed = open({}, true);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->shown(), QStringLiteral("error"));
  // Neither the dismissed empty sheet nor the failed load may have sent the user to a patient's
  // page.
  EXPECT_TRUE(opened.isEmpty());
  // In Persian the date is Jalali and the parts join with the Persian separator.
  EXPECT_EQ(InsuranceExpiringSheet::subtitle(sheetRow("c", "x", false, DateTime::local(2026, 12, 19)), true),
            QString::fromUtf16(u"تأمین اجتماعی، اعتبار تا ۲۸ آذر ۱۴۰۵"));
  qobject_cast<GlassSheet*>(failed->window())->pop();
  ASSERT_TRUE(waitUntil([&] { return closed_; }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace qiv::test
