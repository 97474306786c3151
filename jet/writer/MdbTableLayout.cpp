/*
 * Checks a table's name and columns and works out where each column goes in a row. Columns are
 * taken in the order given and join the layout only after passing their checks, so each is
 * compared with those accepted before it. The first problem ends the work through FailMdbBuild.
 * Laying out a set of tables puts the catalog at index 0 and the others after it in their given
 * order.
 */
#include "MdbTableLayout.h"

#include "AsciiCase.h"
#include "MdbBuildError.h"
#include "Utf8.h"

namespace {

constexpr unsigned kMaxNameLength = 64;
constexpr size_t kMaxColumns = 255;
constexpr unsigned kMaxTextLength = 255;
constexpr unsigned kMaxPrecision = 28;

std::u16string CheckedName(const std::string& utf8, const std::string& what) {
  std::u16string name;
  std::string why;
  if (!Utf8ToUtf16(utf8, name, &why)) FailMdbBuild(what + " is not valid UTF-8 (" + why + ")");
  if (name.empty()) FailMdbBuild(what + " is empty");
  // The limit counts UTF-16 units, not the bytes of the UTF-8 given.
  if (name.size() > kMaxNameLength)
    FailMdbBuild(what + " \"" + utf8 + "\" is longer than " + std::to_string(kMaxNameLength) + " characters");
  if (name[0] == u' ') FailMdbBuild(what + " \"" + utf8 + "\" starts with a space");
  // Refusing surrogates rules out every character above U+FFFF, which UTF-16 writes as a pair of
  // them.
  for (char16_t u : name) {
    if (u < 0x20 || u == u'.' || u == u'!' || u == u'`' || u == u'[' || u == u']' || u == 0xFEFF ||
        (u >= 0xD800 && u <= 0xDFFF))
      FailMdbBuild(what + " \"" + utf8 + "\" contains a character Access does not allow in names");
  }
  return name;
}

}  // namespace

SMdbTableLayout LayOutMdbTable(const CMdbTable& table, bool system) {
  SMdbTableLayout t;
  // The layout only points to the table, which must outlive it. Rows added to the table later are
  // seen through this pointer.
  t.table = &table;
  t.name = table.name();
  t.system = system;
  t.name16 = CheckedName(table.name(), "table name");
  const std::string where = "table " + table.name();
  if (table.columns().empty()) FailMdbBuild(where + " has no columns");
  if (table.columns().size() > kMaxColumns) FailMdbBuild(where + " has more than " + std::to_string(kMaxColumns) + " columns");
  unsigned fixed = 0;
  for (const SMdbColumnDef& c : table.columns()) {
    SMdbColumnLayout l;
    l.column = c;
    l.name = CheckedName(c.name, where + ": column name");
    for (const SMdbColumnLayout& other : t.columns)
      if (SameAsciiCaseless(other.name, l.name)) FailMdbBuild(where + " has two columns named " + c.name);
    if (c.type == EMdbType::kText && (c.textLength < 1 || c.textLength > kMaxTextLength))
      FailMdbBuild(where + ", column " + c.name + ": a Text column holds 1 to " + std::to_string(kMaxTextLength) +
                   " characters");
    if (c.type == EMdbType::kNumeric && (c.precision < 1 || c.precision > kMaxPrecision || c.scale > c.precision))
      FailMdbBuild(where + ", column " + c.name + ": Numeric precision must be 1 to " + std::to_string(kMaxPrecision) +
                   " and scale at most the precision");
    // Numbers run from 0 over both kinds of column, while varIndex counts variable ones only:
    // fixed, text, fixed, memo get numbers 0 to 3, and the text and memo indexes 0 and 1.
    l.number = static_cast<unsigned>(t.columns.size());
    if (IsFixedMdbType(c.type)) {
      // Fixed columns are packed without gaps: one of 4 bytes and then one of 8 get offsets 0 and
      // 4, and fixedSize ends at 12.
      l.fixedOffset = fixed;
      fixed += MdbFixedBytes(c.type);
    } else {
      l.varIndex = t.varCount++;
    }
    t.columns.push_back(std::move(l));
  }
  t.fixedSize = fixed;
  return t;
}

std::vector<SMdbTableLayout> LayOutMdbTables(const CMdbTable& catalog, const std::deque<CMdbTable>& tables) {
  std::vector<SMdbTableLayout> layouts;
  layouts.push_back(LayOutMdbTable(catalog, true));
  for (const CMdbTable& t : tables) {
    SMdbTableLayout l = LayOutMdbTable(t, false);
    for (const SMdbTableLayout& other : layouts)
      if (SameAsciiCaseless(other.name16, l.name16)) FailMdbBuild("two tables are named " + t.name());
    // The case of the prefix does not matter, so msysNotes is refused too. The catalog was laid
    // out above and does not pass through this test.
    if (l.name16.size() >= 4 && SameAsciiCaseless(std::u16string_view(l.name16).substr(0, 4), u"MSys"))
      FailMdbBuild("table name " + t.name() + " is reserved: names starting with MSys belong to the system");
    layouts.push_back(std::move(l));
  }
  return layouts;
}
