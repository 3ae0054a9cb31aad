// Every sheet the app opens over a window too small for it, in English and
// Persian: its title and its actions stand inside the window, and stay where
// they are when its body is scrolled to its end.

#include "presentation/features/communication/communication_entry_sheet.h"
#include "presentation/features/insurance/coverage_rules_editor.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/inventory/inventory_history_sheet.h"
#include "presentation/features/inventory/material_picker_sheet.h"
#include "presentation/features/ledger/ledger_entry_sheet.h"
#include "presentation/features/patient_status/patient_status_menu.h"
#include "presentation/features/schedule/gap_fill_sheet.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "presentation/features/today/insurance_expiring_sheet.h"
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/plan_materials_editor.h"
#include "presentation/features/treatment_plan/procedure_picker.h"
#include "presentation/features/waitlist/request_editor.h"
#include "support/backend/run_task.h"
#include "support/sheet_pin_check.h"
#include "support/ui_test_helpers.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace qiv::test {
namespace {

// A window shorter than any sheet's content.
constexpr QSize kSmallWindow(900, 260);

QString pinLongText(int lines) {
  QStringList all;
  for (int i = 1; i <= lines; ++i) all << QStringLiteral("Line %1 of what was written down for the record").arg(i);
  return all.join(u'\n');
}

// A payment with a negative amount, a reversal as its correction and printing allowed. The
// twelve-line description supplies the height.
LedgerEntrySheet::Input pinLedgerEntry() {
  LedgerEntrySheet::Input in;
  in.entry.id = QStringLiteral("l1");
  in.entry.patientId = QStringLiteral("p1");
  in.entry.type = QStringLiteral("Payment");
  in.entry.amount = Money::fromReal(-250);
  in.entry.date = DateTime::local(2026, 12, 1, 10);
  in.entry.description = pinLongText(12);
  in.correction.action = LedgerCorrectionAction::reverse;
  in.canPrint = true;
  in.recordedBy = QStringLiteral("Dr Rahimi");
  return in;
}

// A sent message whose thirty-line body far exceeds the 260 pixels of the window, so the subject
// and the actions hold their place only if the body scrolls by itself.
CommunicationEntry pinMessage() {
  CommunicationEntry e;
  e.id = QStringLiteral("c1");
  e.patientId = QStringLiteral("p1");
  e.channel = QStringLiteral("sms");
  e.subject = QStringLiteral("Visit reminder");
  e.body = pinLongText(30);
  e.status = QStringLiteral("sent");
  e.sentAt = DateTime::local(2026, 12, 1, 10);
  return e;
}

// The id "line1" is also the one the rows of pinMaterials carry, so the plan sheets receive a line
// and materials that belong together. Change both or neither.
TreatmentPlanItem pinPlanLine() {
  TreatmentPlanItem line;
  line.id = QStringLiteral("line1");
  line.planId = QStringLiteral("plan1");
  line.toothNumber = 16;
  line.procedureCode = QStringLiteral("D2391");
  line.description = QStringLiteral("Composite, one surface");
  line.fee = Money::fromReal(1500);
  return line;
}

// Eight materials, m1 to m8, each for its own stock item, item1 to item8. The braces fill
// TreatmentMaterial by position, so a member added or moved in that struct shifts these values.
std::vector<TreatmentMaterial> pinMaterials() {
  std::vector<TreatmentMaterial> all;
  for (int i = 1; i <= 8; ++i)
    all.push_back({QStringLiteral("m%1").arg(i),
                   QStringLiteral("line1"),
                   QStringLiteral("item%1").arg(i),
                   QStringLiteral("Material %1").arg(i),
                   1,
                   QStringLiteral("pcs"),
                   0,
                   {}});
  return all;
}

// Eight rules with distinct codes and the same percentage: the number of rows matters to the
// check, not what they cover.
QList<CoverageRule> pinRules() {
  QList<CoverageRule> rules;
  for (const char* code : {"D0120", "D1110", "D2391", "D2740", "D3310", "D7140", "D4341", "D1206"}) {
    CoverageRule r;
    r.code = QString::fromLatin1(code);
    r.percent = 70;
    rules << r;
  }
  return rules;
}

using PinOpen = std::function<QCoro::Task<>(QWidget* host)>;

// One sheet to check: how to open it, which parts must stay in view and how tall the window is.
// The table below fills it by position, so the member with a default has to stay last.
struct PinCase {
  const char* name;
  PinOpen open;
  // The part before the colon also goes into the screenshot's name, so two cases that share it
  // would share a name.
  const char* title;
  const char* actions;  // none: the sheet's rows are its actions, or its close is the sheet's own
  // Two cases lower this, the material picker to 130 and the patient status menu to 170. The
  // window has to stay shorter than the content, or the check would pass without any scrolling.
  int windowHeight = kSmallWindow.height();
};

// Each opener is a coroutine that awaits the sheet it shows, so the data it builds lives in the
// coroutine's frame and stays valid for as long as the sheet's task runs. None of the lambdas
// captures anything; all they need from outside is the host.
std::vector<PinCase> pinCases() {
  return {
      {"ledger entry", [](QWidget* host) -> QCoro::Task<> { co_await showLedgerEntrySheet(host, pinLedgerEntry()); },
       "ledgerEntrySheet:heading", "ledgerEntrySheet:actions"},
      {"message log entry",
       [](QWidget* host) -> QCoro::Task<> { co_await showCommunicationEntrySheet(host, true, pinMessage(), true); },
       "commsEntry:subject", "commsEntry:actions"},
      {"plan line",
       [](QWidget* host) -> QCoro::Task<> {
         // Passes the same line and materials as the completion case below, but names no actions
         // part, so the title alone is given to the check.
         co_await showPlanItemSheet(host, pinPlanLine(), pinMaterials(), 3, false);
       },
       "planLine:title", nullptr},
      {"plan line completion",
       [](QWidget* host) -> QCoro::Task<> {
         co_await showCompleteItemSheet(host, pinPlanLine(), pinMaterials(), PlanSheetDeps{});
       },
       "planComplete:title", "planComplete:actions"},
      {"plan line materials",
       [](QWidget* host) -> QCoro::Task<> { co_await showMaterialsEditorSheet(host, pinMaterials(), nullptr); },
       "planMaterials:title", "planMaterials:actions"},
      {"material picker", [](QWidget* host) -> QCoro::Task<> { co_await showMaterialPicker(host, nullptr, {}); },
       "materialPicker:title", nullptr, 130},
      {"treatment picker",
       [](QWidget* host) -> QCoro::Task<> {
         ProcedurePickerDeps deps;
         // The built-in catalogue fills the list, so the picker has rows without a database behind
         // it.
         deps.catalog = ProcedureCatalog::builtIn();
         co_await showProcedurePicker(host, deps);
       },
       "procedurePicker:title", "procedurePicker:actions"},
      {"stock history",
       [](QWidget* host) -> QCoro::Task<> {
         InventoryItem item;
         // An id and a name are all that is set; the history context is left at its defaults.
         item.id = QStringLiteral("item1");
         item.name = QStringLiteral("Gauze");
         co_await showInventoryHistorySheet(host, item, InventoryHistoryContext{});
       },
       "inventoryHistory:title", nullptr},
      {"expiring insurance",
       [](QWidget* host) -> QCoro::Task<> {
         InsuranceExpiringSheetDeps deps;
         // Stands in for the stored coverages: it ignores the date it is asked about and returns
         // the same twelve rows every time.
         deps.list = [](DateTime) -> QCoro::Task<QList<ExpiringCoverage>> {
           QList<ExpiringCoverage> rows;
           for (int i = 1; i <= 12; ++i) {
             ExpiringCoverage row;
             row.coverage.id = QStringLiteral("cov%1").arg(i);
             row.coverage.patientId = QStringLiteral("patient%1").arg(i);
             row.coverage.payerNameEn = QStringLiteral("Tamin");
             row.coverage.payerNameFa = QStringLiteral("تأمین اجتماعی");
             // The remainder keeps the days between 20 and 24 December: row 1 falls on the 21st,
             // row 5 on the 20th and row 12 on the 22nd. All of them lie after the fixed "now" of
             // the 19th below.
             row.coverage.expiryDate = DateTime::local(2026, 12, 20 + i % 5, 10);
             row.patientName = QStringLiteral("Patient %1").arg(i);
             rows << row;
           }
           co_return rows;
         };
         // A fixed clock keeps the sheet's content the same on whatever day the test runs.
         deps.now = [] { return DateTime::local(2026, 12, 19, 10); };
         co_await showInsuranceExpiringSheet(host, deps);
       },
       "insuranceExpiring:title", nullptr},
      {"coverage rules",
       [](QWidget* host) -> QCoro::Task<> { co_await showCoverageRulesSheet(host, 30.0, pinRules()); },
       "coverageRules:title", "coverageRules:actions"},
      {"insurer contract",
       [](QWidget* host) -> QCoro::Task<> {
         PayerContract contract;
         contract.id = QStringLiteral("k1");
         // Both names are filled because every case is opened once in English and once in Persian.
         contract.payerNameEn = QStringLiteral("Tamin");
         contract.payerNameFa = QStringLiteral("تأمین اجتماعی");
         co_await showContractEditor(host, contract, false);
       },
       "contract:title", "contract:save"},
      {"waitlist request",
       [](QWidget* host) -> QCoro::Task<> {
         RequestEditorDeps deps;
         // The clock is the one dependency set here, and the two empty optionals leave the editor
         // without starting values.
         deps.clock = [] { return DateTime::local(2026, 12, 19, 10); };
         co_await showRequestEditor(host, deps, std::nullopt, std::nullopt);
       },
       "requestEditor:title", "requestEditor:actions"},
      {"free slot",
       [](QWidget* host) -> QCoro::Task<> {
         GapFillServices services;
         services.clock = [] { return DateTime::local(2026, 12, 19, 18); };
         co_await showGapFillSheet(host, services, 30, QStringLiteral("op1"), DateTime::local(2026, 12, 19, 9));
       },
       "gapFill:title", nullptr},
      {"patient status",
       [](QWidget* host) -> QCoro::Task<> {
         Patient patient;
         // The id is the only detail given, and the dependencies stay at their defaults. The menu
         // gets the lower window of 170.
         patient.id = QStringLiteral("p1");
         co_await showPatientStatusMenu(host, patient, PatientStatusDeps{});
       },
       "statusSheet:title", nullptr, 170},
      {"sync status", [](QWidget* host) -> QCoro::Task<> { co_await showSyncStatusSheet(host, SyncSheetServices{}); },
       "syncSheet:title", "syncSheet:actions"},
  };
}

TEST(SheetPinsTest, TitlesAndActionsStayInViewWhileTheBodyScrollsOnASmallWindow) {
  for (const PinCase& c : pinCases())
    for (const bool fa : {false, true}) {
      // The checks run inside a shared helper, so without this trace a failure would not tell
      // which sheet or language it came from. It reads, for example, "ledger entry (fa)".
      SCOPED_TRACE(std::string(c.name) + (fa ? " (fa)" : " (en)"));
      // Keeps what stands before the colon: "ledgerEntrySheet:heading" in Persian gives
      // "sheet_pins_ledgerEntrySheet_fa". A case without a title would pass an empty name.
      const QString shot = c.title ? QStringLiteral("sheet_pins_%1_%2")
                                         .arg(QString::fromLatin1(c.title).section(u':', 0, 0), fa ? u"fa" : u"en")
                                   : QString();
      expectSheetPartsStayInView(c.open, c.title, c.actions, QSize(kSmallWindow.width(), c.windowHeight), fa, shot);
    }
}

}  // namespace
}  // namespace qiv::test
