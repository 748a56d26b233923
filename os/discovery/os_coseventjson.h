// os_coseventjson.h: the JSON texts of a model's .events file, made by an
// encoder: every value is escaped as a JSON string, so no text taken from a
// buttons file, a user name or a scanner can add or end a member.
#pragma once

#include <cstddef>
#include <string>

// A text as the content of a JSON string (quotes not included): '"', '\\' and
// control characters escaped, everything else copied byte for byte.
void OsEventJsonEscape(const char* a_szText, std::string* a_pstrOut);

// One JSON object of string members, in the order added.
class COsEventJsonObject {
 public:
  // Adds "key":"value" (both escaped; a null value counts as empty).
  void Add(const char* a_szKey, const char* a_szValue);
  // The object text "{...}".
  std::string Text() const { return "{" + m_strMembers + "}"; }
  // The members without braces ("" when none).
  const std::string& Members() const { return m_strMembers; }

 private:
  std::string m_strMembers;
};

// The members of a_members put at the start of the top-level object of a
// JSON text (only there: not at any other "{", not inside strings): false, *a_pstrOut empty, when the text
// is not one JSON object (leading and trailing white space allowed) or is
// nested deeper than a_iMaxDepth.
bool OsEventJsonInsertFront(const char* a_szJson, const COsEventJsonObject& a_members, std::string* a_pstrOut,
                            int a_iMaxDepth = 64);

// The events-file record of one event the scanner sent: "timestamp",
// "username" and, when the local buttons text has a button of the event's
// "Event" number, its "owner" and "program" put in front of the scanner's
// members. False (nothing to write) for an event that is no JSON object or
// too long; *a_pstrButton receives the content of the button element whose
// program is to start (empty for none).
bool OsUsbHttpEventRecord(const char* a_szEvent, const char* a_szButtons, const char* a_szTime, const char* a_szUser,
                          std::string* a_pstrRecord, std::string* a_pstrButton);
