// The claim PDF as a user makes it: from the claim card's menu on the
// patient's claims page, saved in Downloads and read back.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/claim/claim_card.h"
#include "presentation/features/claim/claim_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/icon_button.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QUuid>

namespace qiv::test {
namespace {

// Finds the open claim menu among the application's top-level widgets, since a popup menu is a
// window of its own and not part of the page's layout. The object name tells it from other menus,
// and null means it is not showing yet, so the test can poll this.
QMenu* claimMenuShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible() && menu->objectName() == u"claimCard:actions")
      return menu;
  return nullptr;
}

TEST(WholeAppClaimPdf, TheClaimCardsPdfIsSavedAndReadsBackTheClaim) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The loop does not stop at a match, so the last active patient is used. While none is stored
    // the id stays empty and the wait asks again.
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));
  // The fees 900 and 300 add up to the "Total: 1,200" looked for in the PDF. The first line has
  // tooth 16 and the second has none, so both forms of a line are printed.
  const QList<ClaimLine> lines{{ClaimProcedure{"D2740", "Full-ceramic / zirconia crown", 900, 16}, std::nullopt},
                               {ClaimProcedure{"D1110", "Scaling & polishing", 300, std::nullopt}, std::nullopt}};
  QList<ClaimProcedure> procedures;
  for (const ClaimLine& l : lines) procedures.append(l.procedure);
  // A fresh UUID lets cardOf(claim.id) find this claim among any others the patient has.
  const InsuranceClaim claim{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                             .patientId = patient.id,
                             .claimDate = DateTime::now().truncatedToSeconds(),
                             .totalAmount = InsuranceClaim::totalOf(procedures).toReal(),
                             .proceduresList = ClaimBuilder::encodeLines(lines),
                             .payerName = QStringLiteral("Atlas Health"),
                             .memberId = QStringLiteral("AT-4471"),
                             .dateOfService = DateTime::now().truncatedToSeconds()};
  runTask(registry.get<ClaimRepository>().saveClaim(claim));

  const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  // Names already in the folder are noted before the export and taken out of the later listing, so
  // an older claim PDF is not mistaken for the new one.
  const QStringList before = downloads.entryList({QStringLiteral("claim*.pdf")}, QDir::Files);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/claims")));
  ClaimPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<ClaimPage>();
    return page && page->cardOf(claim.id);
  })) << app.location().toStdString();
  ClaimCard* card = page->cardOf(claim.id);
  ASSERT_TRUE(card->actions().contains(QStringLiteral("pdf"))) << card->actions().join(u',').toStdString();
  ASSERT_TRUE(app.click(card->menuButton()));
  QMenu* menu = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (menu = claimMenuShown()) != nullptr; }));
  QAction* pdf = nullptr;
  // The action is chosen by its data, not its label, so the choice does not depend on the language
  // shown.
  for (QAction* a : menu->actions())
    if (a->data().toString() == u"pdf") pdf = a;
  ASSERT_TRUE(pdf);
  pdf->trigger();
  QStringList made;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        made = downloads.entryList({QStringLiteral("claim*.pdf")}, QDir::Files);
        for (const QString& old : before) made.removeAll(old);
        // A file can appear in the folder before its content is written, so an empty one keeps the
        // wait going. The size check comes second because first() needs a list that is not empty.
        return made.size() == 1 && QFileInfo(downloads.filePath(made.first())).size() > 0;
      },
      60000))
      << downloads.path().toStdString();
  QFile file(downloads.filePath(made.first()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // simplified() turns each stretch of spaces and line breaks into one space, so a table row split
  // into columns can be compared as one text, such as the crown's code, name, tooth 16 and fee
  // 900.
  const QString text = PdfReadback(file.readAll()).text().simplified();
  // The demo's names are Persian, which the PDF shapes: its lines and total are compared.
  for (const QString& shown : {QStringLiteral("Insurance Claim"), QStringLiteral("Atlas Health"),
                               QStringLiteral("AT-4471"), QStringLiteral("D2740 Full-ceramic / zirconia crown 16 900"),
                               QStringLiteral("D1110 Scaling & polishing"), QStringLiteral("Total: 1,200")})
    EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " in: " << text.toStdString();
}

}  // namespace
}  // namespace qiv::test
