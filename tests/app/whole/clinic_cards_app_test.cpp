// The clinic's own settings cards through the app's own wiring: the real
// store, the local backend on 127.0.0.1, its object storage and the app's
// own image picker dialog. The owner gives the clinic a logo and a colour and
// a letterhead then carries the logo; booking is turned on with a taken, then
// a free link name; a flow board colour changed shows on the board.
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/appointments/booking_link.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/inventory/inventory_item_dialog.h"
#include "presentation/features/inventory/inventory_page.h"
#include "presentation/features/settings/booking_settings_card.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/logo_colour_card.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_colour_dialog.h"
#include "presentation/features/settings/settings_edit_guard.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/settings/status_colour_card.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/remote/r2_image.h"
#include "uikit/router/router.h"
#include "uikit/theme/brand_color.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

Json clinicCardsServerRow(AppHarness& app) {
  for (const Json& row : app.backend().rows(QStringLiteral("clinic_settings")))
    if (jsonString(row, "clinic_id") == app.demoClinicId()) return row;
  return Json::object();
}

// The settings page, once its shell has read the settings.
SettingsPageView* clinicCardsPage(AppHarness& app, SettingsPageId page) {
  if (!app.go(QStringLiteral("/admin/clinic/") + settingsPageSlug(page))) return nullptr;
  SettingsShell* shell = nullptr;
  AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    return shell && shell->editor()->loaded() && shell->pageView() && shell->pageView()->page() == page;
  });
  return shell ? shell->pageView() : nullptr;
}

QStringList clinicCardsNotices(QWidget* window) {
  QStringList out;
  if (SnackBarHost* host = SnackBarHost::of(window))
    if (NoticeCard* card = host->current()) out << card->request().message;
  return out;
}

// The reorder lists the app saved under the device's HOME.
QStringList clinicCardsReorderLists(const QString& home) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("reorder-list-*.pdf")}, QDir::Files))
      out << dir.filePath(name);
  }
  return out;
}

// The images a PDF holds, one line each, as pdfimages lists them.
QStringList clinicCardsPdfImages(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
  p.waitForFinished(safetyNetMs(30000));
  QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // Two header lines: the column names and a rule.
  return lines.mid(2);
}

QString clinicCardsPdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  p.waitForFinished(safetyNetMs(30000));
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Prints the reorder list from the inventory page and answers the new file.
QString printReorderList(AppHarness& app) {
  if (!app.go(QStringLiteral("/inventory"))) return {};
  InventoryPage* page = app.pageAs<InventoryPage>();
  if (!page || !AppHarness::waitUntil([&] { return page->items().has_value(); })) return {};
  if (page->items()->isEmpty()) {
    // One item at its reorder level, so the list has a line.
    QTest::mouseClick(page->emptyState()->primaryButton(), Qt::LeftButton);
    InventoryItemDialog* add = nullptr;
    AppHarness::waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<InventoryItemDialog*>(w); d && d->isVisible()) add = d;
      return add != nullptr;
    });
    if (!add) return {};
    add->name()->setText(QStringLiteral("Sterile gauze"));
    add->quantity()->setText(QStringLiteral("4"));
    add->reorder()->setText(QStringLiteral("10"));
    add->unit()->setText(QStringLiteral("pcs"));
    QTest::mouseClick(add->findChild<QWidget*>(QStringLiteral("inventoryDialog:save")), Qt::LeftButton);
    if (!AppHarness::waitUntil([&] { return page->items() && !page->items()->isEmpty(); })) return {};
  }
  const QStringList before = clinicCardsReorderLists(app.home());
  QTest::mouseClick(page->reorderButton(), Qt::LeftButton);
  // The file this print added, whatever the times of the files before it.
  QString added;
  AppHarness::waitUntil([&] {
    for (const QString& path : clinicCardsReorderLists(app.home()))
      if (!before.contains(path)) added = path;
    return !added.isEmpty();
  });
  return added;
}

SettingsColourDialog* clinicCardsColourDialog() {
  SettingsColourDialog* found = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<SettingsColourDialog*>(w); d && d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

void clinicCardsTap(SettingsColourDialog* dialog, const QString& hex) {
  for (SettingsColourSwatch* s : dialog->swatches())
    if (colorToHex(s->colour()) == hex) QTest::mouseClick(s, Qt::LeftButton);
}

void englishWide(AppHarness& app) {
  app.root()->window()->resize(1440, 960);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
}

TEST(WholeAppClinicCards, TheOwnersLogoPrintsOnTheLetterheadAndTheColourTintsTheTheme) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  englishWide(app);
  ClinicConfig& config = ClinicConfig::instance();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));

  // Before: a letterhead without a logo.
  const QString plain = printReorderList(app);
  ASSERT_FALSE(plain.isEmpty());
  EXPECT_TRUE(clinicCardsPdfImages(plain).isEmpty()) << clinicCardsPdfImages(plain).join(u'\n').toStdString();

  // The image the owner has, in her pictures folder.
  QDir().mkpath(app.home() + QStringLiteral("/Pictures"));
  const QString picture = app.home() + QStringLiteral("/Pictures/lotus.logo.png");
  QImage art(1200, 600, QImage::Format_ARGB32);
  art.fill(QColor(14, 124, 102));
  QPainter(&art).fillRect(QRect(300, 150, 600, 300), Qt::white);
  ASSERT_TRUE(art.save(picture, "PNG"));

  SettingsPageView* page = clinicCardsPage(app, SettingsPageId::clinicProfile);
  ASSERT_TRUE(page);
  auto* card = qobject_cast<LogoColourCard*>(page->card(QStringLiteral("logoColour")));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->logoLine()->text(), u"No logo — a placeholder is used");

  // The app's own picker dialog opens over the pictures; the owner picks the
  // file. The dialog is modal: the tap returns only once it has closed, so it
  // is answered from a timer, once. The file's full path goes into its name
  // field, which the dialog takes whether or not it has read the folder yet;
  // a dialog that does not take it is cancelled, so the tap always returns.
  bool answered = false, picked = false;
  QTimer chooser;
  chooser.setInterval(20);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    if (!dialog || answered) return;
    answered = true;
    chooser.stop();
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(picture);
    static_cast<QDialog*>(dialog)->accept();
    picked = !dialog->isVisible();
    if (!picked) static_cast<QDialog*>(dialog)->reject();
  });
  chooser.start();
  QTest::mouseClick(card->uploadButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return answered; }));
  chooser.stop();
  ASSERT_TRUE(picked) << "the picker did not take the file";
  // The clinic's settings take the logo before the card's own copy of them
  // may: the card is waited for itself.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        return !config.logoUrl.isEmpty() && !config.documentLogoUrl.isEmpty() && !card->busy() &&
               card->logoLine()->text() == u"Logo set";
      },
      30000))
      << card->logoLine()->text().toStdString();
  EXPECT_EQ(config.logoUrl, config.documentLogoUrl);
  EXPECT_TRUE(config.logoUrl.endsWith(QStringLiteral(".jpg"))) << config.logoUrl.toStdString();
  EXPECT_TRUE(QFile::exists(picture)) << "the owner's file stays";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return card->logoImage()->phase() == R2Image::Phase::shown; }, 30000));

  // The colour, from the dialog.
  const QColor brandBefore = OrvaneThemeX::mc(card).brand;
  QTest::mouseClick(card->chooseButton(), Qt::LeftButton);
  SettingsColourDialog* dialog = clinicCardsColourDialog();
  ASSERT_TRUE(dialog);
  clinicCardsTap(dialog, QStringLiteral("#EC4899"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ThemeBrand::instance().color() == QColor(0xEC, 0x48, 0x99); }));
  // The theme blends into the clinic colour: in the light look the colour itself.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return OrvaneThemeX::mc(app.root()->window()).brand == QColor(0xEC, 0x48, 0x99);
  })) << colorToHex(OrvaneThemeX::mc(app.root()->window()).brand).toStdString();
  EXPECT_NE(brandBefore, QColor(0xEC, 0x48, 0x99));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return card->colourLine()->text() == u"#EC4899"; }))
      << card->colourLine()->text().toStdString();

  // Both reach the server, so every device of the clinic has them.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        const Json row = clinicCardsServerRow(app);
        return jsonString(row, "brand_color") == u"#EC4899" && jsonString(row, "logo_url") == config.logoUrl &&
               jsonString(row, "document_logo_url") == config.logoUrl;
      },
      30000));
  // Tall enough for the whole page, down to the logo card.
  app.shootEveryLook(QStringLiteral("clinic_cards_app"), QStringLiteral("clinic_profile"), 1440, 1500);

  // The letterhead now carries the logo, fetched back from object storage.
  page = nullptr;
  const QString branded = printReorderList(app);
  ASSERT_FALSE(branded.isEmpty());
  const QStringList images = clinicCardsPdfImages(branded);
  ASSERT_EQ(images.size(), 1) << images.join(u'\n').toStdString();
  EXPECT_TRUE(clinicCardsPdfText(branded).contains(config.documentClinicName()));
}

Json clinicCardsVisit(const QString& id, const QString& clinicId, const QString& patientId, const DateTime& start) {
  const QString now = SyncDate::toIso(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinicId},
              {"patient_id", patientId},
              {"operatory_id", "Op 1"},
              {"start_time", SyncDate::toIso(start)},
              {"end_time", SyncDate::toIso(start.add(30min))},
              {"status", "Scheduled"},
              {"visit_status", "scheduled"},
              {"confirmation_status", "unconfirmed"},
              {"created_at", now},
              {"updated_at", now},
              {"deleted", false}};
}

TEST(WholeAppClinicCards, BookingIsTurnedOnWithATakenThenAFreeNameAndABoardColourShowsOnTheBoard) {
  AppHarness app;
  // Another clinic of the service holds "smile-dental".
  app.backend().putRow(QStringLiteral("clinic_settings"), Json{{"clinic_id", "clinic-elsewhere"},
                                                               {"clinic_name", "Smile Dental"},
                                                               {"public_booking_enabled", true},
                                                               {"public_booking_slug", "smile-dental"},
                                                               {"updated_at", SyncDate::toIso(DateTime::now())}});
  QString patient;
  for (const Json& row : app.backend().rows(QStringLiteral("patients"))) {
    patient = jsonString(row, "id");
    break;
  }
  ASSERT_FALSE(patient.isEmpty());
  const DateTime start = ClinicClock::dayStart(ClinicClock::today(DateTime::now())).add(1min);
  app.backend().putRow(QStringLiteral("appointments"),
                       clinicCardsVisit(QStringLiteral("cards-visit"), app.demoClinicId(), patient, start));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  englishWide(app);
  ASSERT_TRUE(app.waitForSession());
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);

  SettingsPageView* page = clinicCardsPage(app, SettingsPageId::onlineBooking);
  ASSERT_TRUE(page);
  auto* booking = qobject_cast<BookingSettingsCard*>(page->card(QStringLiteral("booking")));
  ASSERT_TRUE(booking);
  QWidget* window = app.root()->window();
  if (!booking->enabledSwitch()->isChecked()) booking->enabledSwitch()->click();
  ASSERT_TRUE(booking->slugField()->isVisible());
  booking->slugController()->setText(QString());
  app.type(booking->slugField()->lineEdit(), QStringLiteral("Smile Dental"));
  EXPECT_EQ(booking->slugController()->text(), u"smile-dental");
  // Booking edits are saved only by their Save: leaving asks first.
  SettingsShell* shell = app.pageAs<SettingsShell>();
  ASSERT_TRUE(shell && shell->guard()->pending());
  app.router().go(QStringLiteral("/patients"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shell->leaveQuestion() && shell->leaveQuestion()->isVisible(); }));
  app.click(shell->leaveQuestion()->findChild<OrvaneButton*>(QStringLiteral("settings:keepEditing")));
  ASSERT_TRUE(app.waitSettled());
  ASSERT_TRUE(app.location().startsWith(QStringLiteral("/admin/clinic"))) << app.location().toStdString();
  ASSERT_EQ(booking->slugController()->text(), u"smile-dental") << "the edits stay";
  QTest::mouseClick(booking->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return clinicCardsNotices(window).contains(u"That booking link name is already taken — try another."); },
      30000));
  EXPECT_TRUE(booking->pending()) << "the edits stay";
  EXPECT_NE(jsonString(clinicCardsServerRow(app), "public_booking_slug"), u"smile-dental");

  booking->slugController()->setText(QString());
  app.type(booking->slugField()->lineEdit(), QStringLiteral("lotus-smile"));
  QTest::mouseClick(booking->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !booking->pending() && !booking->saving(); }, 30000));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        const Json row = clinicCardsServerRow(app);
        return jsonString(row, "public_booking_slug") == u"lotus-smile" && row.value("public_booking_enabled", false);
      },
      30000));
  // Once the outbox has sent both, the link shows without a hint.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return booking->linkRow()->isVisible(); }, 30000));
  EXPECT_FALSE(booking->hint());
  EXPECT_EQ(booking->linkRow()->link(), BookingLink::kSiteBase + QStringLiteral("/en/book?c=lotus-smile"));
  EXPECT_TRUE(booking->shareButton()->isVisible());
  app.shootEveryLook(QStringLiteral("clinic_cards_app"), QStringLiteral("online_booking"));

  // The flow board's colour for scheduled visits: pink.
  page = clinicCardsPage(app, SettingsPageId::clinical);
  ASSERT_TRUE(page);
  auto* colours = qobject_cast<StatusColourCard*>(page->card(QStringLiteral("boardColours")));
  ASSERT_TRUE(colours);
  ASSERT_TRUE(qobject_cast<StatusColourCard*>(page->card(QStringLiteral("chartColours"))));
  ASSERT_TRUE(qobject_cast<StatusColourCard*>(page->card(QStringLiteral("confirmationColours"))));
  QTest::mouseClick(colours->swatch(QStringLiteral("scheduled")), Qt::LeftButton);
  SettingsColourDialog* dialog = clinicCardsColourDialog();
  ASSERT_TRUE(dialog);
  clinicCardsTap(dialog, QStringLiteral("#EC4899"));
  ClinicConfig& config = ClinicConfig::instance();
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return config.visitStatusColors.value(QStringLiteral("scheduled")) == u"#EC4899"; }));
  // The card redraws from the applied settings after the config has them.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return colours->resetButton(QStringLiteral("scheduled"))->isVisible(); }));
  app.shootEveryLook(QStringLiteral("clinic_cards_app"), QStringLiteral("clinical_colours"), 1440, 2600);

  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  FlowBoardPage* board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return board->cardItem(QStringLiteral("cards-visit")).has_value(); }, 30000));
  BoardCardList* list = board->cardList(QStringLiteral("cards-visit"));
  ASSERT_TRUE(list);
  // The card as its chair's list paints it.
  const QRect card = list->cardRect(QStringLiteral("cards-visit"));
  ASSERT_FALSE(card.isEmpty());
  const QImage shot = list->viewport()->grab(card).toImage().convertToFormat(QImage::Format_RGB32);
  int pink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) pink += QColor(shot.pixel(x, y)) == QColor(0xEC, 0x48, 0x99);
  EXPECT_GT(pink, 20) << "the scheduled visit's stripe is drawn in the clinic's colour";
  saveScreenshot(list, QStringLiteral("clinic_cards_board_visit"));
}

}  // namespace
}  // namespace qiv::test
