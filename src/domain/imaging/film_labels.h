#pragma once

// What the radiology screens, the intake and the viewer share about films:
// why a member may not change a patient's films, why a film's picture cannot
// be shown, what became of a film that left the screen, and the display text
// of a film's teeth.

#include "core/errors/app_exception.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/entities/radiograph.h"

#include <QString>
#include <optional>

namespace qiv {

enum class FilmWriteRefusal {
  noPermission,  // the member's role lacks the imaging write right
  outOfScope,    // the patient is none of the member's doctors' patients
  unchecked,     // whether the patient lies in the member's scope could not be read just now
};

// A refused film or mount write: screens show it as "View only", never as an error.
class FilmWriteRefused : public AppException {
 public:
  explicit FilmWriteRefused(FilmWriteRefusal reason);
  FilmWriteRefusal reason() const { return reason_; }
  friend bool operator==(const FilmWriteRefused& a, const FilmWriteRefused& b) { return a.reason_ == b.reason_; }

 private:
  FilmWriteRefusal reason_;
};

// The screens' sentence for a check that could not be made.
QString filmWriteUncheckedText(bool fa);

// Why a film's picture cannot be shown.
enum class FilmGap {
  unreadable,        // the file is here but does not decode
  downloadFailed,    // the uploaded copy could not be fetched
  missing,           // the file left the device that took it before it was uploaded
  waitingForUpload,  // the picture is still only on the device that took it
};

// What happened to a film while it was shown.
enum class FilmGone { deleted, moved };

// In this order: a file at the film's path (`fileExists`) that gives no
// picture is unreadable; else a film with an uploaded copy failed to
// download; else a film with a path lost its file; else it waits for upload.
FilmGap filmGapFor(const Radiograph& film, bool fileExists);

// The film's stored teeth as shown: each run of digits that is an FDI tooth
// in the clinic's numbering, other numbers as typed (Persian digits on a
// Persian screen), where Persian also joins the teeth with " و ".
QString radiographTeethText(const std::optional<QString>& teeth, bool fa, ToothNumberingSystem numbering);

}  // namespace qiv
