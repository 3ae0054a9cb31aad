#pragma once

// The one editor of a member's own narrative line of a visit. The field is
// the text box with its dictation bar and the rule that puts the stored line
// in without ever overwriting what the member is typing; the wrap-up page
// drives it from its state holder. The box is the field on its own, outside
// the wrap-up (the interview report, the assist page): it watches the line,
// saves it 700 ms after the last keystroke (making the visit's record first
// when the appointment has none) and says why it cannot save.

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class DictationField;
class SyncTimer;
class SyncTimers;
class TextEditingController;
class ThemedLabel;
class VisitNoteRepository;
class VisitWrapupRepository;
struct DictationBarDeps;
struct NarrativeLineWriter;

struct NarrativeFieldOptions {
  QString recordId;
  QString patientId;
  int minLines = 2;
  int maxLines = 12;
};

class NarrativeLineField : public QWidget {
  Q_OBJECT

 public:
  // `dictation` may be null: the box is typed only.
  NarrativeLineField(const DictationBarDeps* dictation, NarrativeFieldOptions options, QWidget* parent = nullptr);

  void setTexts(const QString& label, const QString& hint);
  // Disabled: nothing can be typed or dictated. Read-only: the line can be
  // selected and scrolled, not changed.
  void setAccess(bool enabled, bool readOnly);
  // Why the line cannot be written (under the field), and why the last
  // write failed (in the error colour); empty: none.
  void setExplanation(const QString& text);
  void setError(const QString& text);
  // The stored line goes into the field, unless the member is typing: unsaved
  // typing (`dirty`), the focus in the field, or a text changed beside it.
  void showStored(const QString& stored, bool dirty);
  // A text the screen puts in (a topic opener) counts as typed.
  void typeIn(const QString& text);

  QString text() const;
  TextEditingController* controller() const { return controller_; }
  DictationField* box() const { return box_; }
  QString errorText() const;
  QString explanation() const;
  bool readOnly() const;

 Q_SIGNALS:
  void typed(const QString& text);

 private:
  void changed();

  TextEditingController* controller_;
  DictationField* box_;
  ThemedLabel* error_;
  QString last_;
  bool putting_ = false;
};

// What the box reads and writes through, from the composition root.
struct NarrativeLineDeps {
  VisitWrapupRepository* wrapups = nullptr;
  VisitNoteRepository* notes = nullptr;
  std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointmentsOf;
  // Makes the appointment's visit record when it has none; answers its id.
  std::function<QCoro::Task<QString>(Appointment appointment)> ensureVisitRecord;
  // Why the member may not write the patient's chart; none: may write.
  std::function<QCoro::Task<std::optional<std::exception_ptr>>(QString patientId)> writeBlocker;
  // Calls `changed` (while `context` lives) whenever the member's rights may have changed.
  std::function<void(QObject* context, std::function<void()> changed)> watchAccess;
  std::function<std::optional<QString>()> userId;
  const DictationBarDeps* dictation = nullptr;
  std::shared_ptr<SyncTimers> timers;
  std::function<DateTime()> now;
};

struct NarrativeBoxOptions {
  QString label;
  QString hint;
  bool canWrite = true;
  int minLines = 2;
};

class NarrativeLineBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSaveAfter{700};

  NarrativeLineBox(NarrativeLineDeps deps, QString patientId, QString appointmentId, NarrativeBoxOptions options,
                   QWidget* parent = nullptr);
  // Text typed and not saved yet is still written after the box is gone.
  ~NarrativeLineBox() override;

  NarrativeLineField* field() const { return field_; }
  QString recordId() const;
  bool dirty() const;
  // Typing can be saved: the caller allows it, somebody is signed in, no
  // blocker, and the record is not signed.
  bool writable() const;
  void setTexts(const QString& label, const QString& hint);
  void setCanWrite(bool canWrite);

 Q_SIGNALS:
  // After every write that ran (saved or refused).
  void wrote();

 private:
  QCoro::Task<> checkWrite();
  void sync();
  void typed();
  void flush();
  void render();

  std::shared_ptr<NarrativeLineWriter> writer_;
  NarrativeBoxOptions options_;
  NarrativeLineField* field_;
  std::unique_ptr<SyncTimer> timer_;
  std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> recordWatch_;
  std::unique_ptr<ValueWatch<QList<VisitNote>>> notesWatch_;
  std::optional<VisitRecord> record_;
  QList<VisitNote> notes_;
  std::optional<std::exception_ptr> blocker_;
  std::exception_ptr writeError_;
  int checks_ = 0;
};

}  // namespace qiv
