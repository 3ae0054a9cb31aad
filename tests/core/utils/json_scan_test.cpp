/*
 * Holds the JSON scan to the verdicts of the JSON library, text by text. A fixed table pins the
 * edges, while the sweeps over mutated payloads and random pieces take the library's answer as the
 * expected one and so need no verdicts of their own. Where members are handed over, the parsed
 * value of the same text is the reference. The payloads from appPayloads feed both the mutation
 * sweep and the member test; the tests change no shared state and can run in any order.
 */
#include "core/utils/json_scan.h"
#include "core/utils/json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qiv {
namespace {

using namespace std::string_literals;

// The library's own check, the one the scan must agree with.
bool libraryAccepts(const std::string& text) { return Json::accept(text.begin(), text.end()); }

// A queued patient and its audit entry as the app writes them.
const std::vector<std::string>& appPayloads() {
  // Built on the first call and handed out by reference, so a test that adds texts takes a copy.
  // The first two are objects and the last is an array, which gives the member test a JSON text
  // that is not an object.
  static const std::vector<std::string> payloads = {
      R"({"id":"0193f2a4-7c1e-7b3a-9d2e-5f6a7b8c9d0e","clinic_id":"0193f2a4-0000-7000-8000-000000000001",)"
      R"("first_name":"مریم","last_name":"کریمی‌نژاد","date_of_birth":"1982-09-04","sex":"female",)"
      R"("phone_number":"+98 912 100 2000","email":"patient7@mail.test","balance":-1250000.5,)"
      R"("medical_history_notes":"Penicillin allergy;\n takes \"metformin\" \u00e9 \ud83e\uddb7","file_number":"10007",)"
      R"("is_archived":false,"deleted_at":null,"created_at":"2026-12-19T08:00:00.000Z","updated_at":"2026-12-19T08:00:00.000Z"})",
      R"({"id":"0193f2a4-7c1e-7b3a-9d2e-000000000002","table_name":"patients","action":"update",)"
      R"("record_id":"0193f2a4-7c1e-7b3a-9d2e-5f6a7b8c9d0e","user_id":"owner-1",)"
      R"("changes":{"before":{"phone":"0912","tags":["a","b",[],{}]},"after":{"phone":"0935","n":[1,2.5e-3,-0,1E+2]}},)"
      "\"created_at\":\"2026-12-19T08:00:00.000Z\"}",
      " [ {\"a\" : [ true , false , null ] } , \"\\/\\b\\f\\n\\r\\t\" , 0.5 ]\r\n",
  };
  return payloads;
}

// Every edge of JSON as the library reads it, each checked against the
// library too, so the table cannot drift from it.
TEST(JsonScan, AgreesWithTheLibraryOnEveryEdge) {
  // Three hundred nines stand just under 1e300, so a suffix puts them on either side of the
  // largest double: with .5e8 they come to about 1e308, which is finite, and with .5e9 to about
  // 1e309, which is not. With a 1 in front the value is about 2e300, so e7 fits and e8 does not.
  const std::string huge(300, '9');
  // 2^1024 - 2^970: the least value a double rounds to infinity.
  const std::string firstInfinite =
      "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797758720709633028641669"
      "28879109465555478519404026306574886715058206819089020007083836762738548458177115317644757302700698555713669596"
      "22842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
  // Lowers the last digit from 2 to 1, giving the integer one below the limit. The two texts
  // differ in that digit alone, so a check that rounds or cuts the digits early would judge both
  // alike.
  std::string justBelow = firstInfinite;
  justBelow.back() = '1';
  struct Case {
    // Holds the bytes with their length, since some cases have a NUL inside. Those literals carry
    // the s suffix: without it the string would end at the first NUL, and {}\0garbage would test
    // no more than {}.
    std::string text;
    // The library's verdict, which is not quite the grammar's: a leading byte order mark passes,
    // while 1e309 is well formed and still refused.
    bool json;
  };
  // Many rows stand on the two sides of a limit: 308 nines pass and 309 fail, the bytes ED 9F BF
  // pass and ED A0 80, the first surrogate, fail. Keep both sides when changing one, since a
  // single row does not show where the limit lies.
  const std::vector<Case> cases = {
      // Values of every kind, at the top too.
      {"{}", true},
      {"[]", true},
      {"\"\"", true},
      {"0", true},
      {"true", true},
      {"false", true},
      {"null", true},
      {R"({"a":{"b":[1,{"c":[]}]}})", true},
      {"[1,[2,[3]],{}]", true},
      // Blank and whitespace: only space, tab, LF and CR.
      {"", false},
      {" ", false},
      {" \t\n\r{} \t\n\r", true},
      {"\v{}", false},
      {"{}\f", false},
      {"\xC2\xA0{}", false},
      {"[1,\n2]", true},
      // Byte order mark: skipped at the start only, and only whole.
      {"\xEF\xBB\xBF{}", true},
      {"\xEF\xBB\xBF", false},
      {"\xEF\xBB{}", false},
      {"\xEF{}", false},
      {" \xEF\xBB\xBF{}", false},
      {"{}\xEF\xBB\xBF", false},
      // A NUL byte where a token starts ends the text; anywhere else it is refused.
      {"{}\0garbage"s, true},
      {"1\0x"s, true},
      {"[1]  \0]"s, true},
      {"\0{}"s, false},
      {"[\0]"s, false},
      {"{\"a\":1\0}"s, false},
      {"\"a\0\""s, false},
      {"tr\0e"s, false},
      // Nothing after the value but whitespace; no comments.
      {"{} {}", false},
      {"{}x", false},
      {"1 2", false},
      {"{}/**/", false},
      {"// c\n{}", false},
      {"{},", false},
      // Objects and arrays.
      {"{", false},
      {"}", false},
      {"[", false},
      {"]", false},
      {"[}", false},
      {"{]", false},
      {"{\"a\"}", false},
      {"{\"a\":}", false},
      {"{\"a\" 1}", false},
      {"{\"a\":1,}", false},
      {"{,}", false},
      {"[1,]", false},
      {"[,1]", false},
      {"[1 2]", false},
      {"{1:2}", false},
      {"{'a':1}", false},
      {"{a:1}", false},
      {"{\"a\":1 \"b\":2}", false},
      {"{\"a\"::1}", false},
      {"[[]", false},
      {"[]]", false},
      {"{\"a\":1,\"a\":2}", true},
      // Literals.
      {"tru", false},
      {"truex", false},
      {"True", false},
      {"nul", false},
      {"NULL", false},
      {"fals", false},
      {"[true,false,null]", true},
      {"nan", false},
      {"NaN", false},
      {"Infinity", false},
      {"[truefalse]", false},
      // Numbers in JSON's grammar.
      {"-0", true},
      {"0.0", true},
      {"-0.5e+3", true},
      {"1E-2", true},
      {"1e05", true},
      {"10", true},
      {"01", false},
      {"-01", false},
      {"00", false},
      {"+1", false},
      {"-", false},
      {"--1", false},
      {".5", false},
      {"-.5", false},
      {"1.", false},
      {"1.e5", false},
      {"1e", false},
      {"1e+", false},
      {"1E-", false},
      {"1e+-1", false},
      {"0x10", false},
      {"1_000", false},
      {"1.5.5", false},
      {"1e5.5", false},
      {"- 1", false},
      {"[1e5e5]", false},
      {"[0.]", false},
      {"[01.5]", false},
      {"[-]", false},
      {"1.0E+2", true},
      // Huge numbers: past the integers' range they are read as doubles; as
      // infinity they are refused.
      {"18446744073709551616", true},
      {"-9223372036854775809", true},
      {huge, true},
      {"-" + huge, true},
      {std::string(308, '9'), true},
      {std::string(309, '9'), false},
      {"-" + std::string(309, '9'), false},
      {std::string(309, '9') + "e-1", true},
      {huge + ".5e8", true},
      {huge + ".5e9", false},
      {"1e308", true},
      {"1e309", false},
      {"-1e309", false},
      {"1.7976931348623157e308", true},
      {"1.7976931348623158e308", true},
      {"1.7976931348623159e308", false},
      {firstInfinite, false},
      {justBelow, true},
      {justBelow + ".99999999", true},
      {"-" + firstInfinite, false},
      {"0." + firstInfinite + "e309", false},
      {"0." + justBelow + "e309", true},
      {"0.0000" + justBelow + "e313", true},
      {"1e-400", true},
      {"0e999999999999999999999", true},
      {"0.000e400", true},
      {"1e999999999999999999999", false},
      {"1e-999999999999999999999", true},
      {"0.00001e313", true},
      {"0.00001e314", false},
      {"1" + huge + "e-100", true},
      {"10e307", true},
      {"18e307", false},
      {"17.976931348623159e307", false},
      {"0.1e309", true},
      {"0.1e310", false},
      {"1000e-3", true},
      {"1" + huge + "e7", true},
      {"1" + huge + "e8", false},
      {"-0.0e99999", true},
      {"[1e400]", false},
      {"{\"a\":-1e400}", false},
      // Strings: escapes.
      {R"("\" \\ \/ \b \f \n \r \t")", true},
      {R"("\a")", false},
      {R"("\x41")", false},
      {R"("\')", false},
      {R"("\0")", false},
      {R"("\U0041")", false},
      {"\"\\", false},
      {"\"abc", false},
      {"\"", false},
      {R"("\u0041")", true},
      {R"("\u00e9\u00E9")", true},
      {R"("\u0000")", true},
      {R"("\u004")", false},
      {R"("\u004g")", false},
      {R"("\u")", false},
      {"\"\\u00", false},
      {R"("\uFFFF")", true},
      // Surrogates: only a high one with its low one right after.
      {R"("\ud83e\uddb7")", true},
      {R"("\uD83E\uDDB7")", true},
      {R"("\ud800")", false},
      {R"("\udc00")", false},
      {R"("\udfff\ud800")", false},
      {R"("\ud800\ud800")", false},
      {R"("\ud800x")", false},
      {R"("\ud800\u0041")", false},
      {R"("\ud800\n")", false},
      {R"("\ud800\udc0")", false},
      {R"("\ud800\\udc00")", false},
      {R"("\udbff\udfff")", true},
      {R"("\ud7ff\ue000")", true},
      // Strings: raw bytes below 0x20 are refused, DEL is not.
      {"\"\x01\"", false},
      {"\"\x1F\"", false},
      {"\"\t\"", false},
      {"\"\n\"", false},
      {"\"\x7F\"", true},
      {"\" !#[]~\"", true},
      // Strings: UTF-8 as the library reads it.
      {"\"\xC3\xA9\"", true},
      {"\"\xD9\x85\xD8\xB1\xDB\x8C\xD9\x85\"", true},
      {"\"\xE2\x80\x8C\"", true},
      {"\"\xF0\x9F\xA6\xB7\"", true},
      {"\"\xEF\xBF\xBF\"", true},
      {"\"\xF4\x8F\xBF\xBF\"", true},
      {"\"\x80\"", false},
      {"\"\xBF\"", false},
      {"\"\xC0\xAF\"", false},
      {"\"\xC1\xBF\"", false},
      {"\"\xC2\"", false},
      {"\"\xC2\x7F\"", false},
      {"\"\xC2\xC0\"", false},
      {"\"\xE0\x80\xAF\"", false},
      {"\"\xE0\x9F\xBF\"", false},
      {"\"\xE0\xA0\x80\"", true},
      {"\"\xED\x9F\xBF\"", true},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xED\xBF\xBF\"", false},
      {"\"\xEE\x80\x80\"", true},
      {"\"\xE1\x80\"", false},
      {"\"\xF0\x80\x80\x80\"", false},
      {"\"\xF0\x8F\xBF\xBF\"", false},
      {"\"\xF0\x90\x80\x80\"", true},
      {"\"\xF3\xBF\xBF\xBF\"", true},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xF5\x80\x80\x80\"", false},
      {"\"\xF8\x88\x80\x80\x80\"", false},
      {"\"\xFF\"", false},
      {"\"\xF0\x9F\xA6\"", false},
      {"\"\xF0\x9F\xA6", false},
      {"\xC3\xA9", false},
      {"[\xC3\xA9]", false},
      // Keys are strings like any other.
      {"{\"\\u00e9\":1}", true},
      {"{\"\xC3\xA9\":1}", true},
      {"{\"\\q\":1}", false},
      {"{\"\x01\":1}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // Checks the row before the scan and ends the test on a mismatch, because a wrong row would
    // make the results below meaningless.
    ASSERT_EQ(libraryAccepts(c.text), c.json) << "the table disagrees with the library";
    EXPECT_EQ(isJsonText(c.text), c.json);
    // The member reader must also ask for an object at the top: [] is JSON, yet false is expected
    // here. The && keeps Json::parse away from refused text, on which it would throw.
    EXPECT_EQ(readJsonObjectText(c.text, [](const JsonTextMember&) {}),
              c.json && Json::parse(c.text.begin(), c.text.end()).is_object());
  }
}

// No depth runs the check out of stack.
TEST(JsonScan, ReadsAnyDepthWithoutRecursion) {
  const int depth = 200000;
  const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  std::string objects;
  // Opens each object as the value of key a in the one before. The innermost still lacks a value,
  // which the 1 supplies: a depth of 2 would give {"a":{"a":1}}.
  for (int i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(depth, '}');
  for (const std::string& deep : {arrays, objects}) {
    EXPECT_TRUE(isJsonText(deep));
    // One closer short and one too many must both fail, so the count of open levels has to be
    // exact even at this depth.
    EXPECT_FALSE(isJsonText(deep.substr(0, deep.size() - 1)));
    EXPECT_FALSE(isJsonText(deep + deep.back()));
  }
  EXPECT_TRUE(libraryAccepts(arrays));
  // Without its first bracket the text has 199999 openers for 200000 closers, so the last closer
  // has no array to end.
  EXPECT_FALSE(libraryAccepts(arrays.substr(1)));
}

// A depth bound counts every array and object, empty ones too, and no
// bracket inside a string.
TEST(JsonScan, DepthBoundCountsEachArrayAndObject) {
  struct Case {
    std::string text;
    // The bound is inclusive: 1 admits [] and 0 leaves room only for plain values such as 1.
    size_t maxDepth;
    // False covers two failures, too deep and not JSON: [[1] is false at 8 although it opens just
    // two arrays.
    bool within;
  };
  // Depth is how many arrays and objects are open at once, not how many the text holds.
  // {"a":{"b":[1,{}]}} nests two objects, an array and an empty object, so it needs 4, while
  // [[1],[2],[3]] closes each inner array before the next and needs 2.
  const std::vector<Case> cases = {
      {"1", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {"[[]]", 1, false},
      {"[[]]", 2, true},
      {R"({"a":{"b":[1,{}]}})", 3, false},
      {R"({"a":{"b":[1,{}]}})", 4, true},
      {R"(["[[[[[[", "{{{{"])", 1, true},
      {R"([[1],[2],[3]])", 2, true},
      {std::string(600, '[') + std::string(600, ']'), 512, false},
      {std::string(512, '[') + std::string(512, ']'), 512, true},
      {"[[1]", 8, false},  // not JSON at all
  };
  for (const Case& c : cases) EXPECT_EQ(isJsonTextWithin(c.text, c.maxDepth), c.within) << c.text.substr(0, 40);
}

// Every byte of real payloads changed, dropped, doubled or cut off: the scan
// and the library agree on each.
TEST(JsonScan, AgreesWithTheLibraryOnEveryMutationOfAppPayloads) {
  // The s suffix keeps the NUL at the front, which would otherwise leave an empty set. The bytes
  // mix brackets, digits, letters of the literals and escapes, and parts of UTF-8 sequences, so
  // one swap can turn a token into another or break a Persian letter in the middle.
  const std::string replacements =
      "\x00\x01\x1F \t\n\r\v\"\\/,:{}[]0159-+.eEuabfnrtxlsD'\x7F\x80\xA0\xBF\xC0\xC2\xDB\xE0\xED\xEF\xF0\xF4\xF5\xFF"s;
  int checked = 0;
  for (const std::string& payload : appPayloads()) {
    ASSERT_TRUE(libraryAccepts(payload));
    std::vector<std::string> variants;
    // Runs one step past the last byte, so the prefixes go from the empty text up to the whole
    // payload.
    for (size_t i = 0; i <= payload.size(); ++i) {
      variants.push_back(payload.substr(0, i));
      // No byte is left here to drop, double or replace, and substr(i + 1) would start beyond the
      // end and throw.
      if (i == payload.size()) break;
      variants.push_back(payload.substr(0, i) + payload.substr(i + 1));
      // Both halves include byte i, so it appears twice: for abc and i = 1 this joins ab and bc to
      // abbc.
      variants.push_back(payload.substr(0, i + 1) + payload.substr(i));
      for (char r : replacements) {
        // The same byte would give the unchanged payload, which the longest prefix already covers.
        if (r == payload[i]) continue;
        std::string changed = payload;
        changed[i] = r;
        variants.push_back(std::move(changed));
      }
    }
    for (const std::string& v : variants) {
      const bool expected = libraryAccepts(v);
      if (isJsonText(v) != expected) ADD_FAILURE() << testing::PrintToString(v) << " library: " << expected;
      ++checked;
    }
  }
  // Guards against a sweep that passes because it compared next to nothing, as when the payloads
  // or the replacement set shrink.
  EXPECT_GT(checked, 40000);
}

// Short random texts over JSON's pieces (a fixed seed, so a failure repeats):
// the scan and the library agree on each.
TEST(JsonScan, AgreesWithTheLibraryOnRandomShortTexts) {
  const std::vector<std::string> pieces = {"{",
                                           "}",
                                           "[",
                                           "]",
                                           ",",
                                           ":",
                                           " ",
                                           "\n",
                                           "\"",
                                           "\"a\"",
                                           "\"\\",
                                           "\\u",
                                           "d83e",
                                           "ddb7",
                                           "00e9",
                                           "\\n",
                                           "\\x",
                                           "0",
                                           "1",
                                           "9",
                                           "-",
                                           "+",
                                           ".",
                                           "e",
                                           "E",
                                           "1e400",
                                           "true",
                                           "fals",
                                           "null",
                                           "n",
                                           "\x00"s,
                                           "\x01",
                                           "\xC3",
                                           "\xA9",
                                           "\xED\xA0\x80",
                                           "\xF0\x9F\xA6\xB7",
                                           "\xEF\xBB\xBF",
                                           "\xFF",
                                           "/",
                                           "x"};
  // The standard fixes this generator's sequence but not how the distributions map it, so the same
  // seed may give other texts with another standard library.
  std::mt19937 random(20261220);
  // Both bounds are inclusive, hence the minus one; without it an index could fall past the last
  // piece.
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 10);
  int json = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    for (int k = length(random); k > 0; --k) text += pieces[piece(random)];
    const bool expected = libraryAccepts(text);
    if (isJsonText(text) != expected) ADD_FAILURE() << testing::PrintToString(text) << " library: " << expected;
    json += expected ? 1 : 0;
  }
  // Enough of them are JSON for the sweep to test acceptance too.
  EXPECT_GT(json, 2000);
}

// An object's own members, in order, each with its key and value as they lie
// in the text: what the parser makes of the same text.
TEST(JsonScan, HandsOverEachOwnMemberOfTheObject) {
  std::vector<std::string> texts = appPayloads();
  texts.push_back("\xEF\xBB\xBF { \"a\\u0062\" :\t\"x\" , \"n\" : { \"m\" : [ 1 , 2 ] } , \"e\" : [ ] }  ");
  // The NUL after the first object ends the text, so z is handed over and y is not.
  texts.push_back("{\"z\":0}\0{\"y\":1}"s);
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const Json parsed = Json::parse(text.begin(), text.end());
    std::vector<std::pair<std::string, Json>> members;
    std::vector<bool> escaped;
    const bool object = readJsonObjectText(text, [&](const JsonTextMember& m) {
      // Parsing the key works only if m.key includes its quotes and its escapes as written. A
      // slice cut in the wrong place would make parse throw or yield another value.
      members.emplace_back(Json::parse(m.key).get<std::string>(), Json::parse(m.value));
      escaped.push_back(m.keyEscaped);
      // Parsing skips whitespace and would not notice a value that runs on to the next comma or
      // brace, so the last byte is checked separately.
      EXPECT_EQ(m.value.find_last_not_of(" \t\r\n"), m.value.size() - 1) << "a value ends at its last byte";
    });
    ASSERT_EQ(object, parsed.is_object());
    // The array payload comes here: it has an object among its elements, but no callback may have
    // run for that one.
    if (!object) {
      EXPECT_TRUE(members.empty());
      continue;
    }
    std::vector<std::pair<std::string, Json>> expected;
    // Json keeps the order of insertion, so this walk follows the text, and comparing the vectors
    // checks order as well as content.
    for (auto it = parsed.begin(); it != parsed.end(); ++it) expected.emplace_back(it.key(), it.value());
    EXPECT_EQ(members, expected);
    // Only the key spelled with an escape decodes to ab. The flag concerns the key alone: the
    // first payload has escapes in a value, and its keys must still report false.
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(escaped[i], members[i].first == "ab") << members[i].first;
  }
}

}  // namespace
}  // namespace qiv
