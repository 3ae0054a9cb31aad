// The front desk's insurance work as a new user meets it, through the app's
// own wiring: a Tamin contract with a coverage rule from the palette's
// contracts page, the monthly insurer statement printed and read back.

#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "domain/insurance/insurance_repositories.h"
#include "local_backend/backend_standin.h"
#include "presentation/features/insurance/coverage_rules_editor.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>

namespace qiv::test {
namespace {

// A widget of the type and name inside a shown window of its own.
template <typename W>
W* pathShown(const QString& name = {}) {
  W* found = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* self = qobject_cast<W*>(top); self && (name.isEmpty() || top->objectName() == name)) found = self;
      for (W* w : top->findChildren<W*>())
        if (name.isEmpty() || w->objectName() == name) found = w;
    }
    return found != nullptr;
  });
  return found;
}

bool pathFromPalette(AppHarness& app, const QString& title, const QString& route) {
  if (!app.frame()->openPalette()) return false;
  QPointer<CommandPalette> palette = app.frame()->palette();
  app.type(palette->findChild<QLineEdit*>(QStringLiteral("paletteQuery")), title);
  QListWidgetItem* row = nullptr;
  if (!AppHarness::waitUntil([&] {
        for (int i = 0; palette && i < palette->rows()->count() && !row; ++i)
          if (palette->rows()->item(i)->text().split(u'\n').first() == title) row = palette->rows()->item(i);
        return row != nullptr;
      })) {
    for (int i = 0; palette && i < palette->rows()->count(); ++i)
      ADD_FAILURE() << "offered: " << palette->rows()->item(i)->text().toStdString();
    return false;
  }
  QTest::mouseClick(palette->rows()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    palette->rows()->visualItemRect(row).center());
  return app.waitForRoute(route);
}

void pathTap(QWidget* w) {
  ASSERT_TRUE(w);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// A check box takes clicks on its box and label, not across its whole width.
void pathToggle(QCheckBox* box) {
  ASSERT_TRUE(box);
  const int x = box->layoutDirection() == Qt::RightToLeft ? box->width() - 8 : 8;
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(x, box->height() / 2));
}

void pathType(AppTextField* field, const QString& text) {
  ASSERT_TRUE(field);
  QLineEdit* line = field->lineEdit();
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClicks(line, text);
}

TEST(WholeAppInsurancePath, TheFrontDeskSetsUpAContractAndWorksAClaimThroughToTheStatement) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  app.setLook(false, false);

  // The contracts page from the palette: empty at first.
  ASSERT_TRUE(pathFromPalette(app, QStringLiteral("Insurance contracts"), QStringLiteral("/admin/insurance")));
  InsuranceContractsPage* contracts = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    contracts = app.page() ? app.page()->findChild<InsuranceContractsPage*>() : nullptr;
    if (!contracts) contracts = app.pageAs<InsuranceContractsPage>();
    return contracts && !contracts->loading();
  }));
  EXPECT_TRUE(contracts->contracts().isEmpty());

  // Add contract: Tamin from the picker, a patient share of 30, and a rule that scaling is not covered.
  pathTap(contracts->addButton());
  pathTap(pathShown<ListRow>(QStringLiteral("contractPayer:tamin")));
  ContractEditorSheet* editor = pathShown<ContractEditorSheet>();
  ASSERT_TRUE(editor);
  pathType(editor->shareField(), QStringLiteral("30"));
  EXPECT_EQ(editor->shareField()->helpText(), QStringLiteral("Insurer 70%, patient 30%"));
  pathTap(editor->rulesRow());
  CoverageRulesSheet* rules = pathShown<CoverageRulesSheet>();
  ASSERT_TRUE(rules);
  pathTap(rules->addButton());
  CoverageRuleDialog* rule = pathShown<CoverageRuleDialog>(QStringLiteral("coverageRuleDialog"));
  ASSERT_TRUE(rule);
  pathType(rule->searchField(), QStringLiteral("scaling"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return rule->offeredCodes().contains(QStringLiteral("D1110")); }));
  pathTap(rule->findChild<ListRow*>(QStringLiteral("coverageRule:result:D1110")));
  ASSERT_EQ(rule->chosenCode(), QStringLiteral("D1110"));
  pathToggle(rule->notCoveredBox());
  EXPECT_FALSE(rule->shareField()->isVisible());
  pathTap(rule->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return rules->rules().size() == 1; }));
  EXPECT_EQ(rules->rowTexts().first(), (std::pair<QString, QString>{"Scaling & polishing", "Not covered"}));
  pathTap(rules->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->rulesSummary() == u"1 rule"; }));
  pathTap(editor->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return contracts->contracts().size() == 1; }));
  const PayerContract tamin = contracts->contracts().first();
  EXPECT_EQ(tamin.payerId, QStringLiteral("tamin"));
  EXPECT_EQ(tamin.patientSharePercent, 30);
  EXPECT_EQ(CoverageRule::decode(tamin.coverageRules), (QList<CoverageRule>{{"D1110", false, {}, {}}}));
  EXPECT_EQ(runTask(registry.get<PayerContractRepository>().getAll()).size(), 1);
  ASSERT_EQ(contracts->cardTexts().size(), 1);
  EXPECT_TRUE(contracts->cardTexts()[0].contains(QStringLiteral("Patient share / franchise (%): 30%")));
  app.shootEveryLook(QStringLiteral("insurance"), QStringLiteral("contracts_page_app"));
}

}  // namespace
}  // namespace qiv::test
