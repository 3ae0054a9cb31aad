/*
 * Collects which files went into the clinic export and which did not, and turns that into JSON.
 * include() and miss() fill the two lists; the manifest then writes an entry for each file, while
 * the summary gives only counts. Both spell a reason through exportFileMissingWord(), so the words
 * agree between the two outputs.
 */
#include "data/export/export_files_report.h"

namespace qiv {
namespace {

// Decides which reasons the summary counts. A reason added to the enum but not here would still
// show up in the manifest, yet have no count.
constexpr ExportFileMissing kReasons[] = {ExportFileMissing::offline, ExportFileMissing::notFound,
                                          ExportFileMissing::onAnotherDevice, ExportFileMissing::failed};

// The keys both lists share, up to "file_name"; "patient_id" is null when none.
void putOrigin(Json& out, const ExportFileOrigin& o) {
  out["kind"] = o.kind;
  out["table"] = o.table;
  out["row_id"] = o.rowId;
  out["patient_id"] = o.patientId ? Json(*o.patientId) : Json(nullptr);
  // A row's first file has index 0 and gets no "index" key; its second is written as 1.
  if (o.index > 0) out["index"] = o.index;
  if (o.column) out["column"] = *o.column;
  if (o.fileName) out["file_name"] = *o.fileName;
}

}  // namespace

const char* exportFileMissingWord(ExportFileMissing reason) {
  switch (reason) {
    case ExportFileMissing::offline: return "offline";
    case ExportFileMissing::notFound: return "not_found";
    case ExportFileMissing::onAnotherDevice: return "only_on_another_device";
    case ExportFileMissing::failed: return "failed";
  }
  // Reached only by a value outside the enum, which then reads as a plain failure.
  return "failed";
}

void ExportFilesReport::include(ExportedFile file) {
  // The flag picks the counter to raise, so the two counters add up to files.size() as long as
  // files are added only through here.
  ++(file.fromDevice ? fromDevice : fromCloud);
  files.append(std::move(file));
}

void ExportFilesReport::miss(ExportFileOrigin origin, ExportFileMissing reason) {
  missing.append({std::move(origin), reason});
}

int ExportFilesReport::missingFor(ExportFileMissing reason) const {
  int n = 0;
  for (const MissingExportFile& m : missing) n += m.reason == reason ? 1 : 0;
  return n;
}

Json ExportFilesReport::toManifestJson() const {
  Json included = Json::array();
  for (const ExportedFile& f : files) {
    Json entry = Json::object();
    entry["path"] = f.zipPath;
    putOrigin(entry, f.origin);
    entry["from"] = f.fromDevice ? "device" : "cloud";
    entry["bytes"] = f.bytes;
    included.push_back(std::move(entry));
  }
  Json left = Json::array();
  for (const MissingExportFile& m : missing) {
    Json entry = Json::object();
    putOrigin(entry, m.origin);
    entry["missing"] = exportFileMissingWord(m.reason);
    left.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["files"] = std::move(included);
  out["missing"] = std::move(left);
  return out;
}

QByteArray ExportFilesReport::toManifestBytes() const {
  const std::string text = toManifestJson().dump(2);
  return QByteArray(text.data(), qsizetype(text.size()));
}

Json ExportFilesReport::toSummaryJson() const {
  Json counts = Json::object();
  // Reasons that never occurred are written as 0: two offline files and nothing else give
  // "offline" 2 and 0 for the other three.
  for (const ExportFileMissing reason : kReasons) counts[exportFileMissingWord(reason)] = missingFor(reason);
  Json out = Json::object();
  out["manifest"] = "files.json";
  out["included"] = files.size();
  out["from_device"] = fromDevice;
  out["from_cloud"] = fromCloud;
  out["missing"] = std::move(counts);
  return out;
}

}  // namespace qiv
