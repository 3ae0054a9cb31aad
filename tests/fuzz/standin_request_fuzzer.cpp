// The local backend's request reader and filter parser under libFuzzer: bytes
// arrive in pieces, as a socket hands them over; every request read has its
// query read as filters and matched against rows, and its body read as a
// client's JSON (as every way in reads bodies, procedure parameters and
// realtime frames). Nothing may crash, trip a sanitizer or take long;
// refusals are the expected answers.
//
// CI runs it as a smoke, a fixed number of inputs (ctest -R standin_fuzz). By hand:
//   build/<preset>/tests/qiv_standin_fuzzer -runs=1000000 <empty folder> tests/fuzz/standin_request_seeds

#include "core/utils/json_scan.h"
#include "local_backend/standin_client_json.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_request_reader.h"

#include <QIODevice>
#include <QTemporaryDir>
#include <cstring>

namespace {

using namespace qiv;
using namespace qiv::local_backend;

// Bytes released to the reader a piece at a time.
class PieceDevice : public QIODevice {
 public:
  explicit PieceDevice(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return (released_ - at_) + QIODevice::bytesAvailable(); }
  void release(qint64 count) { released_ = std::min<qint64>(data_.size(), released_ + count); }
  bool allReleased() const { return released_ == data_.size(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 count = std::min(max, released_ - at_);
    if (count <= 0) return 0;
    std::memcpy(out, data_.constData() + at_, size_t(count));
    at_ += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 released_ = 0;
  qint64 at_ = 0;
};

const Json& sampleRows() {
  static const Json rows = Json::array({
      Json{{"id", "a\"b,c"},
           {"n", 5},
           {"flag", true},
           {"gone", nullptr},
           {"name", "Mina Karimi"},
           {"updated_at", "2024-05-01T10:00:00.000001+00:00"}},
      Json{{"id", "p-2"}, {"n", -1.5}, {"flag", false}, {"name", "%_*"}, {"deleted", true}},
      Json::object(),
  });
  return rows;
}

void matchFilter(const QString& key, const QString& value) {
  try {
    if (auto condition = parseFilter(key, value)) {
      for (const Json& row : sampleRows()) condition->matches(row);
    }
  } catch (const StandInFilterError&) {
  }
}

// A client's JSON is either refused or nests within the bound, and what is
// accepted is used as the server uses it: copied, compared and written out.
void readJson(const QByteArray& text) {
  const auto value = readClientJson(text);
  if (!value) return;
  const std::string dumped = value->dump();
  if (!isJsonTextWithin(dumped, kMaxClientJsonDepth)) __builtin_trap();
  const Json copy = *value;
  if (copy != *value) __builtin_trap();
}

QString spoolFolder() {
  static QTemporaryDir dir;
  return dir.path();
}

void readRequests(const QByteArray& bytes, qint64 piece) {
  StandInLimits limits;
  limits.headerBytes = 2048;
  limits.bodyBytes = 4096;
  limits.uploadBytes = 16384;
  limits.uploadPathPrefix = QStringLiteral("/storage/v1/upload/");
  limits.uploadFolder = spoolFolder();
  StandInRequestReader reader(limits);
  PieceDevice device(bytes);
  for (;;) {
    switch (reader.read(device)) {
      case StandInRequestReader::Step::request: {
        const StandInRequest request = reader.takeRequest();
        reader.takeContinue();
        for (const auto& [key, value] : request.query) matchFilter(key, value);
        readJson(request.body);
        continue;  // a pipelined request may follow in what is already there
      }
      case StandInRequestReader::Step::needMore:
        if (device.allReleased()) return;
        device.release(piece);
        continue;
      case StandInRequestReader::Step::upgrade:
      case StandInRequestReader::Step::refused: return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  // The first byte picks the way in: a client's JSON by itself (0xff), a
  // filter by itself ("key=value"), or requests arriving in pieces of 1 to
  // 127 bytes.
  if (data[0] == 0xff) {
    readJson(rest);
  } else if (data[0] & 0x80) {
    const qsizetype eq = rest.indexOf('=');
    matchFilter(QString::fromUtf8(rest.left(eq < 0 ? 0 : eq)), QString::fromUtf8(rest.mid(eq + 1)));
  } else {
    readRequests(rest, 1 + (data[0] & 0x7f));
  }
  return 0;
}
