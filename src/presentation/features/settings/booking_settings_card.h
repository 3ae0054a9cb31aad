#pragma once

#include "data/settings/clinic_settings_repository.h"
#include "presentation/features/settings/settings_card.h"
#include "presentation/features/settings/settings_edit_guard.h"
#include "presentation/features/settings/settings_entries.h"
#include "uikit/fields/text_editing_controller.h"

#include <QPointer>
#include <memory>
#include <optional>

class QCheckBox;

namespace qiv {

class AppTextField;
class ClinicSettingsEditor;
class IconButton;
class OrvaneButton;
class ThemedLabel;

// Folds what is typed into the link-name field as a link name is folded
// (capitals lowered, Persian digits made Latin, blanks and "_" made "-").
// Folding never changes the length, so the selection stays where it was.
class BookingSlugFormatter : public TextInputFormatter {
 public:
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;
  static const BookingSlugFormatter& shared();
};

// The public booking link on one line, selectable, with a copy button.
class BookingLinkRow : public QWidget {
  Q_OBJECT
 public:
  BookingLinkRow(const QString& link, bool fa, QWidget* parent = nullptr);
  void setLink(const QString& link);
  QString link() const;
  IconButton* copyButton() const { return copy_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool fa_;
  ThemedLabel* text_;
  IconButton* copy_;
};

// Turns public online booking on or off and names the clinic's booking link.
// The switch and the name stay unsaved until Save; a new name is asked of the
// server first when it can be, and saved offline when it cannot; the sync
// state then tells whether the server confirmed or refused it.
class BookingSettingsCard : public SettingsCard, public PendingSettingsEdit {
  Q_OBJECT
 public:
  explicit BookingSettingsCard(SettingsScope scope, QWidget* parent = nullptr);
  ~BookingSettingsCard() override;

  bool pending() const override;
  // Booking changes are saved only by the card's Save.
  QCoro::Task<bool> flush() override;

  // What the card shows now.
  bool enabledShown() const;
  QString typedSlug() const;
  std::optional<QString> link() const;
  std::optional<QString> hint() const;
  bool hintIsRefusal() const;
  const BookingLinkSync& linkSync() const { return linkSync_; }
  bool saving() const { return saving_; }

  QCheckBox* enabledSwitch() const { return switch_; }
  AppTextField* slugField() const { return field_; }
  TextEditingController* slugController() const { return slug_; }
  ThemedLabel* hintLabel() const { return hint_; }
  BookingLinkRow* linkRow() const { return linkRow_; }
  OrvaneButton* shareButton() const { return share_; }
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* cancelButton() const { return cancel_; }

  QCoro::Task<> save();
  void cancel();

 private:
  QCoro::Task<std::optional<QString>> confirmedSlug();
  void dependenciesChanged();
  void changed();
  void refresh();
  bool mayChange() const;
  std::optional<ClinicSettings> storedRow() const;
  bool storedEnabled() const;

  SettingsScope scope_;
  QPointer<ClinicSettingsEditor> editor_;
  TextEditingController* slug_;
  std::optional<bool> enabled_;
  bool saving_ = false;
  BookingLinkSync linkSync_;
  std::unique_ptr<ValueWatch<BookingLinkSync>> syncSub_;
  QPointer<SettingsEditGuard> guard_;
  QString storedSlug_;
  bool slugEdited_ = false;
  bool filling_ = false;

  QCheckBox* switch_ = nullptr;
  QWidget* fieldBlock_ = nullptr;
  AppTextField* field_ = nullptr;
  ThemedLabel* hint_ = nullptr;
  BookingLinkRow* linkRow_ = nullptr;
  OrvaneButton* share_ = nullptr;
  QWidget* actions_ = nullptr;
  OrvaneButton* save_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
};

}  // namespace qiv
