#pragma once

#include "core/utils/value_watch.h"
#include "data/documents/document_storage.h"
#include "domain/entities/patient_document.h"
#include "presentation/features/documents/document_files.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QStackedWidget;

namespace qiv {

class PatientRepository;

class PatientTitle;

class AppCard;
class DeletedDocumentFiles;
class DetailHeader;
class EmptyState;
class ListRow;
class OrvaneButton;
class PatientDocumentRepository;
class ResponsiveGridLayout;
class Spinner;

// The largest file a document may have: 25 MiB.
inline constexpr qint64 kMaxDocumentBytes = DocumentStorage::kMaxFileBytes;

// The title of the patient photo's document, never listed with the documents.
inline const QString kAvatarDocumentTitle = QStringLiteral("__avatar__");

// What the documents page works with; the composition root fills it.
struct DocumentsDeps {
  PatientDocumentRepository* repository = nullptr;
  DocumentFiles* files = nullptr;
  DeletedDocumentFiles* purge = nullptr;
  // The write stamp of a new document (the sync clock).
  std::function<DateTime()> now;
  // The platform's file-open dialog: the chosen path, or none.
  std::function<std::optional<QString>(QWidget* parent)> pickFile;
  // Whose record the page is: its title names them; none names no one.
  PatientRepository* patients = nullptr;
};

struct DocumentsState {
  // None until the stored rows are first read; the listed documents, newest first.
  std::optional<QList<PatientDocument>> documents;
  bool adding = false;
  // The document whose file is being fetched.
  std::optional<QString> opening;
  // Documents added on this page since it opened.
  QSet<QString> addedHere;
  bool operator==(const DocumentsState&) const = default;
};

// The answer of the title and category sheet.
struct DocumentMeta {
  QString title;
  DocumentCategory category = DocumentCategory::other;
};

QString documentCategoryLabelOf(DocumentCategory category, bool fa);
QString documentAvailabilityLabel(DocumentAvailability availability, bool fa);
// The picked file's name as the user knows it: never the path it came from.
QString pickedFileName(const QString& path);

// One patient's documents: follows the stored rows, adds a picked file, and
// tracks which document is being fetched.
class DocumentsCubit : public QObject {
  Q_OBJECT
 public:
  DocumentsCubit(QString patientId, DocumentsDeps deps, QObject* parent = nullptr);
  ~DocumentsCubit() override;

  const DocumentsState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }
  const DocumentsDeps& deps() const { return deps_; }

  // Copies the file into the app's document folder and saves the document;
  // the copy is removed again when the save fails. Errors pass on.
  QCoro::Task<> add(QString path, DocumentMeta meta);
  void setAdding(bool adding);
  void setOpening(std::optional<QString> id);

 Q_SIGNALS:
  void stateChanged(const qiv::DocumentsState& state);

 private:
  void take();
  void publish(DocumentsState next);

  QString patientId_;
  DocumentsDeps deps_;
  std::unique_ptr<ValueWatch<QList<PatientDocument>>> watch_;
  DocumentsState state_;
};

// The title and category asked for before a document is added.
class DocumentMetaSheet : public QDialog {
  Q_OBJECT
 public:
  // Titled with whose record takes the document (`patientName`, empty for none).
  DocumentMetaSheet(const QString& initialTitle, bool fa, const QString& patientName, QWidget* parent = nullptr);
  DocumentMeta meta() const;
  QLineEdit* titleField() const { return title_; }
  QComboBox* categoryField() const { return category_; }
  OrvaneButton* saveButton() const { return save_; }

 private:
  QLineEdit* title_;
  QComboBox* category_;
  OrvaneButton* save_;
};

// A picture document, fitted to the window, zoomed with the wheel up to 5×
// and moved by dragging; Open hands the file to the default program.
class DocumentImageViewer : public QDialog {
  Q_OBJECT
 public:
  DocumentImageViewer(PatientDocument document, bool hasLocal, DocumentFiles* files, QWidget* parent = nullptr);
  bool showsFailure() const;
  OrvaneButton* openButton() const { return open_; }

 private:
  QCoro::Task<> openOutside();
  PatientDocument document_;
  DocumentFiles* files_;
  QStackedWidget* body_;
  QWidget* failure_;
  OrvaneButton* open_;
};

// The page of one patient's documents: cards with what each is, when and by
// whom it was added and where its file is; add from a picked file, open,
// delete with undo.
class PatientDocumentsPage : public QWidget {
  Q_OBJECT
 public:
  PatientDocumentsPage(QString patientId, DocumentsDeps deps, QWidget* parent = nullptr);
  ~PatientDocumentsPage() override;

  DocumentsCubit& cubit() const { return *cubit_; }
  OrvaneButton* addButton() const { return add_; }
  EmptyState* emptyState() const { return empty_; }
  // The card of a document while it is listed.
  ListRow* rowOf(const QString& id) const;
  OrvaneButton* deleteButtonOf(const QString& id) const;
  QStringList shownIds() const { return order_; }
  bool showsList() const;
  bool showsEmpty() const;

  // The add flow: the file dialog, the size check, the sheet, the save.
  QCoro::Task<> addDocument();
  // `metaAnswer` stands in for the sheet when given (tests, drag and drop).
  QCoro::Task<> addPicked(QString path, std::optional<DocumentMeta> metaAnswer = std::nullopt);
  QCoro::Task<> open(PatientDocument document);
  QCoro::Task<> remove(PatientDocument document);
  // The sheet shown now, if any.
  DocumentMetaSheet* sheet() const { return sheet_; }

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Card {
    AppCard* card = nullptr;
    ListRow* row = nullptr;
    OrvaneButton* remove = nullptr;
    QStackedWidget* badge = nullptr;
  };
  void render(const DocumentsState& state);
  void relabel();
  Card makeCard(const PatientDocument& document);
  void fillCard(Card& card, const PatientDocument& document, const DocumentsState& state);
  bool fa() const;

  std::unique_ptr<DocumentsCubit> cubit_;
  QString patientId_;
  DetailHeader* header_;
  PatientTitle* patientTitle_ = nullptr;
  OrvaneButton* add_;
  QStackedWidget* area_;
  Spinner* loading_;
  EmptyState* empty_;
  QWidget* list_;
  ResponsiveGridLayout* grid_;
  QHash<QString, Card> cards_;
  QStringList order_;
  bool addRunning_ = false;
  int openCounter_ = 0;
  DocumentMetaSheet* sheet_ = nullptr;
};

}  // namespace qiv
