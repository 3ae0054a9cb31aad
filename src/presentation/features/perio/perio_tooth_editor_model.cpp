/*
 * Holds one tooth's chart values and turns key presses into edits of them. A key event is first
 * translated into an entry key, then applied at a cursor that runs through six probing steps and
 * one position past them. A digit typed past the last step changes no value and is kept as a
 * crossing for the next tooth. Between beginSaving() and endSaving(), keys sent to press() or
 * digit() are queued rather than applied, and endSaving() hands them back for replay. Value
 * changes are detected by comparing text signatures of the whole tooth.
 */
#include "presentation/features/perio/perio_tooth_editor_model.h"

#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

// Typed values are clamped to these limits, not rejected: tens plus 7 gives 17 and is stored as
// 15.
constexpr int kMaxDepth = 15;
// Only a typed minus reaches this limit: tens, minus and 4 give -14, stored as -10.
constexpr int kMinRecession = -10;

// Tolerates lists of any length: missing entries stay zero or false, and entries after the sixth
// are ignored.
template <typename T, typename List>
std::array<T, 6> sixOf(const List& list) {
  std::array<T, 6> out{};
  for (qsizetype i = 0; i < 6 && i < list.size(); ++i) out[size_t(i)] = list[i];
  return out;
}

// The int cast lets depths and flags share one format, with flags written as 0 or 1.
template <typename T>
QString joined(const std::array<T, 6>& values) {
  QStringList parts;
  for (const T& v : values) parts << QString::number(int(v));
  return parts.join(u',');
}

// The dash keeps "no grade" distinct from grade 0, so clearing a 0 still changes the signature.
QString gradeText(const std::optional<int>& grade) { return grade ? QString::number(*grade) : QStringLiteral("-"); }

}  // namespace

std::optional<PerioEntryKey> perioEntryKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  using K = PerioEntryKey::Kind;
  // The keypad bit is dropped here so that keypad keys pass the modifier tests like main-row keys;
  // it is read again below for the plus key.
  const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
  if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  // "=" with Shift is the "+" of a main row; Qt may report it as either key.
  if (held & Qt::ShiftModifier) {
    if (key == Qt::Key_Equal || key == Qt::Key_Plus) return PerioEntryKey{K::tens, 0};
    return std::nullopt;
  }
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return PerioEntryKey{K::digit, key - Qt::Key_0};
  switch (key) {
    case Qt::Key_B: return PerioEntryKey{K::bleeding, 0};
    case Qt::Key_S: return PerioEntryKey{K::suppuration, 0};
    case Qt::Key_M: return PerioEntryKey{K::mobility, 0};
    case Qt::Key_F: return PerioEntryKey{K::furcation, 0};
    case Qt::Key_Right: return PerioEntryKey{K::forward, 0};
    case Qt::Key_Left:
    case Qt::Key_Backspace: return PerioEntryKey{K::back, 0};
    case Qt::Key_Up:
    case Qt::Key_Down: return PerioEntryKey{K::switchField, 0};
    case Qt::Key_Plus:
      if (keypad) return PerioEntryKey{K::tens, 0};
      return std::nullopt;
    case Qt::Key_Minus: return PerioEntryKey{K::negative, 0};
    case Qt::Key_Return:
    case Qt::Key_Enter: return PerioEntryKey{K::enter, 0};
    default: return std::nullopt;
  }
}

PerioToothEditorModel::PerioToothEditorModel(PerioProbingOrder order, bool editable)
    : order_(std::move(order)), editable_(editable) {}

// Without a stored measurement the tooth starts with zeros, no flags and no grades. Keys held
// during a save are left alone here.
void PerioToothEditorModel::load(int tooth, const std::optional<PerioMeasurement>& stored, PerioField field) {
  tooth_ = tooth;
  stored_ = stored;
  depths_ = stored ? sixOf<int>(stored->probingDepths) : std::array<int, 6>{};
  recession_ = stored ? sixOf<int>(stored->recession) : std::array<int, 6>{};
  bop_ = stored ? sixOf<bool>(stored->bleeding) : std::array<bool, 6>{};
  supp_ = stored ? sixOf<bool>(stored->suppuration) : std::array<bool, 6>{};
  mobility_ = stored ? stored->mobility : std::nullopt;
  furcation_ = stored ? stored->furcation : std::nullopt;
  // Must follow the assignments above, since the signature is built from the current values.
  clean_ = signature();
  cursor_ = PerioCursor{tooth, field, 0};
  clearTransient();
  crossing_.reset();
}

// These belong to one cursor position, so moves of the cursor drop them. The crossing is not
// included, because it has to outlive the move to another tooth.
void PerioToothEditorModel::clearTransient() {
  armed_.reset();
  tens_ = false;
  negative_ = false;
  typedSite_.reset();
}

// Returns whether the key changed something or was queued. A digit counts only when entered, so a
// crossing or a digit on the last tooth also gives false; digit() tells those apart.
bool PerioToothEditorModel::press(const PerioEntryKey& key) {
  using K = PerioEntryKey::Kind;
  if (!editable_) return false;
  // Enter is never queued; even during a save it reaches the switch and returns false.
  if (saving_ && key.kind != K::enter) {
    if (held_.size() >= kMaxHeldKeys) return false;
    held_.append(key);
    return true;
  }
  const QString before = signature();
  const PerioCursor cursorBefore = cursor_;
  const bool flagsBefore[] = {tens_, negative_};
  const std::optional<K> armedBefore = armed_;
  // After M or F the next digit is the grade (digit() takes it) and Backspace
  // clears it; any other key lets the grade be and does its own work.
  if (armed_ && key.kind != K::digit) {
    armed_.reset();
    if (key.kind == K::back) {
      if (*armedBefore == K::mobility) mobility_.reset();
      else furcation_.reset();
      return true;
    }
    if (key.kind == *armedBefore) return true;  // pressed again: no grade after all
  }
  switch (key.kind) {
    case K::digit: return digit(key.digit) == PerioDigitResult::entered;
    case K::bleeding: toggleBleeding(); break;
    case K::suppuration: toggleSuppuration(); break;
    case K::forward: stepForward(); break;
    case K::back: stepBack(); break;
    case K::switchField: switchField(); break;
    case K::tens: toggleTens(); break;
    case K::negative: toggleNegative(); break;
    case K::enter: return false;  // the screen saves and moves on
    case K::mobility:
    case K::furcation: armed_ = key.kind; break;
  }
  // Compared rather than assumed, because a key can have no effect, such as minus while the cursor
  // is in the depth field.
  return signature() != before || !(cursor_ == cursorBefore) || tens_ != flagsBefore[0] ||
         negative_ != flagsBefore[1] || armed_ != armedBefore;
}

PerioDigitResult PerioToothEditorModel::digit(int d) {
  if (!editable_) return PerioDigitResult::ignored;
  if (saving_) {
    if (held_.size() >= kMaxHeldKeys) return PerioDigitResult::ignored;
    held_.append(PerioEntryKey{PerioEntryKey::Kind::digit, d});
    return PerioDigitResult::held;
  }
  // Tested before the cursor, so a grade can still be typed when all six steps are done. A digit
  // above 3 disarms the grade and is used up without changing it.
  if (armed_) {
    const PerioEntryKey::Kind grade = *armed_;
    armed_.reset();
    if (d > 3) return PerioDigitResult::ignored;
    if (grade == PerioEntryKey::Kind::mobility) mobility_ = d;
    else furcation_ = d;
    return PerioDigitResult::entered;
  }
  // Step 6 is the position after the last site. The tens and minus flags travel with the digit, so
  // a 12 begun here can land whole on the next tooth.
  if (cursor_.step > 5) {
    if (!order_.nextTooth(tooth_)) return PerioDigitResult::lastTooth;
    crossing_ = PerioCrossing{d, tens_, negative_};
    return PerioDigitResult::crossing;
  }
  const int site = *cursor_.site();
  const int value = d + (tens_ ? 10 : 0);
  if (cursor_.field == PerioField::depth) depths_[size_t(site)] = std::min(value, kMaxDepth);
  else recession_[size_t(site)] = negative_ ? std::max(-value, kMinRecession) : std::min(value, kMaxDepth);
  tens_ = false;
  negative_ = false;
  // Recorded before the cursor advances, so a bleeding or pus key right after a digit marks the
  // site just measured, not the next one.
  typedSite_ = site;
  cursor_ = PerioProbingOrder::advance(cursor_);
  return PerioDigitResult::entered;
}

// Expects the receiving tooth to be loaded already, as the digit goes in at the current cursor. A
// minus survives only in the recession field.
void PerioToothEditorModel::landCrossing(const PerioCrossing& crossing) {
  crossing_.reset();
  tens_ = crossing.tens;
  negative_ = cursor_.field == PerioField::recession && crossing.negative;
  digit(crossing.digit);
}

// After a digit at step 0 this gives that step's site although the cursor is at step 1; once the
// cursor is moved by key, it gives the cursor's own site. It can be empty, and then the toggles do
// nothing.
std::optional<int> PerioToothEditorModel::markSite() const { return typedSite_ ? typedSite_ : cursor_.site(); }

void PerioToothEditorModel::toggleBleeding(std::optional<int> site) {
  if (!editable_) return;
  if (const auto at = site ? site : markSite()) bop_[size_t(*at)] = !bop_[size_t(*at)];
}

void PerioToothEditorModel::toggleSuppuration(std::optional<int> site) {
  if (!editable_) return;
  if (const auto at = site ? site : markSite()) supp_[size_t(*at)] = !supp_[size_t(*at)];
}

void PerioToothEditorModel::toggleTens() {
  if (editable_) tens_ = !tens_;
}

void PerioToothEditorModel::toggleNegative() {
  if (editable_ && cursor_.field == PerioField::recession) negative_ = !negative_;
}

void PerioToothEditorModel::stepForward() {
  if (!editable_) return;
  cursor_ = PerioProbingOrder::advance(cursor_);
  clearTransient();
}

void PerioToothEditorModel::stepBack() {
  if (!editable_) return;
  cursor_ = PerioProbingOrder::back(cursor_);
  clearTransient();
}

void PerioToothEditorModel::switchField() {
  if (!editable_) return;
  const PerioField other = cursor_.field == PerioField::depth ? PerioField::recession : PerioField::depth;
  // From past the last site, the other field starts again at step 0; otherwise the step is kept.
  cursor_ = cursor_.copyWith(other, cursor_.step < 6 ? cursor_.step : 0);
  clearTransient();
}

void PerioToothEditorModel::pick(int site, PerioField field) {
  if (!editable_) return;
  const int step = PerioProbingOrder::stepOf(tooth_, site);
  // A negative step means the site has no place in this tooth's order, so the cursor stays put.
  if (step < 0) return;
  cursor_ = PerioCursor{tooth_, field, step};
  clearTransient();
}

// Takes over depths and recession only; bleeding, pus and grades keep their current values. The
// clean signature is untouched, so copied values that differ still count as a change.
void PerioToothEditorModel::copyPrevious(const PerioMeasurement& previous) {
  if (!editable_) return;
  depths_ = sixOf<int>(previous.probingDepths);
  recession_ = sixOf<int>(previous.recession);
  cursor_ = PerioCursor{tooth_, PerioField::depth, 0};
  typedSite_.reset();
}

// An empty grade clears the value; a grade outside 0 to 3 is ignored.
void PerioToothEditorModel::setMobility(std::optional<int> grade) {
  if (editable_ && (!grade || (*grade >= 0 && *grade <= 3))) mobility_ = grade;
}

void PerioToothEditorModel::setFurcation(std::optional<int> grade) {
  if (editable_ && (!grade || (*grade >= 0 && *grade <= 3))) furcation_ = grade;
}

void PerioToothEditorModel::beginSaving() { saving_ = true; }

// Saving ends before the keys are returned, so replaying them applies them instead of queueing
// them again. After a failed save the keys and any crossing are discarded, and `dropped` receives
// the number of keys lost.
QList<PerioEntryKey> PerioToothEditorModel::endSaving(bool succeeded, int* dropped) {
  saving_ = false;
  QList<PerioEntryKey> keys;
  keys.swap(held_);
  if (dropped) *dropped = succeeded ? 0 : int(keys.size());
  if (!succeeded) {
    keys.clear();
    crossing_.reset();
  }
  return keys;
}

// Takes the signature of what was sent, not the current one, because the toggles and grade setters
// still work during a save and such edits must not pass as saved.
void PerioToothEditorModel::markSaved(const std::optional<PerioMeasurement>& stored, const QString& sentSignature) {
  stored_ = stored;
  clean_ = sentSignature;
}

// An empty tooth has four groups of six zeros followed by two dashes, all separated by bars.
QString PerioToothEditorModel::signature() const {
  return QStringList{joined(depths_), joined(recession_),   joined(bop_),
                     joined(supp_),   gradeText(mobility_), gradeText(furcation_)}
      .join(u'|');
}

bool PerioToothEditorModel::anyDepth() const {
  return std::any_of(depths_.begin(), depths_.end(), [](int d) { return d > 0; });
}

// Depth plus recession, at its largest: 5 with 2 gives 7, and 3 with -1 gives 2. Sites with depth
// 0 are skipped, so recession alone adds nothing, and the result is never below 0.
int PerioToothEditorModel::maxCal() const {
  int best = 0;
  for (size_t i = 0; i < 6; ++i)
    if (depths_[i] > 0) best = std::max(best, depths_[i] + recession_[i]);
  return best;
}

}  // namespace qiv
