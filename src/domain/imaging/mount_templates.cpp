/*
 * Builds the fixed list of mount templates and looks up templates by id and slots by index. The
 * list is made once, on the first call of builtInMountTemplates, and mountTemplateById searches
 * that same list. A slot's index is its identity and its column and row only say where it is
 * drawn. The teeth and type given here steer automatic filling, and the type also sets the row
 * heights of the layout.
 */
#include "domain/imaging/mount_templates.h"

#include <QStringList>

namespace qiv {

QString MountSlot::teethText() const {
  // A slot without teeth gives an empty string.
  QStringList parts;
  for (int t : teeth) parts << QString::number(t);
  return parts.join(u',');
}

const MountSlot* MountTemplate::slotAt(int index) const {
  // Searches by the index field, not by position in the list. The pointer belongs to this template
  // and ends with it; an unknown index gives nullptr.
  for (const MountSlot& s : slotList)
    if (s.index == index) return &s;
  return nullptr;
}

namespace {

using T = RadiographType;

// Each slot built here spans one column and one row. The labels go through fromUtf8 because the
// Persian ones are not ASCII.
MountSlot slot(int index, int column, int row, RadiographType type, QList<int> teeth, const char* en, const char* fa) {
  return {index, column, row, 1, 1, type, std::move(teeth), QString::fromUtf8(en), QString::fromUtf8(fa)};
}

MountTemplate freeLayout(const char* id, int columns, int rows, const char* en, const char* fa) {
  MountTemplate t{QString::fromUtf8(id), columns, rows, {}, QString::fromUtf8(en), QString::fromUtf8(fa)};
  // Indexes run row by row: with 3 columns, row 1 and column 2 give 1 * 3 + 2 = 5. Type `other`
  // with no teeth makes each place free, so automatic filling puts any film there.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) t.slotList.append(slot(r * columns + c, c, r, T::other, {}, "", ""));
  return t;
}

QList<MountTemplate> makeTemplates() {
  // These four bitewings serve both the 18-film series and the set of four, so their teeth and
  // labels stay alike. The zeros for index, column and row are replaced by `at`.
  const MountSlot rMolarBw =
      slot(0, 0, 0, T::bitewing, {18, 17, 16, 48, 47, 46}, "R molar BW", "بایت‌وینگ مولر راست");
  const MountSlot rPremolarBw =
      slot(0, 0, 0, T::bitewing, {15, 14, 45, 44}, "R premolar BW", "بایت‌وینگ پرمولر راست");
  const MountSlot lPremolarBw =
      slot(0, 0, 0, T::bitewing, {24, 25, 34, 35}, "L premolar BW", "بایت‌وینگ پرمولر چپ");
  const MountSlot lMolarBw =
      slot(0, 0, 0, T::bitewing, {26, 27, 28, 36, 37, 38}, "L molar BW", "بایت‌وینگ مولر چپ");
  // Takes the slot by value, so placing a copy leaves the shared one untouched.
  auto at = [](MountSlot s, int index, int column, int row) {
    s.index = index;
    s.column = column;
    s.row = row;
    return s;
  };

  QList<MountTemplate> list;
  // Indexes 0 to 6 are the upper row, 7 to 10 the bitewings and 11 to 17 the lower row. The
  // bitewings sit in columns 1, 2, 4 and 5, leaving columns 0, 3 and 6 of the middle row without a
  // slot. Mounts store films under these indexes, so renumbering would move films of existing
  // mounts to other places.
  list.append({QStringLiteral("fmx18"),
               7,
               3,
               {slot(0, 0, 0, T::periapical, {18, 17, 16}, "UR molars", "مولر بالا راست"),
                slot(1, 1, 0, T::periapical, {15, 14}, "UR premolars", "پرمولر بالا راست"),
                slot(2, 2, 0, T::periapical, {13}, "UR canine", "کانین بالا راست"),
                slot(3, 3, 0, T::periapical, {12, 11, 21, 22}, "Upper incisors", "ثنایای بالا"),
                slot(4, 4, 0, T::periapical, {23}, "UL canine", "کانین بالا چپ"),
                slot(5, 5, 0, T::periapical, {24, 25}, "UL premolars", "پرمولر بالا چپ"),
                slot(6, 6, 0, T::periapical, {26, 27, 28}, "UL molars", "مولر بالا چپ"), at(rMolarBw, 7, 1, 1),
                at(rPremolarBw, 8, 2, 1), at(lPremolarBw, 9, 4, 1), at(lMolarBw, 10, 5, 1),
                slot(11, 0, 2, T::periapical, {48, 47, 46}, "LR molars", "مولر پایین راست"),
                slot(12, 1, 2, T::periapical, {45, 44}, "LR premolars", "پرمولر پایین راست"),
                slot(13, 2, 2, T::periapical, {43}, "LR canine", "کانین پایین راست"),
                slot(14, 3, 2, T::periapical, {42, 41, 31, 32}, "Lower incisors", "ثنایای پایین"),
                slot(15, 4, 2, T::periapical, {33}, "LL canine", "کانین پایین چپ"),
                slot(16, 5, 2, T::periapical, {34, 35}, "LL premolars", "پرمولر پایین چپ"),
                slot(17, 6, 2, T::periapical, {36, 37, 38}, "LL molars", "مولر پایین چپ")},
               QStringLiteral("Full mouth series (18)"),
               QStringLiteral("سری کامل دهان (۱۸ فیلم)")});
  // The same bitewings take indexes 0 to 3 here, so an index has meaning only together with its
  // template.
  list.append({QStringLiteral("bw4"),
               4,
               1,
               {at(rMolarBw, 0, 0, 0), at(rPremolarBw, 1, 1, 0), at(lPremolarBw, 2, 2, 0), at(lMolarBw, 3, 3, 0)},
               QStringLiteral("Bitewings (4)"),
               QStringLiteral("بایت‌وینگ (۴ فیلم)")});
  // Each side is one film of ten teeth, so a film tagged with only the four premolars scores 4/10
  // here but 1 in the set of four.
  list.append(
      {QStringLiteral("bw2"),
       2,
       1,
       {slot(0, 0, 0, T::bitewing, {18, 17, 16, 15, 14, 48, 47, 46, 45, 44}, "Right BW",
             "بایت‌وینگ راست"),
        slot(1, 1, 0, T::bitewing, {24, 25, 26, 27, 28, 34, 35, 36, 37, 38}, "Left BW", "بایت‌وینگ چپ")},
       QStringLiteral("Bitewings (2)"),
       QStringLiteral("بایت‌وینگ (۲ فیلم)")});
  // Neighbouring slots share teeth 12, 22, 32 and 42. A film of 12 alone scores 1/2 for "UR
  // canine" and 1/4 for "Upper incisors", so automatic filling tries the canine slot first.
  list.append({QStringLiteral("ant6"),
               3,
               2,
               {slot(0, 0, 0, T::periapical, {13, 12}, "UR canine", "کانین بالا راست"),
                slot(1, 1, 0, T::periapical, {12, 11, 21, 22}, "Upper incisors", "ثنایای بالا"),
                slot(2, 2, 0, T::periapical, {22, 23}, "UL canine", "کانین بالا چپ"),
                slot(3, 0, 1, T::periapical, {43, 42}, "LR canine", "کانین پایین راست"),
                slot(4, 1, 1, T::periapical, {42, 41, 31, 32}, "Lower incisors", "ثنایای پایین"),
                slot(5, 2, 1, T::periapical, {32, 33}, "LL canine", "کانین پایین چپ")},
               QStringLiteral("Anterior series (6)"),
               QStringLiteral("سری قدامی (۶ فیلم)")});
  // Having no teeth, this slot is filled by type alone, with the newest unused panoramic film.
  list.append({QStringLiteral("pano"),
               1,
               1,
               {slot(0, 0, 0, T::panoramic, {}, "Panoramic", "پانورامیک")},
               QStringLiteral("Panoramic"),
               QStringLiteral("پانورامیک")});
  list.append(freeLayout("free4", 2, 2, "Free layout (2×2)", "چیدمان آزاد (۲×۲)"));
  list.append(freeLayout("free6", 3, 2, "Free layout (3×2)", "چیدمان آزاد (۳×۲)"));
  return list;
}

}  // namespace

const QList<MountTemplate>& builtInMountTemplates() {
  // Initialised once, even with several threads calling, and kept until the program ends, so
  // pointers from mountTemplateById stay valid.
  static const QList<MountTemplate> templates = makeTemplates();
  return templates;
}

const MountTemplate* mountTemplateById(const QString& id) {
  for (const MountTemplate& t : builtInMountTemplates())
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace qiv
