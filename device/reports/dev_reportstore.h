// dev_reportstore.h: the children of the report classes as data. Each report
// with plain children lists them once, one row each:
//   X(handler suffix, element, store kind, argument, accepted words)
// and from that list come its template lines, its handler declarations and
// definitions and their forwarders, so none of them can drift apart. A row
// names its store kind without the DEV_STORE_ prefix; the argument is a
// setting id or a version slot (0 where the kind needs none); the words are
// the name of a word list of the class's source, or nullptr.
#pragma once

#include "dev_reporthandler.h"

// How a child's content is stored.
enum EDEVSTORE : int {
  DEV_STORE_ACCEPTED,           // accepted, nothing done, the context not even checked
  DEV_STORE_IGNORED,            // the context checked, nothing stored
  DEV_STORE_MODEL,              // configuration "model" of the answering side and its model name
  DEV_STORE_WIRE,               // configuration "wire" of the answering side and its wire
  DEV_STORE_SERIALNUMBER,       // configuration "serialnumber", cleaned
  DEV_STORE_ENUM,               // a listed word's value, validated by the setting
  DEV_STORE_ENUMIFPRESENT,      // as ENUM, only when the model has the setting
  DEV_STORE_NUMBER,             // the number, validated by the setting
  DEV_STORE_NUMBERIFPRESENT,    // as NUMBER, only when the model has the setting
  DEV_STORE_NUMBERIFSUPPORTED,  // as NUMBER, only when the model supports the setting
  DEV_STORE_TEXT,               // the text, validated by the setting
  DEV_STORE_FORCEDNUMBER,       // the number, stored as a device value without validation
  DEV_STORE_FORCEDTEXT,         // the text, stored as a device value without validation
  DEV_STORE_FIRSTSCANMETER,     // forced text of exactly 23 characters
  DEV_STORE_FEEDERLOADED,       // a listed word's value, forced, as a state of the moment
  DEV_STORE_VERSION,            // version slot (the argument) of the answering side
  DEV_STORE_CONFIGTEXT,         // common configuration text named as the element
  DEV_STORE_CONFIGNUMBER,       // common configuration number named as the element
  DEV_STORE_LOGTYPE,            // the log type text of the log record (the context)
  DEV_STORE_LOGFILE,            // the file path of the log record, its data size 0
  DEV_STORE_LOGFILEPATH,        // the file path of the log record, nothing else
  DEV_STORE_LOGDATASIZE,        // the data size of the log record, the number
};

// One accepted word and the value it stands for; a list ends in a null word.
struct DevReportWord {
  const char* szWord;
  int iValue;
};

// One row of a report's children.
struct DevReportChild {
  EDEVSTORE estore;
  int iArg;                    // setting id or version slot
  const DevReportWord* pword;  // the accepted words, or nullptr
  const char* szElement;
};

// Stores the element's content as a_child says, checking the context for
// its kind (logged under a_szSource when it is not). Always 0: a child the
// model lacks, a word outside the list or a value the setting refuses
// changes nothing, and the reply goes on.
long DevReportStoreChild(OsXmlCallback* a_p, const DevReportChild& a_child, const char* a_szSource);

// The handler Method<Suffix> of one row, and its forwarder Class_Method<Suffix>.
// The definition stores under the DPSOURCE of the including source.
#define DEV_REPORT_DECLARE_CHILD(Class, Method, Suffix, ...) DEV_REPORT_DECLARE_HANDLER(Class, Method##Suffix)
#define DEV_REPORT_DEFINE_CHILD(Class, Method, Suffix, Element, Store, Arg, Words)  \
  long Class::Method##Suffix(OsXmlCallback* a_p) {                                 \
    static const DevReportChild s_child = {DEV_STORE_##Store, Arg, Words, Element}; \
    return DevReportStoreChild(a_p, s_child, DPSOURCE);                              \
  }                                                                                  \
  DEV_REPORT_FORWARDER(Class, Method##Suffix)

// The template line of one row at depth 2 (a child of a report) or 3 (a
// child's child), bound to Object.Method<Suffix>.
#define DEV_REPORT_TEMPLATE_CHILD(Object, Method, Suffix, Element, ...) \
  "\t\t<" Element " enter='" #Object "." #Method #Suffix "'></" Element ">\n"
#define DEV_REPORT_TEMPLATE_GRANDCHILD(Object, Method, Suffix, Element, ...) \
  "\t" DEV_REPORT_TEMPLATE_CHILD(Object, Method, Suffix, Element)

// The sizes and offsets of a reported data file, the same in every report
// holding data files: rows as above, suffixes under the report's method.
#define DEV_REPORT_DATAFILE_SIZE_CHILDREN(X)                        \
  X(DatafileDatasize, "datasize", LOGDATASIZE, 0, nullptr) \
  X(DatafileDataoffset, "dataoffset", ACCEPTED, 0, nullptr)
