/*
 * Turns the values a fixture was given into the text that readers are compared with. FixtureJson
 * walks tables, columns and rows and appends to a single string, and AppendValue picks the JSON
 * form by the column's type once NULL is ruled out. Currency and Numeric go through
 * ExpectedDecimalText, which reduces both to a sign and bare digits and leaves ScaledText to place
 * the point.
 */
#include "MdbExpected.h"

#include <cstdio>

namespace {

// Reads digits as a whole number whose last scale digits are decimals. With -5 at scale 4, "5" is
// padded to "00005" and becomes "-0.0005".
std::string ScaledText(bool negative, std::string digits, unsigned scale) {
  size_t lead = digits.find_first_not_of('0');
  digits = lead == std::string::npos ? "" : digits.substr(lead);
  // At least scale + 1 digits leave one before the point and keep digits.size() - scale from
  // wrapping below zero.
  if (digits.size() < scale + 1) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, ".");
  // A negative zero, or one left after decimals were cut, prints without the minus.
  bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return (negative && !zero ? "-" : "") + digits;
}

const char* JsonType(MdbType t) {
  switch (t) {
    case MdbType::Boolean: return "boolean";
    case MdbType::Byte: return "byte";
    case MdbType::Integer: return "integer";
    case MdbType::Long: return "long";
    case MdbType::Currency: return "currency";
    case MdbType::Single: return "float";
    case MdbType::Double: return "double";
    case MdbType::DateTime: return "datetime";
    case MdbType::Text: return "text";
    case MdbType::Ole: return "ole";
    case MdbType::Memo: return "memo";
    case MdbType::Numeric: return "numeric";
  }
  return "?";
}

void AppendJsonString(std::string& out, const std::string& s) {
  out += '"';
  // Unsigned, so that bytes from 0x80 up are not taken for control characters; they pass through
  // unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void AppendNumber(std::string& out, double d) {
  char buf[40];
  // 17 significant digits bring a double back exactly when parsed.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  out += buf;
}

void AppendValue(std::string& out, const MdbColumnDef& c, const MdbValue& v) {
  if (v.isNull()) {
    out += "null";
    return;
  }
  switch (c.type) {
    case MdbType::Boolean: out += v.boolean() ? "true" : "false"; return;
    case MdbType::Byte: case MdbType::Integer: case MdbType::Long: out += std::to_string(v.integer()); return;
    case MdbType::Single: case MdbType::Double: AppendNumber(out, v.real()); return;
    case MdbType::DateTime: out += "{\"oleDate\":"; AppendNumber(out, v.real()); out += "}"; return;
    case MdbType::Text: case MdbType::Memo: AppendJsonString(out, v.text()); return;
    case MdbType::Currency: case MdbType::Numeric: AppendJsonString(out, ExpectedDecimalText(c, v)); return;
    case MdbType::Ole: {
      out += "{\"hex\":\"";
      static const char kHex[] = "0123456789abcdef";
      for (uint8_t b : v.bytes()) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      out += "\"}";
      return;
    }
  }
}

}  // namespace

std::string ExpectedDecimalText(const MdbColumnDef& column, const MdbValue& value) {
  if (column.type == MdbType::Currency) {
    int64_t n = value.integer();
    // Negated as unsigned because the lowest int64_t has no positive counterpart; it yields
    // 9223372036854775808.
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return ScaledText(n < 0, std::to_string(magnitude), 4);
  }
  const std::string& s = value.text();
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::string whole, fraction;
  while (i < s.size() && s[i] != '.') whole += s[i++];
  if (i < s.size()) fraction = s.substr(i + 1);
  // Pads or cuts to the column's scale, without rounding. "1.5" at scale 6 gives "1" and "500000",
  // which ScaledText prints as "1.500000".
  fraction.resize(column.scale, '0');
  return ScaledText(negative, whole + fraction, column.scale);
}

std::string FixtureJson(const MdbWriter& writer) {
  std::string out = "{\"tables\":[";
  bool firstTable = true;
  for (const MdbTable& t : writer.tables()) {
    if (!firstTable) out += ",";
    firstTable = false;
    out += "{\"name\":";
    AppendJsonString(out, t.name());
    out += ",\"columns\":[";
    for (size_t i = 0; i < t.columns().size(); ++i) {
      if (i) out += ",";
      out += "[";
      AppendJsonString(out, t.columns()[i].name);
      out += ",\"";
      out += JsonType(t.columns()[i].type);
      out += "\"]";
    }
    out += "],\"rows\":[";
    for (size_t r = 0; r < t.rows().size(); ++r) {
      if (r) out += ",";
      out += "[";
      for (size_t i = 0; i < t.columns().size(); ++i) {
        if (i) out += ",";
        AppendValue(out, t.columns()[i], t.rows()[r][i]);
      }
      out += "]";
    }
    out += "]}";
  }
  return out + "]}";
}
