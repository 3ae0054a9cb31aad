/*
 * Checks how a prescription row is read back into the parts of its line. The parts can come from
 * attributes kept on the row, from its text, or from the attributes of older rows. wrapupRxLine
 * does the reading, while rxLineAttrs and typedRxLineText write the two newer forms, so most cases
 * are round trips.
 */
#include "domain/wrapup/wrapup_rx_line.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

ClinicalEntry rxRow(const QString& text, QList<EntryAttr> attrs = {}) {
  ClinicalEntry row;
  row.kind = QStringLiteral("prescription");
  row.text = text;
  row.attrs = std::move(attrs);
  return row;
}

// Where each part of the line comes from: the picked parts kept on the row,
// else its text, with the older rows' "dose" and "duration_days" where the
// text says nothing of them.
TEST(WrapupRxLineTest, ThePartsOfTheRowsLine) {
  // Each part here has a value, so a part lost on the way through attributes or text makes the
  // comparison fail.
  RxTypedLine picked;
  picked.medication = {.name = QStringLiteral("Ibuprofen"),
                       .dosage = QStringLiteral("400 mg"),
                       .frequency = QStringLiteral("Three times daily"),
                       .duration = QStringLiteral("3 days"),
                       .dose = QStringLiteral("1 tablet"),
                       .quantity = QStringLiteral("9"),
                       .form = QStringLiteral("tablet"),
                       .code = QStringLiteral("ibuprofen")};
  picked.instructions = QStringLiteral("After meals");
  struct Case {
    const char* name;
    ClinicalEntry row;
    RxTypedLine line;
  };
  // The old "dose" attribute fills dosage, not dose, and "duration_days" gives the bare number "7"
  // as the duration.
  RxTypedLine older;
  older.medication = {.name = QStringLiteral("Nystatin drops"),
                      .dosage = QStringLiteral("100000 units/ml"),
                      .duration = QStringLiteral("7")};
  // The picked row's text has no frequency, duration or instructions, so those can come only from
  // its attributes. The typed row has no attributes, so its text alone must give back each part,
  // the code included.
  const Case cases[] = {
      {"picked", rxRow(QStringLiteral("Ibuprofen 400 mg, 1 tablet"), rxLineAttrs(picked)), picked},
      {"typed", rxRow(typedRxLineText(picked, false)), picked},
      {"older attributes",
       rxRow(QStringLiteral("Nystatin drops"), {{QStringLiteral("dose"), QStringLiteral("100000 units/ml")},
                                                {QStringLiteral("duration_days"), QStringLiteral("7")}}),
       older},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapupRxLine(c.row), c.line) << c.name;
}

TEST(WrapupRxLineTest, TheRowsOtherAttributesStayWhenItsPartsGo) {
  RxTypedLine line;
  line.medication.name = QStringLiteral("Ibuprofen");
  line.medication.dosage = QStringLiteral("400 mg");
  QList<EntryAttr> attrs = rxLineAttrs(line);
  // Only the name and the dosage are filled, and they give two attributes: empty parts are not
  // written.
  ASSERT_EQ(attrs.size(), 2);
  attrs.append({QStringLiteral("reason"), QStringLiteral("pain")});
  // "reason" is not one of the line's parts, so it must outlive their removal. Otherwise replacing
  // a line would lose what else the row holds.
  EXPECT_EQ(withoutRxLineAttrs(attrs), (QList<EntryAttr>{{QStringLiteral("reason"), QStringLiteral("pain")}}));
}

}  // namespace
}  // namespace qiv
