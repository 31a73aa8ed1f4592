// Fields and records in the ';'-separated, RFC 4180-quoted form of the journal.
#include <gtest/gtest.h>

#include "Csv.h"

namespace vkp::journal {
namespace {

struct FieldCase {
  std::string text;
  std::string encoded;
};

// Each text is checked encoded on its own and inside a two-field record that must parse back to
// the original. So the guard apostrophe is removed again on parsing, and the split happens only at
// the real separator before "next". ';', '"', LF and CR force quoting, and a leading '=', '+', '-'
// or '@' gets an apostrophe. The last case needs both, with the apostrophe inside the quotes.
TEST(CsvTest, QuotesWhatASpreadsheetWouldSplitAndGuardsFormulas) {
  const std::vector<FieldCase> cases = {
      {"Gmax", "Gmax"},
      {"", ""},
      {"Кv, л/имп.", "Кv, л/имп."},  // a comma is no separator here
      {"a;b", "\"a;b\""},
      {"Датчик \"ДИД1\"", "\"Датчик \"\"ДИД1\"\"\""},
      {"\"", "\"\"\"\""},
      {"строка 1\nстрока 2", "\"строка 1\nстрока 2\""},
      {"cr\rlf", "\"cr\rlf\""},
      {"=1+2", "'=1+2"},
      {"+ M2(+h3)", "'+ M2(+h3)"},
      {"-0.5", "'-0.5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=\"x\";1", "\"'=\"\"x\"\";1\""},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(CsvField(c.text), c.encoded) << c.text;
    const CsvTable table = ParseCsv(CsvRecord({c.text, "next"}));
    ASSERT_EQ(table.records.size(), 1u) << c.text;
    EXPECT_EQ(table.records[0], (std::vector<std::string>{c.text, "next"})) << c.text;
    EXPECT_FALSE(table.truncated);
  }
}

// A trailing ';' yields a trailing empty field. When parsing, the BOM is skipped, a bare LF also
// ends a record, and a CRLF inside quotes stays in the field.
TEST(CsvTest, RecordsEndInCrLfAndParseBackWithBomAndBareLf) {
  EXPECT_EQ(CsvRecord({"a", "b;c", ""}), "a;\"b;c\";\r\n");
  const CsvTable table = ParseCsv(
      "\xEF\xBB\xBF"
      "a;b\r\n\"x\r\ny\";\"\"\"q\"\"\"\nlast;");
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(table.records[1], (std::vector<std::string>{"x\r\ny", "\"q\""}));
  EXPECT_EQ(table.records[2], (std::vector<std::string>{"last", ""}));
  EXPECT_FALSE(table.truncated);
}

// The unterminated quoted record is dropped rather than returned half-read, and the table is
// flagged truncated instead.
TEST(CsvTest, ARecordCutOffInsideQuotesIsReportedNotReturned) {
  const CsvTable table = ParseCsv("a;b\r\nc;\"half of a fie");
  ASSERT_EQ(table.records.size(), 1u);
  EXPECT_EQ(table.records[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(table.truncated);
}

}  // namespace
}  // namespace vkp::journal
