// The end-of-visit sheet's words and its gates: the heading with and
// without a name, each offer's row with its amount or day in both languages,
// "Not now" and the Undo row only with an undo; no reading at all for a
// change that ends no visit, in patient mode, or for a member with none of
// the four rights.

#include "presentation/features/follow_ups/end_of_visit_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "presentation/features/board/front_desk_seams.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using O = EndOfVisitOffer;

QStringList titles(const QList<FollowUpSheetRow>& rows) {
  QStringList out;
  for (const FollowUpSheetRow& r : rows) out << r.title;
  return out;
}

TEST(EndOfVisitSheet, TheRowsSayEachOfferInTheMembersLanguage) {
  EndOfVisitFacts facts;
  facts.recallDue = DateTime::local(2031, 11, 20);
  facts.balance = 120;
  const QList<O> all{O::bookNext, O::book, O::recall, O::pay, O::careSheet, O::followUp};
  EXPECT_EQ(titles(EndOfVisitSheet::rows(false, facts, all, true)),
            QStringList({"Book the next visit of the plan", "Book another visit",
                         "Book the check-up for " + AppDate::formatFor(facts.recallDue, false),
                         "Take a payment (" + MoneyContext(false).money(120.0) + " owed)", "Print the care sheet",
                         "Add a follow-up", "Not now", "Undo"}));
  const QStringList fa = titles(EndOfVisitSheet::rows(true, facts, {O::recall, O::pay}, false));
  EXPECT_EQ(fa, QStringList({QString::fromUtf16(u"ثبت نوبت مراجعهٔ دوره‌ای برای ") +
                                 AppDate::formatFor(facts.recallDue, true),
                             QString::fromUtf16(u"دریافت پرداخت (") + MoneyContext(true).money(120.0) +
                                 QString::fromUtf16(u" بدهی)"),
                             QString::fromUtf16(u"فعلاً نه")}));
  EXPECT_EQ(EndOfVisitSheet::heading(false, QStringLiteral("Sara Karimi")), "Before \u2068Sara Karimi\u2069 leaves");
  EXPECT_EQ(EndOfVisitSheet::heading(true, QStringLiteral("Sara Karimi")),
            QString::fromUtf16(u"پیش از رفتن \u2068Sara Karimi\u2069"));
  EXPECT_EQ(EndOfVisitSheet::heading(false, QString()), "Follow-ups");
  EXPECT_EQ(EndOfVisitSheet::heading(true, QString()), QString::fromUtf16(u"پیگیری‌ها"));
}

TEST(EndOfVisitSheet, NothingIsReadUnlessTheVisitEndsForAMemberWhoMayActOutsidePatientMode) {
  int reads = 0;
  int rightsAsked = 0;
  bool kiosk = false;
  bool rights = false;
  EndOfVisitSheetDeps deps;
  // The reading starts by asking the time; no store is given, so a read
  // that went on would fail the test.
  deps.now = [&] {
    ++reads;
    return DateTime::now();
  };
  deps.patientMode = [&] { return kiosk; };
  auto right = [&] {
    ++rightsAsked;
    return rights;
  };
  deps.canBook = right;
  deps.canSeeLedger = right;
  deps.canFollowUp = right;
  deps.canSeeProfile = right;
  EndOfVisitSheet sheet(deps);
  auto change = [](const char* from, const char* to) {
    return EndOfVisitRequest{
        QStringLiteral("a1"), QString::fromLatin1(from), QStringLiteral("p1"), QString::fromLatin1(to), {}};
  };
  runTask(sheet.maybeShow(nullptr, change("completed", "checked_out")));
  runTask(sheet.maybeShow(nullptr, change("in_chair", "no_show")));
  EXPECT_EQ(rightsAsked, 0) << "no visit ended";
  runTask(sheet.maybeShow(nullptr, change("in_chair", "completed")));
  EXPECT_EQ(rightsAsked, 4);
  EXPECT_EQ(reads, 0) << "a member with none of the rights";
  kiosk = true;
  rights = true;
  runTask(sheet.maybeShow(nullptr, change("in_chair", "completed")));
  EXPECT_EQ(rightsAsked, 4) << "patient mode shows nothing";
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace qiv::test
