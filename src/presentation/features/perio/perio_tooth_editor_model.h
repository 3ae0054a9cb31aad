#pragma once

// What the perio tooth editor holds for the tooth on screen and how the
// keyboard changes it: one key per value, the cursor walking the tooth's
// sites in the probing order, 10+ and minus for large and negative values,
// B and S on the site just typed, and the crossing to the next tooth from
// past the last site. The editor's screen drives it and does the saving.

#include "domain/entities/perio.h"
#include "domain/perio/perio_probing_order.h"

#include <QList>
#include <Qt>
#include <array>
#include <optional>

namespace qiv {

// One key of the editor, from the keyboard or the on-screen keypad.
struct PerioEntryKey {
  enum class Kind {
    digit,
    bleeding,
    suppuration,
    forward,
    back,
    switchField,
    tens,
    negative,
    enter,
    mobility,
    furcation
  };
  Kind kind = Kind::digit;
  int digit = 0;  // for Kind::digit
  friend bool operator==(const PerioEntryKey&, const PerioEntryKey&) = default;
};

// The binding of a key press: main-row and keypad digits, B, S, M and F (the
// next digit, 0 to 3, is the tooth's mobility or furcation grade; Backspace
// clears it), the arrows, Backspace, keypad + or Shift with "=", minus, Enter. Keypad state (Num
// Lock) plays no part; Ctrl, Alt or Meta refuse every binding, and Shift
// only goes with "=". None: the key is not the editor's.
std::optional<PerioEntryKey> perioEntryKeyOf(int key, Qt::KeyboardModifiers modifiers);

// What a digit did.
enum class PerioDigitResult {
  entered,    // stored at the cursor's site, the cursor moved on
  ignored,    // read-only editor
  held,       // a write runs: kept to be typed once the next tooth is loaded
  lastTooth,  // past the last site of the last tooth: nothing comes after it
  crossing,   // past the last site: save, load the next tooth, then landCrossing()
};

// A digit that crosses to the next tooth, with the flags it was typed with.
struct PerioCrossing {
  int digit = 0;
  bool tens = false;
  bool negative = false;
};

class PerioToothEditorModel {
 public:
  static constexpr int kMaxHeldKeys = 16;

  PerioToothEditorModel(PerioProbingOrder order, bool editable);

  // Loads a tooth's stored values (six sites each, missing ones empty) at step 0 of `field`.
  void load(int tooth, const std::optional<PerioMeasurement>& stored, PerioField field = PerioField::depth);

  // A key of the table; false when it changed nothing.
  bool press(const PerioEntryKey& key);
  PerioDigitResult digit(int d);
  // After the crossing's save and load: the digit lands at step 0 of the new
  // tooth, with 10+ kept and minus kept only in the recession field.
  void landCrossing(const PerioCrossing& crossing);
  const std::optional<PerioCrossing>& pendingCrossing() const { return crossing_; }

  void toggleBleeding(std::optional<int> site = std::nullopt);
  void toggleSuppuration(std::optional<int> site = std::nullopt);
  void toggleTens();
  void toggleNegative();
  void stepForward();
  void stepBack();
  void switchField();
  void pick(int site, PerioField field);
  void copyPrevious(const PerioMeasurement& previous);
  void setMobility(std::optional<int> grade);
  void setFurcation(std::optional<int> grade);

  // A write of this tooth runs: keys typed meanwhile are held, in order, at
  // most kMaxHeldKeys. When it ends well they are handed back to be pressed
  // on the tooth then loaded; when it fails they are dropped (the answer
  // says how many, for the notice).
  void beginSaving();
  QList<PerioEntryKey> endSaving(bool succeeded, int* dropped = nullptr);
  bool saving() const { return saving_; }

  // The values were written: what was sent becomes the clean state.
  void markSaved(const std::optional<PerioMeasurement>& stored, const QString& sentSignature);

  bool editable() const { return editable_; }
  int tooth() const { return tooth_; }
  const PerioCursor& cursor() const { return cursor_; }
  const std::array<int, 6>& depths() const { return depths_; }
  const std::array<int, 6>& recession() const { return recession_; }
  const std::array<bool, 6>& bleeding() const { return bop_; }
  const std::array<bool, 6>& suppuration() const { return supp_; }
  std::optional<int> mobility() const { return mobility_; }
  // The grade the next digit sets, after M or F; none otherwise.
  std::optional<PerioEntryKey::Kind> armedGrade() const { return armed_; }
  std::optional<int> furcation() const { return furcation_; }
  const std::optional<PerioMeasurement>& stored() const { return stored_; }
  bool tens() const { return tens_; }
  bool negative() const { return negative_; }
  std::optional<int> typedSite() const { return typedSite_; }
  // The site B and S act on: the one just typed, else the cursor's.
  std::optional<int> markSite() const;
  // "3,2,4,0,0,0|0,...|...": every value, missing grades included.
  QString signature() const;
  bool dirty() const { return signature() != clean_; }
  bool anyDepth() const;
  // The largest depth plus recession over the probed sites, from 0.
  int maxCal() const;
  const PerioProbingOrder& order() const { return order_; }

 private:
  void clearTransient();

  PerioProbingOrder order_;
  bool editable_;
  int tooth_ = 0;
  std::array<int, 6> depths_{};
  std::array<int, 6> recession_{};
  std::array<bool, 6> bop_{};
  std::array<bool, 6> supp_{};
  std::optional<PerioEntryKey::Kind> armed_;
  std::optional<int> mobility_;
  std::optional<int> furcation_;
  std::optional<PerioMeasurement> stored_;
  QString clean_;
  PerioCursor cursor_;
  bool tens_ = false;
  bool negative_ = false;
  std::optional<int> typedSite_;
  bool saving_ = false;
  QList<PerioEntryKey> held_;
  std::optional<PerioCrossing> crossing_;
};

}  // namespace qiv
