// A text column that holds a JSON document and travels as the document
// (`col.wireDocument()`: the support messages' screenshots), in the table
// layer's wire forms: what the server keeps it as is what a desk sends and reads.

#include "data/local/database_errors.h"
#include "data/local/tables/support_messages_table.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

SupportMessageRow messageWithScreenshots(const QString& attachments) {
  SupportMessageRow m;
  m.id = QStringLiteral("m1");
  m.clinicId = QStringLiteral("c1");
  m.ticketId = QStringLiteral("t1");
  m.body = QStringLiteral("[\"not a list, a body\"]");
  m.attachments = attachments;
  return m;
}

TEST(WireDocumentColumnTest, ADocumentColumnTravelsAsItsDocumentAndIsReadBackAsItsText) {
  const QString shots = QStringLiteral(R"(["support/a.png","support/b.png"])");
  const Json wire = messageWithScreenshots(shots).toWire();
  EXPECT_EQ(wire.at("attachments"), Json::parse(shots.toStdString()));
  // Another text column holding the same kind of text stays a text.
  EXPECT_TRUE(wire.at("body").is_string());
  EXPECT_EQ(SupportMessagesCompanion::fromWire(wire).attachments.value(), shots);
  // A text that holds no document travels as it is, for the server to refuse.
  EXPECT_EQ(messageWithScreenshots(QStringLiteral("broken")).toWire().at("attachments"), Json("broken"));

  struct Pulled {
    const char* what;
    Json value;
    std::optional<QString> read;  // none: the row is refused
  };
  const Pulled pulled[] = {
      {"an object", Json{{"shot", "support/c.png"}}, QStringLiteral(R"({"shot":"support/c.png"})")},
      {"its text, as an older server kept it", Json(R"(["support/c.png"])"), QStringLiteral(R"(["support/c.png"])")},
      {"a number", Json(7), std::nullopt},
  };
  for (const Pulled& p : pulled) {
    SCOPED_TRACE(p.what);
    Json row = wire;
    row["attachments"] = p.value;
    if (!p.read) {
      EXPECT_THROW(SupportMessagesCompanion::fromWire(row), WireValueException);
      continue;
    }
    EXPECT_EQ(SupportMessagesCompanion::fromWire(row).attachments.value(), *p.read);
  }
}

}  // namespace
}  // namespace qiv::test
