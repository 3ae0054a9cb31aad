#pragma once

#include "domain/entities/patient_document.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class FileOpener;
class ObjectFileStore;

// Where a document's file can be had.
enum class DocumentAvailability { everywhere, waitingToUpload, cloudOnly, otherDevice };

// How a document opens. Only a file of a known safe kind (PDF, pictures,
// office documents, plain text) goes to the desktop's default program;
// anything else is offered as a copy to save, with a warning.
enum class DocumentOpenRoute { imageViewer, osDefaultApp, saveCopy, notOnThisDevice };

// A device path of the document that names an existing file.
bool documentHasLocalFile(const PatientDocument& document);
bool documentHasRemote(const PatientDocument& document);
DocumentAvailability documentAvailability(const PatientDocument& document, bool hasLocal);
DocumentOpenRoute documentOpenRoute(const PatientDocument& document, bool hasLocal);
// Whether the desktop's default program may be handed a file of this extension.
bool opensWithDefaultProgram(const QString& extension);
// The file name of a copy handed out: letters, digits, "_" and "-" of the
// picked name (at most 80), "document" when none are left, and the safe extension.
QString documentShareName(const PatientDocument& document);
// The title, else the file name.
QString documentDisplayName(const PatientDocument& document);

// Hands a document's file to the user: makes sure there is a file on this
// device (fetching a copy from object storage when needed) and opens it with
// the default program, or saves a copy where the user chooses.
class DocumentFiles {
 public:
  // Asked where a copy goes; none when the user cancels.
  using SaveTarget = std::function<std::optional<QString>(const QString& suggestedName)>;

  DocumentFiles(ObjectFileStore* store, std::shared_ptr<FileOpener> opener, SaveTarget saveTarget);

  // The device file, else a fresh copy fetched into the document's shared
  // copy folder (60 s per network step), else none. File errors pass on.
  QCoro::Task<std::optional<QString>> localCopy(PatientDocument document);
  // True when handed over, or when no longer wanted after the fetch; false
  // otherwise (failures are logged, never thrown). A cancelled save is handed over.
  QCoro::Task<bool> handOver(PatientDocument document, DocumentOpenRoute route, std::function<bool()> stillWanted = {});

  ObjectFileStore* store() const { return store_; }

 private:
  ObjectFileStore* store_;
  std::shared_ptr<FileOpener> opener_;
  SaveTarget saveTarget_;
};

}  // namespace qiv
