// os_cosjson.h: JSON reader (COsJson).
//
// Load turns a UTF-8 text into a tree of property nodes that hold spans
// (indices) of a wide-character copy of the text; nothing is copied or
// decoded until a value is asked for, and values come back exactly as
// written between their delimiters (escape sequences validated, not
// decoded). The parser is lenient: single quotes, backslash-quote
// delimiters and unquoted keys are accepted. Nesting deeper than
// OS_JSON_MAXDEPTH containers is refused.
//
// One thread at a time per object; no lock of its own. Nothing blocks.
// Every failure answers false (or -1) with a log line ("json>>> ...",
// source "os_cosjson"); without private state "null impl..." at level 64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "os_def.h"

// Type of a property node (0 is what a failed look-up reports).
enum EPROPERTYTYPE : int {
  PROPERTYTYPE_NONE = 0,
  PROPERTYTYPE_ARRAY = 1,
  PROPERTYTYPE_OBJECT = 2,
  PROPERTYTYPE_STRING = 3,
  PROPERTYTYPE_BOOLEAN = 4,
  PROPERTYTYPE_NUMBER = 5,
  PROPERTYTYPE_NULL = 6,
};

// How GetXml writes a string value holding "<", ">" or "&": 1 unchanged,
// 3 as entities, any other value inside a CDATA section.
enum EOSJSONESCAPEMODE : int {
  OS_JSONESCAPEMODE_CDATA = 0,
  OS_JSONESCAPEMODE_NONE = 1,
  OS_JSONESCAPEMODE_ENTITIES = 3,
};

// Deepest nesting of objects and arrays that Load accepts.
constexpr unsigned int OS_JSON_MAXDEPTH = 256;

class COsJsonImpl;
// A node of the loaded document (opaque): valid until the next Load.
struct OsJsonNode;

class COsJson {
 public:
  // Creates the empty private state ("OsMemNew failed..." at level 1 when it
  // cannot be had).
  COsJson();
  // Unloads and deletes the private state.
  ~COsJson();
  COsJson(const COsJson&) = delete;
  COsJson& operator=(const COsJson&) = delete;

  // Drops the loaded document and parses a_szText (UTF-8); with
  // a_blEditable also builds the edit list. A null text loads nothing and
  // answers true (with a_blEditable an empty edit list is made). On failure
  // nothing stays loaded and *a_pu32Position (set to 0 first, may be null)
  // holds the character index where parsing stopped.
  bool Load(const char* a_szText, uint32_t* a_pu32Position, bool a_blEditable);
  // Load of the a_sizetBytes of a_pcText (no NUL among them) read where
  // they lie, without edit list: nothing is copied, so the text must stay
  // as it is until the next Load or the object's end. Otherwise as Load.
  bool LoadInPlace(const char* a_pcText, size_t a_sizetBytes, uint32_t* a_pu32Position);

  // Looks a dotted key path up ("a.b[2].c", "" for the whole text, "[n]" for
  // an element of a root array) and copies its value as UTF-8 into a_szValue
  // (null or size 0: only answers existence, type and length). Only the
  // value and its terminator are written (the bytes after them are left as
  // they were); on failure the buffer holds the empty text. The length
  // answer is the value's UTF-8 byte count (the bytes needed when the buffer
  // is too small). a_blLogMissing logs a path that is not found.
  bool Get(const char* a_szPath, char* a_szValue, uint32_t a_u32Value, EPROPERTYTYPE* a_peproperty,
           bool a_blLogMissing, uint32_t* a_pu32Length);

  // Walking the tree without paths, each step answering what the path of
  // one more component ("name" or "[n]") would name, at the cost of one
  // step. The root node; null with nothing loaded.
  const OsJsonNode* Root();
  // The first member of an object node with the non-empty key a_szName
  // (compared as written, escapes not decoded); null for none or for any
  // other node.
  const OsJsonNode* Member(const OsJsonNode* a_pnode, const char* a_szName);
  // The first element of an array node; null for none or any other node.
  const OsJsonNode* FirstElement(const OsJsonNode* a_pnode);
  // The element after an element; null after the last.
  const OsJsonNode* NextElement(const OsJsonNode* a_pnode);
  // Get for a member or element node: its type and its value as Get
  // answers them for its path (written the same way).
  bool GetNode(const OsJsonNode* a_pnode, char* a_szValue, uint32_t a_u32Value, EPROPERTYTYPE* a_peproperty,
               uint32_t* a_pu32Length);

  // a_szPath holds "[]." ("items[].id"): the index of the first element,
  // from a_u32Start on (a_u32Count elements, 0 without limit), of the array
  // before it that has the key path after it; -1 when none.
  int FindKey(const char* a_szPath, uint32_t a_u32Start, uint32_t a_u32Count);
  // FindKey, then Get of that element's key path; the index or -1.
  int FindGet(const char* a_szPath, uint32_t a_u32Start, uint32_t a_u32Count, char* a_szValue, uint32_t a_u32Value,
              EPROPERTYTYPE* a_peproperty, bool a_blLogMissing, uint32_t* a_pu32Length);

  // Converts the document to XML ("<o><s:key>value</s:key>...</o>"). The
  // root element may be renamed (a_szRoot), key-less objects renamed
  // (a_szObject), and with a_blPlainNames the type prefixes dropped. The
  // caller frees *a_pszXml through the tracked allocator (OSMEMFREE).
  bool GetXml(char** a_pszXml, const char* a_szRoot, const char* a_szObject, bool a_blPlainNames,
              EOSJSONESCAPEMODE a_eosjsonescapemode);

  // Writes the tree to the log (level 1), and to standard output when
  // a_blConsole is set.
  void Dump(bool a_blConsole);

  // Writes the edit list as indented wide text: into a new buffer of 65536
  // wide characters (tracked allocator, the caller frees it) when *a_pwsz is
  // null, else appended to the caller's buffer of that size. False without
  // edit list or when the text does not fit.
  bool EditMakeString(wchar_t** a_pwsz);
  // Looks each component of the path up among the top-level entries of the
  // edit list; changes nothing. False without edit list.
  bool EditAdd(const char* a_szPath, const char* a_szName, const char* a_szValue, EPROPERTYTYPE a_eproperty);
  // Frees the edit list.
  void EditClear();

 private:
  COsJsonImpl* m_posjsonimpl;
};
