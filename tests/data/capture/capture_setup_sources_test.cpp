// Where a setup finds its devices: export folders on a real temporary tree
// laid out like a Windows computer, USB devices from recorded PowerShell
// output, and the diagnostics report staff copy for support.
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/radiology_diagnostics.h"
#include "data/capture/usb_device_probe.h"
#include "domain/capture/radiograph_device_registry.h"

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

namespace qiv {
namespace {

using test::runTask;

// Reads a recorded output from the test sources. A file that cannot be opened gives empty bytes
// and no failure of its own; it shows up in the comparison that uses the bytes.
QByteArray usbFixture(const char* name) {
  QFile file(QDir(test::testSourceDir()).filePath(QStringLiteral("support/fixtures/usb/") + QLatin1String(name)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a file with a chosen modification time, creating the folders above it as needed. The
// ASSERT macros leave only this function, so a failure here marks the test failed but does not
// stop it.
void touch(const QString& path, const DateTime& modified, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
  file.flush();  // a later write would move the time again
  ASSERT_TRUE(file.setFileTime(modified.toQDateTime(), QFileDevice::FileModificationTime));
}

// Gives each test its own temporary folder, removed afterwards, and a fixed clock, so that neither
// the real home folder nor today's date affects what is found.
class DiscoveryTree : public ::testing::Test {
 protected:
  QString at(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
  // Describes a Windows environment whose variables point into the temporary tree. Both program
  // folders name the same path on purpose, so a list without duplicates shows it once. Leaving out
  // USERPROFILE stands for a process started without a user.
  QProcessEnvironment windowsLike(bool withUserProfile = true) const {
    QProcessEnvironment environment;
    if (withUserProfile) environment.insert(QStringLiteral("USERPROFILE"), at(QStringLiteral("Users/dr")));
    environment.insert(QStringLiteral("PUBLIC"), at(QStringLiteral("Users/Public")));
    environment.insert(QStringLiteral("ProgramData"), at(QStringLiteral("ProgramData")));
    environment.insert(QStringLiteral("ProgramFiles"), at(QStringLiteral("Program Files")));
    environment.insert(QStringLiteral("ProgramFiles(x86)"), at(QStringLiteral("Program Files")));
    return environment;
  }
  QTemporaryDir root_;
  const DateTime now_ = DateTime::local(2026, 12, 28, 12);
};

TEST_F(DiscoveryTree, BaseFoldersComeFromTheEnvironmentInOrderAndOnlyWhenTheyExist) {
  // Only some of the possible base folders are created. Users/dr/Documents, for instance, is a
  // base folder in the next test but is missing here, so it must not be listed.
  for (const char* folder :
       {"Users/dr/Pictures", "Users/dr/Desktop", "Users/Public/Documents", "ProgramData", "Program Files"})
    ASSERT_TRUE(QDir().mkpath(at(QString::fromLatin1(folder))));
  // The order is part of the result: the user's own folders come first, then the public ones, then
  // the program data and program folders. "Program Files" appears once although two variables name
  // it.
  EXPECT_EQ(defaultDiscoveryBaseDirs(windowsLike()),
            (QStringList{at("Users/dr/Pictures"), at("Users/dr/Desktop"), at("Users/Public/Documents"),
                         at("ProgramData"), at("Program Files")}));
  EXPECT_EQ(defaultDiscoveryBaseDirs(windowsLike(false)),
            (QStringList{at("Users/Public/Documents"), at("ProgramData"), at("Program Files")}));
  // An empty environment must give no folders at all, and not paths built from empty variable
  // values.
  EXPECT_TRUE(defaultDiscoveryBaseDirs(QProcessEnvironment()).isEmpty());
}

TEST_F(DiscoveryTree, TheWalkRanksExportFoldersAndKeepsToItsBounds) {
  const DateTime hourAgo = now_.subtract(std::chrono::hours(1));
  const DateTime lastYear = now_.subtract(std::chrono::hours(24 * 400));
  ASSERT_TRUE(QDir().mkpath(at("Users/dr/Pictures/EzDent")));  // a brand's folder, no images yet
  // These 120 old images and the recent one below make 121. The upper-case extension of newest.PNG
  // counts like a lower-case one, while the text file and the file without an extension, though
  // newer, affect neither the count nor the newest time.
  for (int i = 0; i < 120; ++i) touch(at(QStringLiteral("Users/dr/Documents/Scans/%1.jpg").arg(i)), lastYear);
  touch(at("Users/dr/Documents/Scans/newest.PNG"), hourAgo);
  touch(at("Users/dr/Documents/Scans/notes.txt"), now_);
  touch(at("Users/dr/Documents/Scans/noextension"), now_);
  // Never entered: skipped names, and anything below depth 2.
  touch(at("Users/dr/Pictures/Temp/a.jpg"), now_);
  touch(at("Users/dr/Pictures/.thumbs/a.jpg"), now_);
  touch(at("Users/dr/Pictures/node_modules/a.jpg"), now_);
  // Counted from the base folder Pictures, "one" is depth 1 and "two" is depth 2, so this image is
  // found and the one in "three" is not. "one" has neither an image of its own nor a brand and is
  // not listed.
  touch(at("Users/dr/Pictures/one/two/a.jpg"), hourAgo);
  touch(at("Users/dr/Pictures/one/two/three/deep.jpg"), now_);
  ASSERT_TRUE(QDir().mkpath(at("Users/dr/Desktop")));
  // The link leads to a folder that is found anyway. Following it would list the same images a
  // second time and give a fourth candidate.
  ASSERT_TRUE(QFile::link(at("Users/dr/Documents/Scans"), at("Users/dr/Desktop/scans link")));

  const QList<FolderCandidate> found = runTask(HotFolderDiscovery(windowsLike(), [this] { return now_; }).discover());
  ASSERT_EQ(found.size(), 3);
  // A folder with a known brand is offered even without images, and here it ranks above a folder
  // with 121 of them.
  EXPECT_EQ(found[0], (FolderCandidate{at("Users/dr/Pictures/EzDent"), 0, std::nullopt, QStringLiteral("Vatech")}));
  EXPECT_EQ(found[1].path, at("Users/dr/Documents/Scans"));
  EXPECT_EQ(found[1].imageCount, 121);
  // Both times are cut to whole seconds, so a file system that stores finer parts differently does
  // not upset the comparison.
  EXPECT_EQ(found[1].newest->microsecondsSinceEpoch() / 1000000, hourAgo.microsecondsSinceEpoch() / 1000000);
  EXPECT_EQ(scoreFolderCandidate(found[1], now_), 600);
  // The newest time is taken from the result itself, so this line checks the path, the count and
  // the missing brand only.
  EXPECT_EQ(found[2], (FolderCandidate{at("Users/dr/Pictures/one/two"), 1, found[2].newest, std::nullopt}));

  // A folder of 5000 entries is judged on its first 4000; the folder budget ends the walk.
  for (int i = 0; i < 5000; ++i)
    touch(at(QStringLiteral("ProgramData/Big/%1.dcm").arg(i, 4, 10, QChar(u'0'))), lastYear);
  // The base folder itself is judged too, not just the folders below it. All 5000 entries are
  // images, so the count equals the number of entries looked at.
  const auto big = HotFolderDiscovery::walk({at("ProgramData/Big")}, now_);
  ASSERT_EQ(big.size(), 1);
  EXPECT_EQ(big[0].imageCount, 4000);
  // Shows that the walk goes level by level. The budget of two folders is spent on the two base
  // folders, Documents and EzDent, so Scans below Documents is never opened. Going deep first
  // would have visited Documents and Scans and missed EzDent.
  const auto budget = HotFolderDiscovery::walk({at("Users/dr/Documents"), at("Users/dr/Pictures/EzDent")}, now_,
                                               DiscoveryLimits{.maxFolders = 2});
  ASSERT_EQ(budget.size(), 1);
  EXPECT_EQ(budget[0].path, at("Users/dr/Pictures/EzDent"));
}

TEST_F(DiscoveryTree, AFoldersBrandIsTheEarliestRowNamedInItsPathWhereverInThePathItStands) {
  // Images are placed only in the deepest folders. DTX and Planmeca directly below ProgramData
  // have none of their own and are listed for their brand alone.
  for (const char* folder : {"ProgramData/DTX/Export", "ProgramData/DTX/Romexis", "ProgramData/Planmeca/DTX",
                             "ProgramData/Holiday", "EzDent/Export"})
    touch(at(QString::fromLatin1(folder) + QStringLiteral("/a.jpg")), now_);
  // The order of the device table decides, not the depth in the path. In DTX/Romexis the parent
  // points to Dexis and the folder itself to Planmeca; the Planmeca row comes earlier, so it wins.
  // In Planmeca/DTX the same row wins from the parent's side.
  const std::pair<const char*, const char*> expected[] = {
      {"ProgramData/DTX", "Dexis"},
      {"ProgramData/DTX/Export", "Dexis"},      // from the folder above
      {"ProgramData/DTX/Romexis", "Planmeca"},  // its own name, an earlier row
      {"ProgramData/Planmeca", "Planmeca"},
      {"ProgramData/Planmeca/DTX", "Planmeca"},  // the folder above, an earlier row
      {"ProgramData/Holiday", nullptr},
      {"EzDent/Export", "Vatech"},  // from the base folder itself
  };
  // The second base folder is Export itself, so its brand comes from a parent that the walk never
  // visits.
  const auto found = HotFolderDiscovery::walk({at("ProgramData"), at("EzDent/Export")}, now_);
  for (const auto& [folder, brand] : expected) {
    const auto candidate = std::find_if(found.begin(), found.end(), [&](const FolderCandidate& c) {
      return c.path == at(QString::fromLatin1(folder));
    });
    // Stops the test when the folder is missing, since the lines below would otherwise read
    // through the end iterator.
    ASSERT_NE(candidate, found.end()) << folder;
    EXPECT_EQ(candidate->vendor, brand ? std::optional(QString::fromLatin1(brand)) : std::nullopt) << folder;
    // The walk and the path lookup must name the same brand for a folder; a null row means that no
    // brand is known.
    const DeviceProfile* row = matchDeviceForPath(candidate->path);
    EXPECT_EQ(candidate->vendor, row ? std::optional(row->brand) : std::nullopt) << folder;
  }
}

struct PnpRun {
  int exitCode;
  QByteArray output;
};

// PowerShell as recorded on a clinic's computer, run by the probe's seam.
class ReplayedPowershell {
 public:
  // The prepared results, used up from the front, one for each process the probe starts.
  QList<PnpRun> runs;
  QStringList programs;
  QList<QStringList> arguments;
  // Returns a runner that notes each call and answers with the next prepared result. It keeps a
  // pointer to this object, which therefore has to outlive the probe that uses it.
  ProcessRunner runner() {
    return [this](QString program, QStringList args, std::chrono::milliseconds limit,
                  qsizetype maxOutput) -> QCoro::Task<ProcessRun> {
      programs << program;
      arguments << args;
      // Each call must carry both bounds: 20 seconds of running time and 1 MiB of output (1 << 20
      // = 1048576 bytes). Without them a hanging or endless process could hold up the setup.
      EXPECT_EQ(limit, std::chrono::milliseconds(20000));
      EXPECT_EQ(maxOutput, qsizetype(1) << 20);
      // With nothing prepared the answer is a default ProcessRun, which the cases below use for a
      // process stopped at its limit.
      if (runs.isEmpty()) co_return ProcessRun{};
      const PnpRun next = runs.takeFirst();
      co_return ProcessRun{next.exitCode, next.output};
    };
  }
};

TEST(UsbDeviceProbeTest, PnpOutputGivesOneDevicePerIdWithTrimmedNames) {
  const QList<UsbDevice> devices = parseWindowsPnpJson(usbFixture("pnp_devices.json"));
  const auto q = [](const char* text) { return QString::fromUtf8(text); };
  // Comparing devices looks at the ids and not at the names: the first entry here has no name, yet
  // it equals a device that has one. The names are therefore checked one by one below.
  EXPECT_EQ(devices, (QList<UsbDevice>{{q("0547"), q("2009"), {}},
                                       {q("046d"), q("c52b"), {}},
                                       {q("28de"), q("1142"), {}},
                                       {q("1d6b"), q("0107"), {}}}));
  EXPECT_EQ(devices[0].friendlyName, q("VH IntraOral Sensor"));
  EXPECT_EQ(devices[2].friendlyName, std::nullopt);
  EXPECT_EQ(devices[3].friendlyName, std::nullopt);
  EXPECT_EQ(parseWindowsPnpJson(usbFixture("pnp_one_device.json")),
            (QList<UsbDevice>{{q("2a5e"), q("0001"), q("EzSensor HD")}}));
  // Text that is no JSON and JSON of the wrong shape both give an empty list instead of an error.
  EXPECT_TRUE(parseWindowsPnpJson("not json").isEmpty());
  EXPECT_TRUE(parseWindowsPnpJson("42").isEmpty());
  // The plain list has one instance id per line and no names, so the devices it gives carry ids
  // only.
  const auto ids = parseWindowsPnpIds(QString::fromUtf8(usbFixture("pnp_instance_ids.txt")).split(u'\n'));
  EXPECT_EQ(ids, (QList<UsbDevice>{{q("0547"), q("2009"), {}}, {q("046d"), q("c52b"), {}}}));

  // The budget holds on a flood of devices.
  QByteArray flood = "[";
  // Each entry ends with a comma, so one more entry without a comma closes the array properly.
  // That makes 5001 different ids, from 0000 to 1387 in hexadecimal and then FFFF, of which 4096
  // are kept.
  for (int i = 0; i < 5000; ++i)
    flood += QStringLiteral(R"({"InstanceId":"USB\\VID_%1&PID_0001"},)").arg(i, 4, 16, QChar(u'0')).toUtf8();
  flood += R"({"InstanceId":"USB\\VID_FFFF&PID_0001"}])";
  EXPECT_EQ(parseWindowsPnpJson(flood).size(), 4096);
}

TEST(UsbDeviceProbeTest, TheProbeRunsPowershellFromTheSystemFolderAndFallsBackToBareIds) {
  ReplayedPowershell powershell;
  // The first run succeeds with an empty array, which makes the probe ask again for the bare ids.
  // The second answer supplies the two devices.
  powershell.runs = {{0, "[]"}, {0, usbFixture("pnp_instance_ids.txt")}};
  const UsbDeviceProbe probe(powershell.runner(), QStringLiteral("C:/Windows"));
  const auto devices = runTask(probe.list());
  EXPECT_EQ(devices.size(), 2);
  // Both runs use the full path below the given system folder, so the search path has no say in
  // which program is started.
  EXPECT_EQ(powershell.programs, QStringList(2, QDir::toNativeSeparators(QStringLiteral(
                                                    "C:/Windows/System32/WindowsPowerShell/v1.0/powershell.exe"))));
  EXPECT_EQ(powershell.arguments[0],
            (QStringList{"-NoProfile", "-Command",
                         "Get-PnpDevice -PresentOnly | Where-Object { $_.InstanceId -like 'USB*' } | Select-Object "
                         "InstanceId, FriendlyName | ConvertTo-Json -Compress"}));
  EXPECT_EQ(powershell.arguments[1].last(),
            QStringLiteral("Get-PnpDevice -PresentOnly | Where-Object { $_.InstanceId -like 'USB*' } | Select-Object "
                           "-ExpandProperty InstanceId"));

  // Devices in the JSON: one run. A failed run, a stopped one or no system folder: nothing.
  const struct {
    const char* name;
    QList<PnpRun> runs;
    QString systemRoot;
    int devices;
    int started;
  } cases[] = {
      {"devices in the JSON", {{0, usbFixture("pnp_devices.json")}}, QStringLiteral("C:/Windows"), 4, 1},
      {"PowerShell failed", {{1, usbFixture("pnp_devices.json")}}, QStringLiteral("C:/Windows"), 0, 1},
      {"stopped at its limit", {}, QStringLiteral("C:/Windows"), 0, 1},
      {"second run failed", {{0, "[]"}, {1, "USB\\VID_0547&PID_2009"}}, QStringLiteral("C:/Windows"), 0, 2},
      {"no system folder", {{0, usbFixture("pnp_devices.json")}}, QString(), 0, 0},
  };
  for (const auto& c : cases) {
    // Each case gets its own replay, so the number of started processes counts from zero.
    ReplayedPowershell replay;
    replay.runs = c.runs;
    EXPECT_EQ(runTask(UsbDeviceProbe(replay.runner(), c.systemRoot).list()).size(), c.devices) << c.name;
    EXPECT_EQ(replay.programs.size(), c.started) << c.name;
  }
  // This computer has no PowerShell: the real probe finds nothing, quietly.
  EXPECT_TRUE(runTask(UsbDeviceProbe(childProcessRunner(), QString()).list()).isEmpty());
}

// Fills in the facts for every section of the report, so that each prints its full form. The log
// lines and devices are chosen to bring out what the report filters or adds.
RadiologyDiagnostics fullFacts() {
  RadiologyDiagnostics d;
  d.platform = QStringLiteral("windows");
  d.appVersion = QStringLiteral("1.4.2");
  d.engineDiagnostics = QStringLiteral("engine: C:\\Qiv\\qiv_twain_worker.exe (present: yes)");
  // The second line holds an address with a signed query. The report keeps the address up to the
  // file name and drops everything from the question mark on, so the copied text does not pass the
  // signature along.
  d.captureLog = {
      QStringLiteral("2026-12-28T09:00:01.000 [QIV/TwainWorker] ℹ️ stage: opening"),
      QStringLiteral("2026-12-28T09:00:02.000 [QIV/R2Storage] ℹ️ upload https://cdn.example/f.png?X-Sig=abc&t=1 done")};
  // Only the latest start counts, so the two lines from 08:00 are left out. Later lines show their
  // distance from 09:00:00.000: 09:00:01.234900 becomes +1.23s. The Sync line and the lines
  // without a readable time are skipped.
  d.logLines = {
      QStringLiteral("2026-12-28T08:00:00.000 [QIV] 🔄 App starting..."),
      QStringLiteral("2026-12-28T08:00:00.500 [QIV/Init] ℹ️ first start"),
      QStringLiteral("2026-12-28T09:00:00.000 [QIV] 🔄 App starting..."),
      QStringLiteral("2026-12-28T09:00:00.250 [QIV/Sync] ℹ️ not on the timeline"),
      QStringLiteral("2026-12-28T09:00:01.234900 [QIV/Init] ℹ️ Local database ready"),
      QStringLiteral("not-a-time [QIV/Init] skipped"),
      QStringLiteral("[QIV/Init] no time"),
      QStringLiteral("2026-12-28T09:00:03.000 [QIV] 🔄 resumed"),
  };
  d.nativeBridgeAvailable = true;
  d.sources = {QStringLiteral("Sensor A"), QStringLiteral("Scanner B")};
  d.activeSource = QStringLiteral("Scanner B");
  d.rememberedFolder = QStringLiteral("C:\\Exports");
  d.autoResume = true;
  d.watchingPath = QStringLiteral("C:\\Exports");
  // The first folder has a brand, a count and a newest time, which are joined in one line. The
  // second has neither brand nor time, so its line shrinks to the count.
  d.folderCandidates = {{QStringLiteral("C:\\Users\\dr\\Pictures\\EzDent"), 3,
                         DateTime::local(2026, 12, 27, 18, 30, 5, 120), QStringLiteral("Vatech")},
                        {QStringLiteral("C:\\Scans"), 0, std::nullopt, std::nullopt}};
  // The first device reports only a general name, so its brand has to come from its exact id. The
  // second has no name and no known id and is printed as a bare id, without a guess.
  d.usbDevices = {{QStringLiteral("0547"), QStringLiteral("2009"), QStringLiteral("USB Input Device")},
                  {QStringLiteral("046d"), QStringLiteral("c52b"), std::nullopt}};
  d.dicomListening = true;
  d.dicomPort = 11112;
  d.dicomFolder = QStringLiteral("C:\\Qiv\\dicom_incoming");
  d.lanAddresses = {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")};
  return d;
}

TEST(RadiologyDiagnosticsTest, TheFullReport) {
  // The time has 5 milliseconds and 7 microseconds and prints as .005007. Without microseconds
  // three digits are printed, as in .120 for the newest image.
  const QString report = formatRadiologyDiagnostics(fullFacts(), DateTime::local(2026, 12, 28, 9, 30, 0, 5, 7));
  // The whole text is compared, so any change of wording, spacing or section order in the report
  // has to be made here as well.
  EXPECT_EQ(report,
            QStringLiteral("Qiv — radiology diagnostics\n"
                           "generated: 2026-12-28T09:30:00.005007\n"
                           "platform: windows\n"
                           "app version: 1.4.2\n"
                           "\n"
                           "[Sensor bridge / TWAIN]\n"
                           "  native bridge available: yes\n"
                           "  engine: C:\\Qiv\\qiv_twain_worker.exe (present: yes)\n"
                           "  installed sources (2):\n"
                           "    - Sensor A\n"
                           "    - Scanner B  <-- active\n"
                           "\n"
                           "[Hot folder]\n"
                           "  remembered folder: C:\\Exports\n"
                           "  auto-resume enabled: yes\n"
                           "  watching now: C:\\Exports\n"
                           "\n"
                           "[Discovered folder candidates]\n"
                           "  - C:\\Users\\dr\\Pictures\\EzDent\n"
                           "      vendor=Vatech · images=3 · newest=2026-12-27T18:30:05.120\n"
                           "  - C:\\Scans\n"
                           "      images=0\n"
                           "\n"
                           "[USB devices]\n"
                           "  - 0547:2009  USB Input Device   <-- looks like: VH IntraOral Sensor (Vatech)\n"
                           "  - 046d:c52b\n"
                           "  NOTE: bare USB IDs cannot identify a dental brand (shared bridge chips); \"looks like\" "
                           "lines come from exact known ids or the driver-reported device name.\n"
                           "\n"
                           "[DICOM receiver]\n"
                           "  listening: yes\n"
                           "  AE title:  QIV_SCP\n"
                           "  port:      11112\n"
                           "  saves to:  C:\\Qiv\\dicom_incoming\n"
                           "  this PC:   192.168.1.20, 10.0.0.5\n"
                           "  -> point the X-ray unit at that AE title / address / port.\n"
                           "\n"
                           "[Last start-up]\n"
                           "  +0.00s 🔄 App starting...\n"
                           "  +1.23s ℹ️ Local database ready\n"
                           "  +3.00s 🔄 resumed\n"
                           "\n"
                           "[Recent capture log]\n"
                           "  2026-12-28T09:00:01.000 [QIV/TwainWorker] ℹ️ stage: opening\n"
                           "  2026-12-28T09:00:02.000 [QIV/R2Storage] ℹ️ upload https://cdn.example/f.png done\n"));
}

// Only the engine line is filled in. Every section must still appear with a text saying that
// nothing is known, so a reader can tell an empty result from a section that was left out.
TEST(RadiologyDiagnosticsTest, TheEmptyReportPrintsEveryFallback) {
  RadiologyDiagnostics d;
  d.engineDiagnostics = QStringLiteral("engine: /opt/qiv/qiv_twain_worker (present: NO)");
  const QString report = formatRadiologyDiagnostics(d, DateTime::local(2026, 12, 28, 9));
  EXPECT_EQ(report, QStringLiteral("Qiv — radiology diagnostics\n"
                                   "generated: 2026-12-28T09:00:00.000\n"
                                   "platform: (unknown)\n"
                                   "app version: (unknown)\n"
                                   "\n"
                                   "[Sensor bridge / TWAIN]\n"
                                   "  native bridge available: no\n"
                                   "  engine: /opt/qiv/qiv_twain_worker (present: NO)\n"
                                   "  installed sources: (none enumerated)\n"
                                   "  active source: (none resolved)\n"
                                   "\n"
                                   "[Hot folder]\n"
                                   "  remembered folder: (none yet)\n"
                                   "  auto-resume enabled: no\n"
                                   "  watching now: (not watching)\n"
                                   "\n"
                                   "[Discovered folder candidates]\n"
                                   "  (none found — the sensor software may export elsewhere)\n"
                                   "\n"
                                   "[USB devices]\n"
                                   "  (none detected)\n"
                                   "\n"
                                   "[DICOM receiver]\n"
                                   "  not listening\n"
                                   "\n"
                                   "[Last start-up]\n"
                                   "  (no start-up in the log buffer)\n"
                                   "\n"
                                   "[Recent capture log]\n"
                                   "  (nothing logged yet)\n"));
  // Several sources and none active: the app is asking which to use.
  d.sources = {QStringLiteral("A"), QStringLiteral("B")};
  // The hint about choosing depends on there being sources to choose from: the report above had
  // none active either, but also none installed, and did not print it.
  EXPECT_TRUE(formatRadiologyDiagnostics(d, DateTime::local(2026, 12, 28, 9))
                  .contains(QStringLiteral("    - B\n  active source: (none resolved)\n"
                                           "  -> several installed; the app is asking which to use\n")));
  // Listening is switched on without a port, folder or address. The rows stay in place with their
  // fallback texts, so the gap is visible in the report.
  d.dicomListening = true;
  EXPECT_TRUE(formatRadiologyDiagnostics(d, DateTime::local(2026, 12, 28, 9))
                  .contains(QStringLiteral("  port:      (unknown)\n  saves to:  (unknown)\n"
                                           "  this PC:   (no LAN address found)\n")));
}

}  // namespace
}  // namespace qiv
