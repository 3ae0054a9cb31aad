/*
 * Holds a fixed table of sensor brands and finds rows in it by the hints that occur in a folder
 * path. The table is built on first use and shared by its callers; firstDeviceRowIn() scans it and
 * returns an index, and matchDeviceForPath() lower-cases a path, calls that scan and turns the
 * index into a pointer to the row. identifyUsbSensor() walks the same rows for USB device names,
 * so a change to a row's brand, hints or place affects both kinds of lookup. The order of the rows
 * is part of the result, because the first row that fits wins.
 */
#include "domain/capture/radiograph_device_registry.h"

namespace qiv {

// The rows live in a function-local static, so C++ builds them once, on the first call, even when
// several threads make that call together. After that the list is const and no row is added,
// removed or moved, which is why matchDeviceForPath() can hand out a pointer into it. The
// reference also saves callers a copy.
const QList<DeviceProfile>& radiographDeviceRegistry() {
  using M = CaptureMethod;
  // The values go into DeviceProfile by position. Neighbouring texts, such as the English and the
  // Persian instructions, would still compile if swapped, so keep their order when adding a row.
  // Write path hints in lower case: both lookups use them as they stand, against lower-cased text.
  // List each spelling, as with "zen-x" and "zenx", since nothing strips dashes or blanks. The
  // Dentsply Sirona row must stay before Dexis, because "sidexis" contains "dexis" and the first
  // hit wins. The last two rows have neither twain nor a driver hint, and set the flag that is
  // false in the other rows.
  static const QList<DeviceProfile> rows{
      {QStringLiteral("Vatech"),
       QStringLiteral("EzSensor (EzDent-i)"),
       {M::twain, M::hotFolder, M::dicomStoreScp},
       {QStringLiteral("vatech"), QStringLiteral("ezdent"), QStringLiteral("ezsensor"), QStringLiteral("easydent"),
        QStringLiteral("fmdata")},
       QStringLiteral("vatech"),
       false,
       QStringLiteral(
           "Run the \"IntraOral USB-Sensor\" installer from the USB stick that came with the sensor — it installs the driver, the TWAIN connector, and this exact sensor's calibration in one step."),
       QStringLiteral(
           "نصب‌کنندهٔ «IntraOral USB-Sensor» را از حافظهٔ USB همراه سنسور اجرا کنید — درایور، رابط TWAIN و کالیبراسیون همین سنسور را یک‌جا نصب می‌کند."),
       {QStringLiteral("windows")},
       QStringLiteral("Managed data store, not a clean drop folder — watch is best-effort.")},
      {QStringLiteral("Woodpecker"),
       QStringLiteral("i-Sensor H1/H2"),
       {M::twain},
       {QStringLiteral("woodpecker"), QStringLiteral("i-sensor"), QStringLiteral("isensor"),
        QStringLiteral("ai-dental"), QStringLiteral("aidental")},
       QStringLiteral("i-sensor"),
       false,
       QStringLiteral(
           "The TWAIN driver is a SEPARATE installer from the Ai-Dental app — install \"i-Sensor TWAIN driver\" from the bundled USB stick (you do not need Ai-Dental itself)."),
       QStringLiteral(
           "درایور TWAIN جدا از برنامهٔ Ai-Dental است — از حافظهٔ USB همراه دستگاه، «i-Sensor TWAIN driver» را نصب کنید (خود Ai-Dental لازم نیست)."),
       {QStringLiteral("windows")},
       QStringLiteral("TWAIN driver is a SEPARATE manual install from the Ai-Dental app.")},
      {QStringLiteral("Handy"),
       QStringLiteral("HDR-500 / HDR-600"),
       {M::twain},
       {QStringLiteral("handy"), QStringLiteral("hdr-500"), QStringLiteral("hdr500"), QStringLiteral("hdr-600"),
        QStringLiteral("hdr600")},
       QStringLiteral("hdr"),
       false,
       QStringLiteral("Install the HandyDentist package from the bundled USB stick — it includes the TWAIN driver."),
       QStringLiteral("بستهٔ HandyDentist را از حافظهٔ USB همراه دستگاه نصب کنید — درایور TWAIN داخل همان بسته است."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Eighteeth"),
       QStringLiteral("NanoPix"),
       {M::twain},
       {QStringLiteral("eighteeth"), QStringLiteral("nanopix")},
       QStringLiteral("nanopix"),
       false,
       QStringLiteral("Install the NanoPix software from the bundled USB stick — the TWAIN driver installs with it."),
       QStringLiteral(
           "نرم‌افزار NanoPix را از حافظهٔ USB همراه دستگاه نصب کنید — درایور TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("iRay"),
       QStringLiteral("Pluto (also OEM-rebadged)"),
       {M::twain},
       {QStringLiteral("iray"), QStringLiteral("pluto")},
       QStringLiteral("pluto"),
       false,
       QStringLiteral(
           "Many rebranded sensors are iRay Pluto units — if your sensor's own brand is not listed, its USB stick may carry an iRay/Pluto TWAIN driver."),
       QStringLiteral(
           "بسیاری از سنسورهای برندشده در واقع iRay Pluto هستند — اگر برند سنسور شما در فهرست نیست، احتمالاً حافظهٔ USB آن درایور TWAIN از نوع iRay/Pluto دارد."),
       {QStringLiteral("windows")},
       QStringLiteral(
           "Open Dental reports delayed-image-transmission quirks in some iRay TWAIN driver versions — QA per unit.")},
      {QStringLiteral("Suni"),
       QStringLiteral("SuniRay2 / Dr. Suni"),
       {M::twain},
       {QStringLiteral("suni"), QStringLiteral("suniray")},
       QStringLiteral("suni"),
       false,
       QStringLiteral("Install the Suni driver package (Prof. Suni / Dr. Suni) — the TWAIN source installs with it."),
       QStringLiteral(
           "بستهٔ درایور Suni (Prof. Suni / Dr. Suni) را نصب کنید — منبع TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Runyes"),
       QStringLiteral("DR-730"),
       {M::twain},
       {QStringLiteral("runyes"), QStringLiteral("dr-730"), QStringLiteral("dr730")},
       QStringLiteral("runyes"),
       false,
       QStringLiteral(
           "Install the Runyes imaging package from the bundled USB stick — the TWAIN driver installs with it."),
       QStringLiteral(
           "بستهٔ تصویربرداری Runyes را از حافظهٔ USB همراه دستگاه نصب کنید — درایور TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Apixia"),
       QStringLiteral("PSP scanner"),
       {M::twain, M::hotFolder},
       {QStringLiteral("apixia")},
       QStringLiteral("apixia"),
       false,
       QStringLiteral("Install the Apixia Digirex software — the TWAIN source installs with it."),
       QStringLiteral(
           "نرم‌افزار Apixia Digirex را نصب کنید — منبع TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Dürr Dental"),
       QStringLiteral("VistaScan (DBSWIN / VistaSoft)"),
       {M::twain, M::dicomStoreScp, M::dicomWorklist},
       {QStringLiteral("dbswin"), QStringLiteral("vistascan"), QStringLiteral("vistaeasy"), QStringLiteral("vistasoft"),
        QStringLiteral("duerr"), QStringLiteral("durr")},
       QStringLiteral("vista"),
       false,
       QStringLiteral("Install DBSWIN or VistaSoft from Dürr's downloads page — the TWAIN interface installs with it."),
       QStringLiteral(
           "DBSWIN یا VistaSoft را از صفحهٔ دانلود Dürr نصب کنید — رابط TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Air Techniques"),
       QStringLiteral("ScanX"),
       {M::twain},
       {QStringLiteral("scanx"), QStringLiteral("airtechniques")},
       QStringLiteral("scanx"),
       false,
       QStringLiteral("Install the ScanX driver from Air Techniques support — the TWAIN source installs with it."),
       QStringLiteral(
           "درایور ScanX را از بخش پشتیبانی Air Techniques نصب کنید — منبع TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Owandy"),
       QStringLiteral("QuickVision / Owandy-Vision"),
       {M::twain, M::dicomStoreScp},
       {QStringLiteral("owandy"), QStringLiteral("quickvision")},
       QStringLiteral("owandy"),
       false,
       QStringLiteral("Install the Owandy-RX driver package — the TWAIN source installs with it."),
       QStringLiteral(
           "بستهٔ درایور Owandy-RX را نصب کنید — منبع TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Acteon / Sopro"),
       QStringLiteral("Sopix / Sopix2 (AIS)"),
       {M::twain, M::dicomStoreScp},
       {QStringLiteral("acteon"), QStringLiteral("sopix"), QStringLiteral("sopro")},
       QStringLiteral("sopix"),
       false,
       QStringLiteral(
           "Install Sopro Imaging (AIS) from the bundled media — the TWAIN driver installs with it, in both 32- and 64-bit."),
       QStringLiteral(
           "نرم‌افزار Sopro Imaging (AIS) را از رسانهٔ همراه دستگاه نصب کنید — درایور TWAIN (هم ۳۲ و هم ۶۴ بیت) همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QStringLiteral("Ships TWAIN in BOTH 32- and 64-bit — the 64-bit source works in-process without the broker.")},
      {QStringLiteral("MyRay"),
       QStringLiteral("Zen-X (iCapture / iRYS)"),
       {M::twain, M::dicomStoreScp},
       {QStringLiteral("myray"), QStringLiteral("zen-x"), QStringLiteral("zenx"), QStringLiteral("icapture"),
        QStringLiteral("irys"), QStringLiteral("hyperion")},
       QStringLiteral("zen"),
       false,
       QStringLiteral("Install iCapture/iRYS from MyRay — the Zen-X TWAIN source installs with it."),
       QStringLiteral(
           "iCapture/iRYS را از MyRay نصب کنید — منبع TWAIN مربوط به Zen-X همراه آن نصب می‌شود."),
       {QStringLiteral("windows"), QStringLiteral("macos")},
       QString()},
      {QStringLiteral("Gendex"),
       QStringLiteral("VixWin"),
       {M::twain},
       {QStringLiteral("gendex"), QStringLiteral("vixwin")},
       QStringLiteral("gendex"),
       false,
       QStringLiteral("Install the Gendex sensor driver (VixWin package) — the TWAIN source installs with it."),
       QStringLiteral(
           "درایور سنسور Gendex (بستهٔ VixWin) را نصب کنید — منبع TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Carestream / Kodak"),
       QStringLiteral("RVG sensors (CS Imaging)"),
       {M::twain, M::dicomStoreScp},
       {QStringLiteral("carestream"), QStringLiteral("kodak"), QStringLiteral("trophy"), QStringLiteral("cs imaging"),
        QStringLiteral("csimaging")},
       QStringLiteral("carestream"),
       false,
       QStringLiteral(
           "Install the RVG driver from Carestream support — it registers a \"Carestream RVG TWAIN Source\"."),
       QStringLiteral(
           "درایور RVG را از پشتیبانی Carestream نصب کنید — یک منبع TWAIN با نام «Carestream RVG» ثبت می‌شود."),
       {QStringLiteral("windows")},
       QString()},
      {QStringLiteral("Planmeca"),
       QStringLiteral("ProSensor / Romexis"),
       {M::twain, M::dicomStoreScp, M::dicomWorklist, M::vendorSdk},
       {QStringLiteral("planmeca"), QStringLiteral("romexis"), QStringLiteral("prosensor")},
       QStringLiteral("planmeca"),
       false,
       QStringLiteral("Install the ProSensor driver from Planmeca support — the TWAIN source installs with it."),
       QStringLiteral(
           "درایور ProSensor را از پشتیبانی Planmeca نصب کنید — منبع TWAIN همراه آن نصب می‌شود."),
       {QStringLiteral("windows"), QStringLiteral("macos")},
       QString()},
      {QStringLiteral("Dentsply Sirona"),
       QStringLiteral("Sidexis / Schick"),
       {M::dicomStoreScp, M::vendorSdk, M::hotFolder},
       {QStringLiteral("sirona"), QStringLiteral("sidexis"), QStringLiteral("schick")},
       std::nullopt,
       true,
       QStringLiteral(
           "Schick sensors only capture through Sidexis (a Sidexis license is required). Keep using Sidexis for the shot; Qiv imports every image automatically from its export folder."),
       QStringLiteral(
           "سنسورهای Schick فقط از طریق Sidexis تصویر می‌گیرند (لایسنس Sidexis لازم است). عکس را با Sidexis بگیرید؛ قیو تصاویر را خودکار از پوشهٔ خروجی آن وارد می‌کند."),
       {QStringLiteral("windows")},
       QStringLiteral(
           "SiTwain requires a live Sidexis license; deep integration is the DSIO partner process. Legacy Schick CDR TWAIN was EOL'd end-2024.")},
      {QStringLiteral("Dexis"),
       QStringLiteral("Platinum / Titanium (DTX Studio)"),
       {M::dicomStoreScp, M::vendorSdk, M::hotFolder},
       {QStringLiteral("dexis"), QStringLiteral("dtx")},
       std::nullopt,
       true,
       QStringLiteral(
           "DEXIS sensors only capture through DEXIS/DTX Studio (no open driver). Keep using it for the shot; Qiv imports every image automatically from its export folder."),
       QStringLiteral(
           "سنسورهای DEXIS فقط از طریق DEXIS/DTX Studio تصویر می‌گیرند (درایور باز ندارند). عکس را با همان بگیرید؛ قیو تصاویر را خودکار از پوشهٔ خروجی آن وارد می‌کند."),
       {QStringLiteral("windows")},
       QStringLiteral("Proprietary GxPicture driver, not TWAIN; DTX integration is partner-contact-gated (Envista).")},
  };
  // Each call hands out the same list, so a row's index and address stay the same while the
  // program runs. The index is only a position, though: a row added higher up in the table shifts
  // the ones after it, so an index stored on disk could name another brand in a later build.
  return rows;
}

// The scan is a plain substring test that ignores word limits: "handydentist" holds "handy" and
// gives row 2. It is case-sensitive, so text that still has capitals, such as "VistaSoft", gives
// -1 where "vistasoft" gives 8. Empty text holds no hint and gives -1 too. The brand and the
// driver hint play no part here; identifyUsbSensor() tests those itself.
int firstDeviceRowIn(QStringView lowerText) {
  const QList<DeviceProfile>& rows = radiographDeviceRegistry();
  // Rows are the outer loop, so the table's order decides and not where a hint stands in the text:
  // "c:/sidexis/vatech" gives 0 for Vatech, although "sidexis" comes first in the path. The
  // empty-hint check is needed because any text contains the empty string, and a row with such a
  // hint would claim every path that reached it.
  for (qsizetype at = 0; at < rows.size(); ++at)
    for (const QString& hint : rows[at].pathHints)
      if (!hint.isEmpty() && lowerText.contains(hint)) return int(at);
  // Row 0 is a real match, so callers must test for a negative value and not for zero.
  return -1;
}

// The pointer refers to the shared table: the caller neither owns nor deletes it, and must check
// for null before use. For "D:/VistaSoft/Export" the lower-cased text holds "vistasoft", the scan
// gives 8, and the result is the Dürr Dental row.
const DeviceProfile* matchDeviceForPath(const QString& path) {
  // The scan takes a QStringView, which owns no characters. The lower-cased temporary lives until
  // the end of this statement, long enough for the call, but a view of it kept for a later line
  // would dangle.
  const int row = firstDeviceRowIn(path.toLower());
  // The sign is checked first because -1 is not a valid QList index. The list is const, so
  // operator[] gives a reference to the stored row without detaching, and its address outlives
  // this call.
  return row < 0 ? nullptr : &radiographDeviceRegistry()[row];
}

}  // namespace qiv
