// The price list through the app's own wiring: the owner opens it from the
// clinical settings page, sets two fees and adds a service of the clinic's
// own, and the catalogue plans are made from carries them at once and on the
// server; a receptionist is kept off the page, and the store refuses her
// write with the notice.
#include "app/injection/plan_services.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/json.h"
#include "data/session/clinic_config.h"
#include "domain/charting/plan_ports.h"
#include "presentation/features/settings/services_fees_page.h"
#include "presentation/features/settings/settings_link_card.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Checks a price list edit in three places: the page's own widgets, the shared ClinicConfig and
// the clinic_settings row on the harness's backend. Each test clicks a row's rectangle through
// tapFeeRow, picks up the dialog it opens with feesDialogShown and types over its field. Saving
// and uploading finish later than the click, so the tests poll for a result before comparing
// values. serverCatalogOf reads the clinic's row back and gives an empty object when there is no
// row or no usable catalogue, so a fee lookup on its result falls back to the caller's default.
Json serverCatalogOf(AppHarness& app) {
  for (const Json& row : app.backend().rows(QStringLiteral("clinic_settings")))
    if (QString::fromStdString(row.value("clinic_id", std::string())) == app.demoClinicId()) {
      const auto text = row.find("procedure_catalog");
      if (text != row.end() && text->is_object()) return *text;
      // A missing column, a null or any other type counts as no catalogue; only text goes on to be
      // parsed.
      if (text == row.end() || !text->is_string()) return Json::object();
      return tryParseJson(text->get<QString>()).value_or(Json::object());
    }
  return Json::object();
}

// The dialog is looked for among all the application's widgets, so the caller needs no pointer to
// its parent. The result is null when none became visible before the wait gave up, which is why
// callers assert it first.
template <typename Dialog>
Dialog* feesDialogShown() {
  Dialog* found = nullptr;
  AppHarness::waitUntil([&] {
    // The list also holds hidden widgets, so the visibility test passes over a dialog that was
    // closed but not yet destroyed.
    for (QWidget* w : QApplication::allWidgets())
      if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

// Rows are areas inside a block, not widgets: indexOf is negative in a block without the code, and
// rowRect gives the spot to click in the block's own coordinates. A code found nowhere records a
// failure but does not stop the test; the caller's assert on the dialog does.
void tapFeeRow(ServicesFeesPage* page, const QString& code) {
  for (ServiceFeeBlock* b : page->shownBlocks())
    if (const int i = b->indexOf(code); i >= 0) {
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rowRect(i).center());
      return;
    }
  ADD_FAILURE() << "no row for " << code.toStdString();
}

// Clearing first makes the typed text the whole value; otherwise it would be added to a fee
// already in the field.
void retype(AppHarness& app, AppTextField* field, const QString& text) {
  field->lineEdit()->clear();
  app.type(field->lineEdit(), text);
}

TEST(WholeAppServicesFees, TwoFeesAndAnOwnServiceReachThePlansCatalogAtOnceAndTheServer) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  // A fixed locale settles both the English texts and the comma as a thousands separator, so that
  // "12,500" is read as 12500.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ClinicConfig& config = ClinicConfig::instance();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));

  // The clinical settings page's Services & fees card leads to the page.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/clinical")));
  SettingsShell* shell = nullptr;
  // The shell is fetched anew on each poll, because the page and its cards may not exist yet when
  // navigation returns.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    return shell && shell->pageView() && shell->pageView()->card(QStringLiteral("services"));
  }));
  auto* link = qobject_cast<SettingsLinkCard*>(shell->pageView()->card(QStringLiteral("services")));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->route(), u"/admin/services");
  ASSERT_TRUE(link->button()->isEnabled()) << "the page is built";
  app.click(link->button());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/admin/services")));
  auto* page = app.pageAs<ServicesFeesPage>();
  ASSERT_TRUE(page);
  // Rows are looked up only after loading has ended, since tapFeeRow searches once and does not
  // wait.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->loading(); }));

  // Two fees, one after the other.
  const QList<std::pair<QString, QString>> fees{{QStringLiteral("D0150"), QStringLiteral("12,500")},
                                                {QStringLiteral("D1110"), QStringLiteral("900")}};
  for (const auto& [code, typed] : fees) {
    tapFeeRow(page, code);
    auto* dialog = feesDialogShown<FeeDialog>();
    ASSERT_TRUE(dialog);
    retype(app, dialog->field(), typed);
    app.click(dialog->saveButton());
  }
  // Both fees are tested in one condition: after the second save D1110 must read 900 while D0150
  // still reads 12500, so a save that dropped the earlier fee would fail here.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return config.procedureCatalog.feeFor(QStringLiteral("D1110")) == Money::fromReal(900) &&
           config.procedureCatalog.feeFor(QStringLiteral("D0150")) == Money::fromReal(12500);
  }));

  // A service of the clinic's own.
  app.click(page->addButton());
  auto* service = feesDialogShown<CustomServiceDialog>();
  ASSERT_TRUE(service);
  app.type(service->nameField()->lineEdit(), QStringLiteral("Night guard fitting"));
  app.type(service->feeField()->lineEdit(), QStringLiteral("300"));
  app.click(service->saveButton());
  // Holds a copy of the procedure, which stays usable if the catalogue it came from is replaced.
  std::optional<DentalProcedure> own;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const DentalProcedure& p : config.procedureCatalog.procedures())
      if (p.custom && p.nameEn == u"Night guard fitting") own = p;
    return own.has_value();
  }));
  // The code was never typed: the app assigns it, so the test learns it from the catalogue and
  // uses it in the lookups below.
  EXPECT_TRUE(own->code.startsWith(u"CU-"));

  // What plans are made from carries them at once: the plan's catalogue and the picker's.
  const ProcedureCatalogSource& source = app.registry().get<ProcedureCatalogSource>();
  ASSERT_TRUE(source.byCode(QStringLiteral("D0150")));
  EXPECT_EQ(source.byCode(QStringLiteral("D0150"))->fee, Money::fromReal(12500));
  ASSERT_TRUE(source.byCode(own->code));
  EXPECT_EQ(source.byCode(own->code)->fee, Money::fromReal(300));
  // These dependencies are built after the edits, so this shows what a picker opened now would be
  // given.
  const ProcedurePickerDeps picker = procedurePickerDeps(app.registry());
  EXPECT_EQ(picker.catalog.feeFor(QStringLiteral("D1110")), Money::fromReal(900));
  ASSERT_TRUE(picker.catalog.byCode(own->code));
  EXPECT_EQ(picker.catalog.byCode(own->code)->nameEn, u"Night guard fitting");
  // No category was chosen in the dialog, and the new service is expected in the adjunct block.
  // The page may redraw later than the config changes, hence the wait.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    ServiceFeeBlock* other = page->block(ProcedureCategory::adjunct);
    return other && other->indexOf(own->code) >= 0;
  }));

  // The server's row has all three.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The own service's fee sits in the same "fees" map as the others, keyed by its code. A code
    // not uploaded yet reads as 0.0, which keeps the condition false and the poll going.
    const Json catalog = serverCatalogOf(app);
    const Json feesOnServer = catalog.value("fees", Json::object());
    return feesOnServer.value("D0150", 0.0) == 12500 && feesOnServer.value("D1110", 0.0) == 900 &&
           feesOnServer.value(own->code.toStdString(), 0.0) == 300;
  }));

  app.shootEveryLook(QStringLiteral("services_fees"), QStringLiteral("page"), 1280);
  app.shootEveryLook(QStringLiteral("services_fees"), QStringLiteral("page_narrow"), 720);
}

TEST(WholeAppServicesFees, AReceptionistIsKeptOffThePageAndTheStoreRefusesHerWriteWithTheNotice) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ClinicConfig& config = ClinicConfig::instance();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));
  // The raw text is kept so that the refused write can be compared with it exactly, not just by
  // one fee.
  const QString before = config.settings->procedureCatalogJson;

  // The result of go is not asserted, because arriving is what must not happen; the checks wait
  // until navigation has settled.
  app.go(QStringLiteral("/admin/services"));
  ASSERT_TRUE(app.waitSettled());
  EXPECT_NE(QUrl(app.location()).path(), u"/admin/services");
  EXPECT_FALSE(app.pageAs<ServicesFeesPage>());

  // The page as the app builds it, in front of her all the same: the page
  // asks nothing, the store refuses and she is told.
  QWidget* built = app.registry().get<PageRegistry>().build(QStringLiteral("ServicesFeesPage"), PageRequest{});
  ASSERT_TRUE(built);
  // The layout makes the page a child of this window, so the unique_ptr frees both, also when an
  // assert returns early. Declared after app, the window is destroyed before the app whose
  // services the page uses.
  std::unique_ptr<QWidget> window(new QWidget);
  auto* layout = new QVBoxLayout(window.get());
  layout->addWidget(built);
  window->resize(900, 700);
  window->show();
  auto* page = qobject_cast<ServicesFeesPage*>(built);
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->loading(); }));
  tapFeeRow(page, QStringLiteral("D0150"));
  auto* dialog = feesDialogShown<FeeDialog>();
  ASSERT_TRUE(dialog);
  retype(app, dialog->field(), QStringLiteral("1"));
  // Return saves here, where the owner's test presses the button, so both ways of submitting are
  // covered.
  QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
  SnackBarHost* host = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The notice is looked up from this separate window, since the page is not inside the app's
    // root.
    host = SnackBarHost::of(window.get());
    return host && host->current();
  }));
  EXPECT_TRUE(host->current()->request().message.startsWith(u"You don't have permission to change the price list"));
  EXPECT_EQ(config.settings->procedureCatalogJson, before);
  // The fee of 1 must show up neither in the page's catalogue nor, below, on the server. Both are
  // read without a wait because the refusal has already been shown.
  EXPECT_FALSE(page->catalog().feeFor(QStringLiteral("D0150")) == Money::fromReal(1));
  EXPECT_FALSE(serverCatalogOf(app).value("fees", Json::object()).value("D0150", 0.0) == 1.0);
}

}  // namespace
}  // namespace qiv::test
