#pragma once

#include "core/utils/date_time.h"
#include "data/capture/file_stamp.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

struct DicomHeader;

// The patient a pushed object names, as its header gives it.
struct SenderPatient {
  std::optional<QString> name;
  std::optional<QString> id;
  std::optional<DateTime> birthDate;
  bool namesDecoded = true;

  // None when the header names nobody.
  static std::optional<SenderPatient> of(const DicomHeader& header);
  DicomHeader asHeader() const;
  friend bool operator==(const SenderPatient&, const SenderPatient&) = default;
};

// A pushed object that no patient's page has taken yet.
struct WaitingPush {
  QString path;
  FileStamp stamp;
  DateTime arrivedAt;
  QSet<QString> declinedBy;
  // Whether the header was read: a header read that names nobody leaves
  // `sender` empty.
  bool described = false;
  std::optional<SenderPatient> sender;
  friend bool operator==(const WaitingPush&, const WaitingPush&) = default;
};

// Where the pushes waiting for a page are kept between runs of the app: one
// small file beside the received objects, rewritten whole (write then
// rename) on each change.
class WaitingPushFile {
 public:
  // More are not kept; the oldest go first (their objects stay in the
  // incoming folder, where the DICOM import starts).
  static constexpr int kMaxEntries = 1000;

  // `objects`: the folder the received objects are in; entries naming a
  // file elsewhere are not read back.
  WaitingPushFile(QString path, QString objects) : path_(std::move(path)), objects_(std::move(objects)) {}
  const QString& path() const { return path_; }

  static QByteArray encode(const QList<WaitingPush>& pushes);
  // Forgiving: a missing or unreadable file, or an entry of the wrong shape, is nothing.
  static QList<WaitingPush> decode(const QByteArray& bytes);

  // The entries whose object is still there as it was received.
  QList<WaitingPush> load() const;
  // Throws AppException when the file cannot be written. Safe on any thread.
  void write(const QByteArray& encoded) const;

 private:
  QString path_;
  QString objects_;
};

}  // namespace qiv
