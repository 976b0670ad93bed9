#pragma once
// The fields of one action-log record, joined so that they read back exactly as they were.
//
// A record is its fields separated by tabs, and its readers split it at runs of tabs and cut
// white space from the end of its line. Most fields pass through that unchanged: they are
// written as they are (the plain form), so that such a record is the one any reader of the log
// knows. A record with a field that would not come back (an empty field, a tab, a line break or
// another control character in one, a last field ending in a blank, or a last field that reads
// as the marker below) is written in the escaped form instead: every field with its control
// characters, DEL and '%' written as '%' and two upper-case hex digits, an empty field as a lone
// "%", and the marker field "ESCAPED" behind the last one.
#include <string>
#include <vector>

namespace actionlog {

inline constexpr char kEscapedMarker[] = "ESCAPED";

// True when the field can stand as it is at this place of a plain record.
bool isPlainField(const std::string& field, bool last);

// The record text of the fields: the plain form when every field can stand as it is, else the
// escaped form.
std::string joinFields(const std::vector<std::string>& fields);

// Whether the text is in the escaped form (its last field is the marker).
bool isEscapedRecord(const std::string& text);

// The fields of a record text (as the log's reader hands it over, trailing white space cut). A
// plain record splits at runs of tabs; an escaped one at each tab, every field decoded. False
// (fields cleared) for an escaped record that is not well formed.
bool splitFields(const std::string& text, std::vector<std::string>& fields);

// One field of the escaped form, and back (false when it is not well formed).
std::string escapeField(const std::string& field);
bool unescapeField(const std::string& text, std::string& field);

} // namespace actionlog
