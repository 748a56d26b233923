// dev_cdevdatalog_text.h: the text helpers the device information log's
// sources share. Private to device/data.
#pragma once

#include <cstddef>

struct LogInfo;

// Appends formatted text to the log text; what does not fit is cut.
void DevLogAppend(LogInfo* a_plog, const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));
// The content of the first <a_szTag> element of a_szText into a_szOut (CDATA
// unwrapped, cut to the buffer); false ("" out) without one.
bool DevLogXmlContent(const char* a_szText, const char* a_szTag, char* a_szOut, size_t a_sizetOut);
// The text between the first a_szOpen and the a_szClose after it, as a new
// tracked block (OSMEMFREE); null without one.
char* DevLogXmlBetween(const char* a_szText, const char* a_szOpen, const char* a_szClose);
// Gathers the component versions and the installation name and version
// into the record's blocks (dev_cdevdatalog_versions.cpp).
void DevLogGatherVersions(LogInfo* a_plog, bool a_blLive, bool a_blHaveFlatbed, const char* a_szFlatbedFolder);
void DevLogGatherSetup(LogInfo* a_plog, const char* a_szFlatbedFolder);
