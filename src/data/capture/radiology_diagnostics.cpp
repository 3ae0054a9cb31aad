/*
 * Builds the support report from a snapshot, section by section, as a list of lines joined at the
 * end. Values that are absent get a placeholder in brackets or their part is left out, so a
 * half-filled snapshot still gives a full report. The start-up section is worked out from the
 * whole log buffer, and both it and the capture log pass through the same removal of address
 * queries.
 */
#include "data/capture/radiology_diagnostics.h"

#include "domain/capture/identify_usb_sensor.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// A signed address keeps its host and path; its query goes.
QString withoutUrlQueries(const QString& line) {
  // The first group stops at the question mark, and the query runs up to a space or a hash sign,
  // so the fragment stays: an address ending in /a?k=v#p comes out ending in /a#p. Every address
  // in the line is handled.
  static const QRegularExpression query(QStringLiteral(R"((https?://[^\s?#]*)\?[^\s#]*)"));
  QString copy = line;
  return copy.replace(query, QStringLiteral("\\1"));
}

}  // namespace

QString formatRadiologyDiagnostics(const RadiologyDiagnostics& d, const DateTime& now) {
  QStringList out;
  const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
  // The plus binds tighter than the stream operator, so each label and its value form one entry,
  // and thus one line.
  out << QStringLiteral("Qiv — radiology diagnostics") << QStringLiteral("generated: ") + now.toIso8601String()
      << QStringLiteral("platform: ") + d.platform.value_or(QStringLiteral("(unknown)"))
      << QStringLiteral("app version: ") + d.appVersion.value_or(QStringLiteral("(unknown)"));

  out << QString() << QStringLiteral("[Sensor bridge / TWAIN]")
      << QStringLiteral("  native bridge available: ") + yesNo(d.nativeBridgeAvailable)
      << QStringLiteral("  ") + d.engineDiagnostics;
  if (d.sources.isEmpty()) {
    out << QStringLiteral("  installed sources: (none enumerated)");
  } else {
    out << QStringLiteral("  installed sources (%1):").arg(d.sources.size());
    // With no active source the comparison is false for every name, so no line gets the arrow.
    for (const QString& source : d.sources)
      out << QStringLiteral("    - ") + source +
                 (source == d.activeSource ? QStringLiteral("  <-- active") : QString());
  }
  if (!d.activeSource) {
    out << QStringLiteral("  active source: (none resolved)");
    // With one source or none there is nothing to choose between, so the hint is left out.
    if (d.sources.size() > 1) out << QStringLiteral("  -> several installed; the app is asking which to use");
  }

  out << QString() << QStringLiteral("[Hot folder]")
      << QStringLiteral("  remembered folder: ") + d.rememberedFolder.value_or(QStringLiteral("(none yet)"))
      << QStringLiteral("  auto-resume enabled: ") + yesNo(d.autoResume)
      << QStringLiteral("  watching now: ") + d.watchingPath.value_or(QStringLiteral("(not watching)"));

  out << QString() << QStringLiteral("[Discovered folder candidates]");
  if (d.folderCandidates.isEmpty()) out << QStringLiteral("  (none found — the sensor software may export elsewhere)");
  for (const FolderCandidate& c : d.folderCandidates) {
    // The optional parts are collected first, so a missing vendor or time leaves no stray
    // separator.
    QStringList parts;
    if (c.vendor) parts << QStringLiteral("vendor=") + *c.vendor;
    parts << QStringLiteral("images=%1").arg(c.imageCount);
    if (c.newest) parts << QStringLiteral("newest=") + c.newest->toIso8601String();
    out << QStringLiteral("  - ") + c.path << QStringLiteral("      ") + parts.join(QStringLiteral(" · "));
  }

  out << QString() << QStringLiteral("[USB devices]");
  if (d.usbDevices.isEmpty()) {
    out << QStringLiteral("  (none detected)");
  } else {
    for (const UsbDevice& device : d.usbDevices) {
      QString line = QStringLiteral("  - ") + device.key();
      if (device.friendlyName) line += QStringLiteral("  ") + *device.friendlyName;
      if (const auto match = identifyUsbSensor(device)) line += QStringLiteral("   <-- looks like: ") + match->label();
      out << line;
    }
    // Printed only below a list of devices, where a missing or present match could be misread.
    out << QStringLiteral(
        "  NOTE: bare USB IDs cannot identify a dental brand (shared bridge chips); \"looks like\" "
        "lines come from exact known ids or the driver-reported device name.");
  }

  out << QString() << QStringLiteral("[DICOM receiver]");
  // The title, port and folder are reported only while listening, even if the snapshot holds them.
  if (d.dicomListening) {
    out << QStringLiteral("  listening: yes") << QStringLiteral("  AE title:  ") + d.aeTitle
        << QStringLiteral("  port:      ") + (d.dicomPort ? QString::number(*d.dicomPort) : QStringLiteral("(unknown)"))
        << QStringLiteral("  saves to:  ") + d.dicomFolder.value_or(QStringLiteral("(unknown)"))
        << QStringLiteral("  this PC:   ") + (d.lanAddresses.isEmpty() ? QStringLiteral("(no LAN address found)")
                                                                       : d.lanAddresses.join(QStringLiteral(", ")))
        << QStringLiteral("  -> point the X-ray unit at that AE title / address / port.");
  } else {
    out << QStringLiteral("  not listening");
  }

  out << QString() << QStringLiteral("[Last start-up]");
  // Taken from the whole buffer, because the capture log is too short to be sure of reaching back
  // to the start.
  const QStringList timeline = startupTimeline(d.logLines);
  if (timeline.isEmpty()) out << QStringLiteral("  (no start-up in the log buffer)");
  for (const QString& entry : timeline) out << QStringLiteral("  ") + entry;

  out << QString() << QStringLiteral("[Recent capture log]");
  if (d.captureLog.isEmpty()) out << QStringLiteral("  (nothing logged yet)");
  for (const QString& line : d.captureLog) out << QStringLiteral("  ") + withoutUrlQueries(line);

  // Joining puts line feeds only between entries, so the last line needs its own. The empty
  // entries become the blank lines between sections.
  return out.join(u'\n') + u'\n';
}

QStringList startupTimeline(const QStringList& lines) {
  qsizetype from = -1;
  // Searched from the end, so that with several starts in the buffer only the newest is shown.
  for (qsizetype i = lines.size() - 1; i >= 0; --i)
    if (lines[i].contains(QLatin1String("App starting"))) {
      from = i;
      break;
    }
  if (from < 0) return {};
  static const QRegularExpression prefix(QStringLiteral(R"(^\[QIV(/Init)?\]\s*)"));
  QStringList timeline;
  std::optional<DateTime> origin;
  for (qsizetype i = from; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (!line.contains(QLatin1String("[QIV/Init]")) && !line.contains(QStringLiteral("🔄"))) continue;
    // The time is whatever stands before the first space. A line with no space, or starting with
    // one, has no time and is skipped.
    const qsizetype space = line.indexOf(u' ');
    if (space <= 0) continue;
    const auto time = DateTime::tryParse(QStringView(line).left(space));
    if (!time) continue;
    QString text = line.mid(space + 1);
    // Only a tag at the very start goes: "[QIV/Init] Ready" becomes "Ready".
    text.remove(prefix);
    text = withoutUrlQueries(text.trimmed());
    // The clock starts at the first line that passes the filters and has a readable time, so that
    // entry shows +0.00s.
    if (!origin) origin = time;
    // Whole milliseconds are cut first, then shown with two decimals: a count of 1234567 gives
    // 1234 and prints as +1.23s.
    const qint64 millis = time->difference(*origin).count() / 1000;
    // Both values go in with one call, so a "%1" or "%2" inside the log text is not taken for a
    // placeholder.
    timeline << QStringLiteral("+%1s %2").arg(QString::number(double(millis) / 1000.0, 'f', 2), text);
  }
  return timeline;
}

}  // namespace qiv
