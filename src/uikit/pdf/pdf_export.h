#pragma once

#include "uikit/files/file_handover.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace qiv {

class PdfDocument;

// Delivers a document the user asked for: builds it within a time limit, saves
// it under a dated name in the Downloads folder (Documents when there is none)
// through the file handover, which opens it with the default viewer, and tells
// where it went in a notice with "Open" and "Show in folder". The file stays
// where it was saved.
class PdfExport {
 public:
  static constexpr std::chrono::milliseconds kBuildLimit{20000};

  using DocumentBuilder = std::function<QCoro::Task<std::shared_ptr<PdfDocument>>()>;
  using BytesProducer = std::function<QCoro::Task<QByteArray>()>;

  PdfExport();
  explicit PdfExport(std::shared_ptr<FileHandover> handover);

  // Both answer the full path of the saved file. A build that fails or takes
  // longer than the limit (TimeoutException) writes nothing; a failed write
  // throws AppException. A failure to open the file is ignored.
  QCoro::Task<QString> present(DocumentBuilder buildDocument, QString fileStem);
  QCoro::Task<QString> presentBytes(BytesProducer produceBytes, QString fileStem);

  // "<stem>-YYYYMMDD-HHMMSS.pdf", the stem reduced to A-Z, a-z, 0-9, "_" and "-".
  static QString downloadFilename(const QString& fileStem, const QDateTime& time);

  void setFileOpener(std::shared_ptr<FileOpener> opener) { handover_->setOpener(std::move(opener)); }
  // Where the platform keeps downloads and documents; empty text means none.
  void setFolders(std::function<QString()> downloads, std::function<QString()> documents) {
    handover_->setFolders(std::move(downloads), std::move(documents));
  }
  void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
  void setTimeLimit(std::chrono::milliseconds limit) { limit_ = limit; }
  // The window the saved-file notice shows in; by default the active one, and
  // the app's main window when none is.
  void setNoticeHost(std::function<QWidget*()> host) { noticeHost_ = std::move(host); }
  // The notice's words, "<file> saved to Downloads" and the like.
  static QString savedText(const QString& path, bool fa);

 private:
  QString deliver(const QByteArray& bytes, const QString& fileStem);
  void announce(const QString& path);

  std::shared_ptr<FileHandover> handover_;
  std::function<QDateTime()> now_;
  std::chrono::milliseconds limit_ = kBuildLimit;
  std::function<QWidget*()> noticeHost_;
};

}  // namespace qiv
