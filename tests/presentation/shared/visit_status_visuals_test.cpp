/*
 * Pins how visit and confirmation statuses are shown: their labels in two languages, their icons
 * and their colours. A stored status is first matched loosely to a known one; its colour then
 * comes from the clinic's own setting if that parses, or else from the theme, adjusted until it is
 * legible. The clinic's colours live in a shared configuration object, so the test that changes
 * them clears them again. The last test checks the legibility rule on its own, with plain colours.
 */
#include "presentation/shared/visits/visit_status_visuals.h"

#include "data/session/clinic_config.h"
#include "support/qstring_printer.h"
#include "uikit/theme/orvane_theme.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QScopeGuard>

namespace qiv {
namespace {

struct StatusLook {
  // No value stands for a visit that has no status stored.
  std::optional<QString> stored;
  const char* english;
  const char* persian;
  AppIconKind icon;
  QRgb light;  // the palette colour before it is made legible
};

TEST(VisitStatusVisualsTest, LabelsAndIconsOfEveryStoredStatus) {
  // Case and separators do not matter: "Checked-In" and "checked in" both give Arrived. A missing
  // or unknown status is shown as Scheduled, so a visit is never left without a label or icon.
  const StatusLook looks[] = {
      {std::nullopt, "Scheduled", "زمان‌بندی‌شده", AppIconKind::schedule, 0},
      {QStringLiteral(""), "Scheduled", "زمان‌بندی‌شده", AppIconKind::schedule, 0},
      {QStringLiteral("whatever"), "Scheduled", "زمان‌بندی‌شده", AppIconKind::schedule, 0},
      {QStringLiteral("confirmed"), "Confirmed", "تأییدشده", AppIconKind::eventAvailable, 0},
      {QStringLiteral("Checked-In"), "Arrived", "مراجعه‌کرده", AppIconKind::logIn, 0},
      {QStringLiteral("checked in"), "Arrived", "مراجعه‌کرده", AppIconKind::logIn, 0},
      {QStringLiteral("Seated"), "In chair", "روی یونیت", AppIconKind::chair, 0},
      {QStringLiteral("completed"), "Completed", "تکمیل شد", AppIconKind::checkCircle, 0},
      {QStringLiteral("checked_out"), "Checked out", "ترخیص‌شده", AppIconKind::logOut, 0},
      {QStringLiteral("no_show"), "No-show", "نوبت ازدست‌رفته", AppIconKind::personOff, 0},
      {QStringLiteral("Cancelled"), "Cancelled", "لغوشده", AppIconKind::cancelCircle, 0},
  };
  for (const StatusLook& l : looks) {
    const std::string name = l.stored.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(VisitStatusVisuals::label(false, l.stored), QString::fromUtf8(l.english)) << name;
    EXPECT_EQ(VisitStatusVisuals::label(true, l.stored), QString::fromUtf8(l.persian)) << name;
    EXPECT_EQ(VisitStatusVisuals::icon(l.stored), l.icon) << name;
  }
  // Confirmation statuses have their own labels and their own fallback: an unknown one reads
  // Unconfirmed, not Scheduled.
  EXPECT_EQ(VisitStatusVisuals::confirmationLabel(false, QStringLiteral("sent")), QStringLiteral("Reminder sent"));
  EXPECT_EQ(VisitStatusVisuals::confirmationLabel(true, QStringLiteral("left_message")),
            QStringLiteral("پیام گذاشته شد"));
  EXPECT_EQ(VisitStatusVisuals::confirmationLabel(false, QStringLiteral("odd")), QStringLiteral("Unconfirmed"));
}

TEST(VisitStatusVisualsTest, ClinicColoursAreParsedAndUsedAsSet) {
  ClinicConfig& config = ClinicConfig::instance();
  // The configuration is a single shared instance. The guard empties both maps however the test
  // ends, so these colours do not reach other tests.
  const auto restore = qScopeGuard([&config] {
    config.visitStatusColors.clear();
    config.confirmationStatusColors.clear();
  });
  const auto light = OrvaneTheme::light(QLocale(QLocale::English));
  struct OverrideCase {
    const char* text;
    std::optional<QColor> expected;
  };
  // Surrounding spaces and the leading # are optional. Eight digits put the alpha first, so
  // 80112233 is #112233 at alpha 0x80. Five digits are refused, and so is a colour name, although
  // QColor itself knows "teal".
  const OverrideCase cases[] = {
      {"#112233", QColor(0x11, 0x22, 0x33)},
      {"  112233 ", QColor(0x11, 0x22, 0x33)},
      {"80112233", QColor(0x11, 0x22, 0x33, 0x80)},
      {"12345", std::nullopt},
      {"teal", std::nullopt},
  };
  for (const OverrideCase& c : cases) {
    config.visitStatusColors = {{QStringLiteral("no_show"), QString::fromLatin1(c.text)}};
    // Set under "no_show" and asked for as "noshow": the lookup has to bring both spellings to the
    // same status.
    EXPECT_EQ(VisitStatusVisuals::overrideColor(QStringLiteral("noshow")), c.expected) << c.text;
    const QColor shown = VisitStatusVisuals::color(*light, QStringLiteral("no_show"));
    // A setting that cannot be parsed behaves as if it were absent, and the theme's colour is
    // shown.
    EXPECT_EQ(shown, c.expected.value_or(VisitStatusVisuals::defaultColor(*light, QStringLiteral("no_show"))))
        << c.text;
  }
  // A pale clinic colour stays pale on a light theme.
  config.visitStatusColors = {{QStringLiteral("scheduled"), QStringLiteral("#FAFAFA")}};
  // A visit without a status takes the colour set for "scheduled", and a clinic's choice skips the
  // contrast adjustment that theme colours get.
  EXPECT_EQ(VisitStatusVisuals::color(*light, std::nullopt), QColor(0xFA, 0xFA, 0xFA));
  // Confirmation colours are kept in a map of their own, apart from the visit colours.
  config.confirmationStatusColors = {{QStringLiteral("declined"), QStringLiteral("#010203")}};
  EXPECT_EQ(VisitStatusVisuals::confirmationColor(*light, QStringLiteral("declined")), QColor(1, 2, 3));
}

TEST(VisitStatusVisualsTest, ThemeColoursReachTheirContrastOnBothSurfaces) {
  for (const bool dark : {false, true}) {
    const auto theme =
        dark ? OrvaneTheme::dark(QLocale(QLocale::English)) : OrvaneTheme::light(QLocale(QLocale::English));
    for (const char* code :
         {"scheduled", "confirmed", "arrived", "in_chair", "completed", "checked_out", "no_show", "cancelled"}) {
      const QColor c = VisitStatusVisuals::defaultColor(*theme, QString::fromLatin1(code));
      QColor tint = c;
      tint.setAlphaF(0.18f);
      // Over the canvas, tinted as a chip: the last step of the legibility rule.
      const QColor canvas = theme->colors().canvas;
      // Blends by hand what an 18% tint looks like over the canvas: a channel of 0 over a canvas
      // of 1 gives 0.82. The contrast has to be measured against this opaque result, since the
      // text sits on the tinted chip.
      const QColor fill =
          QColor::fromRgbF(c.redF() * 0.18f + canvas.redF() * 0.82f, c.greenF() * 0.18f + canvas.greenF() * 0.82f,
                           c.blueF() * 0.18f + canvas.blueF() * 0.82f);
      // 4.5 is the WCAG minimum for normal text; the tiny allowance absorbs floating-point
      // rounding.
      EXPECT_GE(VisitStatusVisuals::contrastRatio(c, fill), 4.5 - 1e-6) << code << (dark ? " dark" : " light");
    }
    for (const char* code : {"unconfirmed", "sent", "confirmed", "declined", "left_message"}) {
      const QColor c = VisitStatusVisuals::confirmationDefaultColor(*theme, QString::fromLatin1(code));
      // Confirmation colours are held to the lower ratio of 3, against the bare canvas without a
      // tint.
      EXPECT_GE(VisitStatusVisuals::contrastRatio(c, theme->colors().canvas), 3.0 - 1e-6) << code;
    }
  }
  // In chair follows the theme's primary colour: another primary, another colour.
  const auto light = OrvaneTheme::light(QLocale(QLocale::English));
  const auto teal = OrvaneTheme::light(QLocale(QLocale::English), QColor(0x0F, 0x76, 0x6E));
  const auto purple = OrvaneTheme::light(QLocale(QLocale::English), QColor(0x7C, 0x3A, 0xED));
  EXPECT_NE(VisitStatusVisuals::defaultColor(*teal, QStringLiteral("in_chair")),
            VisitStatusVisuals::defaultColor(*purple, QStringLiteral("in_chair")));
  // Scheduled must not move with the primary colour, so a clinic that changes its theme keeps that
  // status recognisable.
  EXPECT_EQ(VisitStatusVisuals::defaultColor(*teal, QStringLiteral("scheduled")),
            VisitStatusVisuals::defaultColor(*purple, QStringLiteral("scheduled")));
}

TEST(VisitStatusVisualsTest, ReadableOnTable) {
  const QColor white(Qt::white), black(Qt::black);
  // Already readable: unchanged.
  EXPECT_EQ(VisitStatusVisuals::readableOn(QColor(0x1D, 0x4E, 0xD8), white, 0), QColor(0x1D, 0x4E, 0xD8));
  // A pale colour on white darkens until it reads.
  const QColor pale(0xCB, 0xD5, 0xE1);
  const QColor darker = VisitStatusVisuals::readableOn(pale, white, 0);
  // The ratio alone would not show which way the colour moved, so the lightness is compared as
  // well.
  EXPECT_LT(darker.lightnessF(), pale.lightnessF());
  EXPECT_GE(VisitStatusVisuals::contrastRatio(darker, white), 4.5);
  // A dark colour on black lightens.
  const QColor lighter = VisitStatusVisuals::readableOn(QColor(0x47, 0x55, 0x69), black, 0);
  EXPECT_GE(VisitStatusVisuals::contrastRatio(lighter, black), 4.5);
  EXPECT_GT(lighter.lightnessF(), QColor(0x47, 0x55, 0x69).lightnessF());
  // Out of reach in fifty steps: black on a light background, white on a dark one.
  EXPECT_EQ(VisitStatusVisuals::readableOn(pale, white, 0, 21.5), black);
  EXPECT_EQ(VisitStatusVisuals::readableOn(pale, QColor(0x11, 0x11, 0x11), 0, 21.5), white);
  // A see-through background is judged over white: half-transparent black reads as mid grey.
  const QColor halfBlack(0, 0, 0, 128);
  const QColor onHalf = VisitStatusVisuals::readableOn(QColor(0x80, 0x80, 0x80), halfBlack, 0);
  // Alpha 128 of 255 is about 0.502, so black over white leaves 1 - 0.502 = 0.498 in each channel.
  const QColor grey = QColor::fromRgbF(0.498f, 0.498f, 0.498f);
  // White reaches only about 4.0 on this grey and black about 5.2, so the colour has to darken to
  // pass. The limit of 4.4 leaves room for the rounded grey.
  EXPECT_GE(VisitStatusVisuals::contrastRatio(onHalf, grey), 4.4);
}

}  // namespace
}  // namespace qiv
