// The reorder list exported from the stock page over the real store, read
// back from the saved PDF: it is dated with the clinic's day.

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "data/session/clinic_config.h"
#include "data/stock/offline_inventory_repository.h"
#include "presentation/features/inventory/inventory_page.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace qiv::test {
namespace {

// Drives the real page and exporter over a fresh store. The PDF lands in out_, a temporary folder
// that goes with the fixture.
class InventoryReorderExportTest : public OfflineStoreTest {
 protected:
  DeviceZone device_{"America/Los_Angeles"};

  void SetUp() override {
    // The clinic configuration installs its own zone when first used: first, so the test's stands.
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    openStore();
    items_ = std::make_unique<OfflineInventoryRepository>(*db_, *engine_, session_);
    exporter_ = std::make_shared<PdfExport>();
    exporter_->setFileOpener(nullptr);
    exporter_->setFolders([this] { return out_.path(); }, [] { return QString(); });
  }
  // Windows close first, then the repository goes while the database and engine it was built over
  // still stand. The look and the zone provider outlive a test, so both are put back.
  void TearDown() override {
    QApplication::closeAllWindows();
    QApplication::processEvents();
    items_.reset();
    stopEngine();
    closeStore();
    applyLook(nullptr, false, false);
    ClinicClock::setZoneProvider([] { return ClinicConfig::timezone(); });
  }
  QStringList saved() const { return QDir(out_.path()).entryList({QStringLiteral("reorder-list-*.pdf")}, QDir::Files); }

  QTemporaryDir out_;
  std::unique_ptr<OfflineInventoryRepository> items_;
  std::shared_ptr<PdfExport> exporter_;
};

// On a device west or east of the clinic and on either side of the clinic's
// midnight, in both languages.
TEST_F(InventoryReorderExportTest, TheListIsDatedWithTheClinicsDayWhateverTheDevicesZone) {
  // Tehran is at +3:30, so 23:50 on the 20th is 20:20 UTC: 12:20 on the 20th in Los Angeles, but
  // already 05:20 on the 21st in Tokyo. Twenty minutes later the clinic is on the 21st and Los
  // Angeles still on the 20th. The second and third rows therefore fail if the device's day is
  // printed.
  const struct {
    const char* device;
    int day, hour, minute;
    bool fa;
  } cases[] = {
      {"America/Los_Angeles", 20, 23, 50, true},
      {"America/Los_Angeles", 21, 0, 10, false},
      {"Asia/Tokyo", 20, 23, 50, true},
      {"Asia/Tokyo", 21, 0, 10, false},
  };
  // Nine on hand against a reorder level of ten makes the item low, so the list has a row to
  // export.
  runTask(items_->createItem(QStringLiteral("Sterile gauze"), 9, QStringLiteral("pcs"), std::nullopt, 10));
  ClockOverride clock(DateTime::utc(2026, 1, 20));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.day) + "th " + std::to_string(c.hour));
    device_.set(c.device);
    // The wall time is taken as the clinic's and turned into an instant, so the device zone does
    // not move the moment tested.
    clock.set(ClinicClock::instant(DateTime::local(2026, 1, c.day, c.hour, c.minute)));
    InventoryPage page({*items_, {}, exporter_, [] { return std::optional(QStringLiteral("Lotus Dental")); }});
    applyLook(&page, c.fa, false);
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.items().has_value() && !page.items()->isEmpty(); }));
    QTest::mouseClick(page.reorderButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !saved().isEmpty(); }));
    const QString path = QDir(out_.path()).filePath(saved().first());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = readable(PdfReadback(file.readAll()).text());
    file.close();
    // saved() must be empty again before the next case, or its wait would end at once on this PDF.
    QFile::remove(path);
    EXPECT_TRUE(text.contains(readable(AppDate::formatFor(DateTime::local(2026, 1, c.day), c.fa))))
        << text.toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
