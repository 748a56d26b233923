// os_cosxml.h: the XML document (COsXml): a small single-pass parser for the
// XML this system writes, a cursor over the loaded elements, and the
// element-handler dispatcher driven by dispatch templates.
//
// Syntax understood: elements, attributes in single quotes, CDATA sections and
// declarations ("<?...?>"). No character or entity references are decoded,
// comments and document-type declarations are refused, content white space is
// kept as it stands. The document is a flat array of atoms (one per element and
// attribute, pre-order) holding offsets into the object's own copy of the text.
//
// A COsXml serves one thread at a time and takes no lock; only the state word
// (DocumentGetState) may be read by another thread. Nothing returned points
// into the document copy, except the name and content handed to handlers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"

class COsXml;
class COsXmlImpl;
struct OsXmlHandlerSet;

// Kind of an atom.
enum EOSXMLTYPE : int {
  OS_XML_TYPE_UNDEFINED = 0,  // an unused atom
  OS_XML_TYPE_TAG = 1,        // an element
  OS_XML_TYPE_PROPERTY = 2,   // an attribute, or an attribute of a declaration
  OS_XML_TYPE_TEXT = 3,       // not produced by the loader
  OS_XML_TYPE_LAST = 4,       // not produced by the loader
};

// Document state word (also a hand-off signal between threads).
enum EOSXMLSTATE : int {
  OS_XML_STATE_FREE = 1,
  OS_XML_STATE_LOADED = 2,
  OS_XML_STATE_SKIP = 3,
};

// Nesting levels of a document (depth 0 to 63) and entries of the cursor stack.
constexpr int OS_XML_MAXDEPTH = 64;
constexpr int OS_XML_CURSORSTACK = 64;

// One element or attribute of a loaded document. Offsets and lengths refer to
// the document copy owned by the COsXml.
struct OsXmlAtom {
  int eosxmltype;   // EOSXMLTYPE
  int lDepth;       // element depth (0 top level); attributes carry their element's
  int lIndex;       // own position in the atom array
  int szName;       // offset of the name
  int lName;        // length of the name
  int szData;       // offset of the content (element) or value (attribute)
  int lData;        // length of the content or value
  int lEnd;         // element: the index after its attributes and descendants
};

// One attribute as returned by NodeGetProperty() and DocumentGetProperty();
// longer names and values are cut.
struct OsXmlProperty {
  char szName[64];
  char szValue[256];
};

// The record handed to every element handler for the length of one call.
// szName and szContent are terminated in place and valid only during the call.
struct OsXmlCallback {
  void* pvObject;        // the object named for the handler in the template
  COsXml* posxml;        // the document being dispatched
  int lDepth;            // level relative to the element where the dispatch started
  char* szName;          // element name
  char* szContent;       // element content (raw text, or the inside of its CDATA section)
  uint64_t u64User;      // the template element's user value
  void* pvUser;          // the pointer given to Dispatch / DocumentLoadAndDispatch
};

// An element handler (the static forwarder of a handler class): OS_STS_SUCCESS
// goes on, anything else stops the dispatch, which returns that value.
typedef EOSSTS (*OsXmlCallbackFunction)(OsXmlCallback* a_posxmlcallback);

// Handlers bound to one template element. A kind is present when its object
// pointer is not null; object and function are always bound together.
struct OsXmlHandlerSet {
  void* pvObjectEnter;
  OsXmlCallbackFunction osxmlcallbackfunctionEnter;
  void* pvObjectExit;
  OsXmlCallbackFunction osxmlcallbackfunctionExit;
  void* pvObjectUnknown;
  OsXmlCallbackFunction osxmlcallbackfunctionUnknown;
  void* pvObjectUnordered;
  OsXmlCallbackFunction osxmlcallbackfunctionUnordered;
  uint64_t pvNameArg;  // the element's user value
};

// One entry of the dispatch object map; the texts are the caller's and must
// stay valid while templates may be loaded.
struct OsXmlDispatchObject {
  const char* szObjectName;
  const char* szClassName;
  void* pvObject;
};

class COsXml {
 public:
  // Creates the private state (state free). A failed creation leaves the
  // object without state: every operation then logs and returns its failure value.
  COsXml();
  // Frees the document, template, object map, handler sets and file object.
  ~COsXml();

  // ---- Document ------------------------------------------------------------
  // Copies and parses the text (up to its first NUL, at most a_lDocumentLength
  // characters). OS_STS_SUCCESS loaded (state 2, cursor on the first atom);
  // OS_STS_FAIL refused or malformed ("XML abort..." logged, no document, state
  // unchanged); OS_STS_NOMEMORY no memory for the copy. A length of 6 or less
  // is refused.
  EOSSTS DocumentLoad(const char* a_szDocument);
  EOSSTS DocumentLoad(const char* a_szDocument, int a_lDocumentLength);
  // Forgets the document (state 1); buffers stay allocated for the next load.
  void DocumentFree();
  // The state word (EOSXMLSTATE); 0 without private state.
  int DocumentGetState();
  // Sets state 3 (logs at level 1 when the state was not free).
  void DocumentSetStateSkip();
  // Returns the previous atom increment; a_lIncrement takes effect when >= 256.
  int SetAtomIncrement(int a_lIncrement);
  // Atoms (elements plus attributes) of the last load.
  int GetAtomsInuse();

  // ---- Cursor (OS_STS_FAIL and "Must call COsXmlImpl::Load first..."
  //      without a document)
  // Empties the cursor stack; the first atom becomes current. OS_STS_SUCCESS.
  EOSSTS NodeRewind();
  // First child element of the current node: OS_STS_SUCCESS, or OS_STS_NOTFOUND
  // when there is none.
  EOSSTS NodeChild();
  // Next sibling element: OS_STS_SUCCESS, or OS_STS_NOTFOUND when there is
  // none.
  EOSSTS NodeSibling();
  // Saves the current node (it stays current): OS_STS_SUCCESS, OS_STS_NOTFOUND
  // without one, OS_STS_NOMEMORY when 63 positions are already saved.
  EOSSTS NodePush();
  // Returns to the node saved by the last push; OS_STS_SUCCESS also when
  // nothing is saved.
  EOSSTS NodePop();
  // Depth of the current node, -1 without one.
  int NodeGetDepth();

  // ---- Reading the current node (copies; OS_STS_NOMEMORY when the buffer
  //      is too small, leaving it as it was; OS_STS_NOTFOUND without a
  //      current node) ----------------------------------------------------
  EOSSTS NodeGetName(char* a_szName, int a_lName);
  // Content between the tags, or the inside of its CDATA section; with
  // a_bKeepCdata the section is returned with its "<![CDATA[" and "]]>".
  EOSSTS NodeGetContent(char* a_szContent, int a_lContent, bool a_bKeepCdata);
  // Offset of the content in the document copy and its length.
  EOSSTS NodeGetContentLocation(int* a_plOffset, int* a_plSize);
  // Value of the first attribute of the current element whose whole name is a
  // prefix of a_szProperty: OS_STS_SUCCESS found, OS_STS_FAIL none (value
  // untouched), OS_STS_NOMEMORY too long (value emptied); without a document
  // OS_STS_FAIL and without a node OS_STS_NOTFOUND (value emptied).
  EOSSTS NodeGetProperty(const char* a_szProperty, char* a_szValue, int a_lValue);
  // The current element's attributes in a new array of 64 records (tracked
  // allocator; the caller frees it with COsMem::Free); the list ends at the
  // first empty name, so at most 63 are returned. Null without a document.
  OsXmlProperty* NodeGetProperty();
  // Declaration attributes ("<?xml version='1.0'?>" gives "xml version"): same
  // matching and results as NodeGetProperty; OS_STS_NOTFOUND when no
  // declaration was ever read.
  EOSSTS DocumentGetProperty(const char* a_szProperty, char* a_szValue, int a_lValue);
  // All declaration attributes (exactly that many records, or one empty record
  // when there are none); the caller frees the array. Null without a document.
  OsXmlProperty* DocumentGetProperty();

  // ---- Diagnostics -----------------------------------------------------------
  // Prints the atom array to standard output.
  void Dump();
  // Writes the document (from the current node) to a file as XML, indented by
  // tabs with CR LF line ends, or compact. When a_szText is given it is loaded
  // first, and the document is freed afterwards.
  void Dump(const char* a_szPath, bool a_bCompact, const char* a_szText, unsigned long a_u64Length);

  // ---- Dispatch templates ------------------------------------------------------
  // Registers an object under a name with its class name (texts kept by
  // pointer). OS_STS_SUCCESS, or OS_STS_FAIL on a bad argument or no memory.
  EOSSTS DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj);
  // Loads a template and binds its handlers (looked up in the library that
  // holds the OS layer, or in a_pvLibrary; null searches the whole process).
  // OS_STS_SUCCESS, or OS_STS_FAIL when the template does not load or a
  // reference cannot be bound. References written as raw "0x" pointers are
  // bound only when the template text is constant program text (in a read-only
  // segment of a loaded binary); a template read from outside may name
  // registered objects and handlers only.
  EOSSTS DispatchLoad(const char* a_szTemplate);
  EOSSTS DispatchLoad(const char* a_szTemplate, int a_lTemplate);
  EOSSTS DispatchLoad(const char* a_szTemplate, void* a_pvLibrary);
  EOSSTS DispatchLoad(const char* a_szTemplate, int a_lTemplate, void* a_pvLibrary);
  // Returns the previous dispatch atom increment; >= 256 takes effect for the
  // template created by the next first DispatchLoad.
  int SetDispatchAtomIncrement(int a_lIncrement);
  // Walks the document from its current node through the template, calling
  // handlers in document order on this thread. OS_STS_SUCCESS at the end (both
  // cursors back where they were), a handler's non-zero status when it stopped
  // the walk, OS_STS_FAIL without a template or document, OS_STS_NOTFOUND
  // without a current node. A handler may read and move the cursor (putting it
  // back) but must not load into or free the dispatching object.
  EOSSTS Dispatch(void* a_pvUser);
  // DocumentLoad then Dispatch; OS_STS_XMLNOTLOADED when the text does not
  // load.
  EOSSTS DocumentLoadAndDispatch(const char* a_szDocument, void* a_pvUser);
  EOSSTS DocumentLoadAndDispatch(const char* a_szDocument, int a_lDocumentLength, void* a_pvUser);
  // Releases the template, its handler sets and the object map. OS_STS_SUCCESS.
  EOSSTS DispatchFree();
  // Decimal value of a 20-digit envelope attribute at atom a_lIndex, or -1.
  int GetTaskPropertyLong(const char* a_szProperty, int a_lIndex);

  // ==== Static text helpers (raw XML text, packed form) ==========================
  // This block is maintained with the text-helper sources; keep it separate.
  // They work on raw text with literal, case-sensitive substring searches (no
  // parser, no lock, reentrant); tags are passed whole, e.g. "<status>".

  // Copies the text between the first a_szStartTag and the first a_szEndTag
  // after it into a_szContent (a_ulSize characters with terminator; 0 means
  // the caller guarantees room). A leading CDATA wrapper is removed with
  // a_blStripCdata, and always when a_szContent is a_szXml (in place).
  // With a_blKeepTags the tags are put back around the content when they fit.
  // False, content emptied, when a tag is missing or the content does not fit
  // ("data overflow: %s %s"); in place an empty content is false too.
  static bool GetContent(const char* a_szXml, const char* a_szStartTag, const char* a_szEndTag, char* a_szContent,
                         unsigned long a_ulSize, bool a_blStripCdata, bool a_blKeepTags);
  // Wide form (sizes in characters, no keep-tags): a missing tag gives an
  // empty content and true; false only when the content does not fit.
  static bool GetContent(const wchar_t* a_wszXml, const wchar_t* a_wszStartTag, const wchar_t* a_wszEndTag,
                         wchar_t* a_wszContent, unsigned long a_ulSize, bool a_blStripCdata);
  // Replaces the content of the first a_szStartTag...a_szEndTag element of
  // a_szXml (a_ulSize characters with terminator) by a_szNewContent. False
  // when the tags are missing or the result would not fit (a_szXml unchanged).
  static bool ReplaceContent(char* a_szXml, unsigned long a_ulSize, const char* a_szStartTag, const char* a_szEndTag,
                             const char* a_szNewContent);
  // Finds, inside <a_szListTag>...</a_szListTag>, the first <a_szItemTag>
  // element whose <a_szKeyTag> child holds exactly a_szKeyValue (any item when
  // a_szKeyTag is null) and that holds <a_szRequiredTag> when given. The span
  // covers the item's line (leading blanks, trailing blanks and one line
  // break). OS_STS_SUCCESS found, OS_STS_FAIL list or end tag missing,
  // OS_STS_BADARG null argument, OS_STS_NOTFOUND no matching item.
  static EOSSTS FindBlock(const char** a_pszStart, unsigned long* a_pulLength, const char* a_szXml,
                          const char* a_szListTag, const char* a_szItemTag, const char* a_szKeyTag,
                          const char* a_szKeyValue, const char* a_szRequiredTag);
  // Decimal value of the bytes, id or reply attribute of a task head (text
  // starting with "<task ", the whole attribute name within its first 256
  // characters). False on null arguments, another text, a missing attribute,
  // or a value above 2^64 - 1 (*value 0 then).
  static bool GetTaskPropertyBytes(const char* a_szXml, unsigned long* a_pu64Bytes);
  static bool GetTaskPropertyId(const char* a_szXml, unsigned long* a_pu64Id);
  static bool GetTaskPropertyReply(const char* a_szXml, unsigned long* a_pu64Reply);
  // True when a_szTag occurs within the first a_iCount characters of a_szXml
  // (the whole text when a_iCount is negative).
  static bool CheckForCommand(const char* a_szXml, const char* a_szTag, int a_iCount);
  // True when both texts occur under the same rule, wherever they stand.
  static bool CheckForCommandAndArgument(const char* a_szXml, const char* a_szCommandTag, const char* a_szArgumentText,
                                         int a_iCount);
  // Packs the tree of the first top-level element into the token form (names
  // and values found in a_szStringList stored as 12-bit offsets). Returns 0
  // for null outputs; otherwise 1, with *a_ppuchPacked (tracked allocator,
  // caller frees) and *a_pulLength set on success, null and 0 on failure.
  static int Pack(unsigned char** a_ppuchPacked, unsigned long* a_pulLength, const char* a_szXml,
                  const char* a_szStringList);
  // Turns a packed form back into indented XML (at most 65535 characters,
  // tracked allocator, caller frees), each line indented a_iIndent tabs more.
  // 1 on success; 0 on a bad argument or malformed data (*a_pszXml null), or
  // on an end-tag underflow (*a_pszXml keeps the text made so far).
  static int Unpack(char** a_pszXml, unsigned char* a_puchPacked, unsigned long a_ulLength, const char* a_szStringList,
                    int a_iIndent);
  // ==== End of static text helpers ================================================

 private:
  friend class COsXmlImpl;
  COsXmlImpl* m_posxmlimpl;
};
