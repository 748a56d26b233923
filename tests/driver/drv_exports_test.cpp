// What driver.so exports: its C entry points and the static handler
// forwarders that the dispatch templates inside it name, nothing else. The
// forwarders a library must export are read from the library itself (every
// template is a text in it), so the expectation cannot drift from the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testpaths.h"
#include "testsupport.h"

namespace {

// The C entry points a deliverable may export. The front end's entry points
// are expected once the library defines them at all.
const char* const kEntryPoints[] = {
    "OsServicesStart", "OsServicesStop", "OsServicesSetArguments", "OsServicesProcessInterfaceOpen",
    "DriverEntry",     "DataEntry",      "DeviceEvent",            "LogCollector",
    "DbcEntry",
    // Data a host program may set: the driver event in the global namespace.
    "g_blIsRODA",
};
// The entry points every build of driver.so has.
const char* const kOsEntryPoints[] = {"OsServicesStart", "OsServicesStop", "OsServicesSetArguments",
                                      "OsServicesProcessInterfaceOpen"};

// The classes whose members driver.so exports, and the operations of each
// their users must find: the device libraries drive the scanner through the
// transport, the scanner service runs a network scanner's event channel.
struct ExportedClass {
  const char* szName;
  std::vector<const char*> operations;
};
const ExportedClass kExportedClasses[] = {
    {"COsUsb",
     {"C1", "D1", "Init", "OpenAndLock", "Close", "LoadOsUsbOpen", "Lock", "Unlock", "IsLocked", "IsBusy",
      "DeviceIsReady", "GetWire"}},
    {"COsUsbHttp", {"C1", "D1", "MonitorStart", "MonitorStop", "MonitorUserChanged"}},
};

// The member name (or "C1"/"D1" for a constructor or destructor) of a symbol
// _ZN<n><class>... of class a_szClass, or "" for any other symbol.
std::string ClassMember(const char* a_szClass, const std::string& a_strSymbol) {
  const std::string strPrefix = "_ZN" + std::to_string(strlen(a_szClass)) + a_szClass;
  if (a_strSymbol.rfind(strPrefix, 0) != 0) return "";
  size_t i = strPrefix.size();
  if (i + 2 <= a_strSymbol.size() && (a_strSymbol[i] == 'C' || a_strSymbol[i] == 'D') &&
      isdigit((unsigned char)a_strSymbol[i + 1]))
    return a_strSymbol[i] + std::string("1");
  size_t n = 0;
  while (i < a_strSymbol.size() && isdigit((unsigned char)a_strSymbol[i])) n = n * 10 + (size_t)(a_strSymbol[i++] - '0');
  if (n == 0 || i + n > a_strSymbol.size()) return "";
  return a_strSymbol.substr(i, n);
}

// Whether a symbol is a member of one of the exported classes.
bool IsExportedClassMember(const std::string& a_strSymbol) {
  for (const ExportedClass& c : kExportedClasses)
    if (!ClassMember(c.szName, a_strSymbol).empty()) return true;
  return false;
}

// Names the toolchain and the linker define in every shared object (no
// source of the tree may use names of this form). clang's check of calls
// through function pointers adds the type information of plain function
// types (_ZTIF..., _ZTSF...), which no source of the tree takes.
bool IsToolchainName(const std::string& a_str) {
  return a_str.rfind("__", 0) == 0 || a_str == "_init" || a_str == "_fini" || a_str == "_edata" ||
         a_str == "_end" || a_str.rfind("_ZTIF", 0) == 0 || a_str.rfind("_ZTSF", 0) == 0;
}

// The forwarder "Class_Method" of a symbol of the shape
// [Scope::]Class::Class_Method(OsXmlCallback*), or "" for any other symbol.
std::string ForwarderOf(const std::string& a_strSymbol) {
  if (a_strSymbol.rfind("_ZN", 0) != 0) return "";
  std::vector<std::string> parts;
  size_t i = 3;
  while (i < a_strSymbol.size() && isdigit((unsigned char)a_strSymbol[i])) {
    size_t n = 0;
    while (i < a_strSymbol.size() && isdigit((unsigned char)a_strSymbol[i])) n = n * 10 + (size_t)(a_strSymbol[i++] - '0');
    if (i + n > a_strSymbol.size()) return "";
    parts.push_back(a_strSymbol.substr(i, n));
    i += n;
  }
  if (parts.size() < 2 || a_strSymbol.substr(i) != "EP13OsXmlCallback") return "";
  const std::string& strClass = parts[parts.size() - 2];
  const std::string& strFunction = parts.back();
  if (strFunction.rfind(strClass + "_", 0) != 0 || strFunction.size() == strClass.size() + 1) return "";
  return strFunction;
}

// What the templates of a library bind: the methods named as "object.Method"
// by enter, exit, unknown and unordered, and the whole forwarder names given
// by user. Raw "0x" references are not names.
struct TemplateNames {
  std::set<std::string> setMethods;
  std::set<std::string> setForwarders;
};

// The quoted value of each attribute a_szName="..." (or '...') in a text.
std::vector<std::string> AttributeValues(const std::string& a_strText, const std::string& a_strName) {
  std::vector<std::string> values;
  for (size_t i = a_strText.find(a_strName); i != std::string::npos; i = a_strText.find(a_strName, i + 1)) {
    if (i == 0 || !isspace((unsigned char)a_strText[i - 1])) continue;
    size_t j = i + a_strName.size();
    while (j < a_strText.size() && isspace((unsigned char)a_strText[j])) j++;
    if (j >= a_strText.size() || a_strText[j] != '=') continue;
    j++;
    while (j < a_strText.size() && isspace((unsigned char)a_strText[j])) j++;
    if (j >= a_strText.size() || (a_strText[j] != '"' && a_strText[j] != '\'')) continue;
    const size_t k = a_strText.find(a_strText[j], j + 1);
    if (k == std::string::npos) continue;
    values.push_back(a_strText.substr(j + 1, k - j - 1));
  }
  return values;
}

TemplateNames NamesInTemplates(const std::vector<std::string>& a_texts) {
  TemplateNames names;
  for (const std::string& strText : a_texts) {
    for (const char* szKind : {"enter", "exit", "unknown", "unordered", "user"}) {
      for (const std::string& strValue : AttributeValues(strText, szKind)) {
        if (strValue.empty() || strValue.rfind("0x", 0) == 0 || strValue.rfind("0X", 0) == 0) continue;
        if (strcmp(szKind, "user") == 0) {
          const size_t sizetColon = strValue.rfind(':');
          names.setForwarders.insert(strValue.substr(sizetColon == std::string::npos ? 0 : sizetColon + 1));
        } else if (strValue.find('.') != std::string::npos) {
          names.setMethods.insert(strValue.substr(strValue.find('.') + 1));
        }
      }
    }
  }
  return names;
}

// Everything wrong with the export list of a library: a_exported is its
// dynamic symbol table (defined symbols), a_defined every symbol it defines
// (hidden ones too), a_templates the texts in it that may be templates.
std::vector<std::string> ExportProblems(const std::vector<std::string>& a_exported,
                                        const std::set<std::string>& a_defined,
                                        const std::vector<std::string>& a_templates,
                                        const std::vector<std::string>& a_entryPoints,
                                        const std::vector<std::string>& a_requiredEntryPoints) {
  std::vector<std::string> problems;
  const TemplateNames names = NamesInTemplates(a_templates);
  std::set<std::string> setExported(a_exported.begin(), a_exported.end());
  std::set<std::string> setExportedForwarders;
  for (const std::string& strSymbol : a_exported) {
    if (IsToolchainName(strSymbol)) continue;
    if (std::find(a_entryPoints.begin(), a_entryPoints.end(), strSymbol) != a_entryPoints.end()) continue;
    const std::string strForwarder = ForwarderOf(strSymbol);
    if (strForwarder.empty() && IsExportedClassMember(strSymbol)) continue;
    if (strForwarder.empty()) {
      problems.push_back("exported but neither an entry point nor a forwarder: " + strSymbol);
      continue;
    }
    setExportedForwarders.insert(strForwarder);
    const std::string strMethod = strForwarder.substr(strForwarder.find('_') + 1);
    if (!names.setMethods.count(strMethod) && !names.setForwarders.count(strForwarder))
      problems.push_back("forwarder exported but named by no template: " + strSymbol);
  }
  for (const std::string& strEntry : a_requiredEntryPoints)
    if (!setExported.count(strEntry)) problems.push_back("entry point not exported: " + strEntry);
  for (const std::string& strEntry : a_entryPoints)
    if (a_defined.count(strEntry) && !setExported.count(strEntry))
      problems.push_back("entry point defined but not exported: " + strEntry);
  // Every name a template binds must be found by the dispatcher.
  for (const std::string& strMethod : names.setMethods) {
    bool blFound = false;
    for (const std::string& strForwarder : setExportedForwarders)
      blFound = blFound || strForwarder.substr(strForwarder.find('_') + 1) == strMethod;
    if (!blFound) problems.push_back("template names a method without an exported forwarder: " + strMethod);
  }
  for (const std::string& strForwarder : names.setForwarders)
    if (!setExportedForwarders.count(strForwarder))
      problems.push_back("template names a forwarder that is not exported: " + strForwarder);
  // A forwarder exists only to be bound: a hidden one is a binding that fails.
  for (const std::string& strSymbol : a_defined)
    if (!ForwarderOf(strSymbol).empty() && !setExported.count(strSymbol))
      problems.push_back("forwarder defined but not exported: " + strSymbol);
  return problems;
}

// The names nm lists ("address type name" lines) for the options given.
std::vector<std::string> Nm(const std::string& a_strOptions, const std::string& a_strFile) {
  std::string strOut;
  testsupport::RunCommand("nm " + a_strOptions + " '" + a_strFile + "' 2>/dev/null", &strOut);
  std::vector<std::string> names;
  std::istringstream in(strOut);
  std::string strLine;
  while (std::getline(in, strLine)) {
    std::istringstream fields(strLine);
    std::string strAddress, strType, strName;
    if (fields >> strAddress >> strType >> strName && strType.size() == 1) names.push_back(strName);
  }
  return names;
}

// The NUL-terminated texts of a file that hold an element with attributes.
std::vector<std::string> TemplateTexts(const std::string& a_strFile) {
  const std::string strData = testsupport::ReadFile(a_strFile);
  std::vector<std::string> texts;
  size_t i = 0;
  while (i < strData.size()) {
    size_t j = strData.find('\0', i);
    if (j == std::string::npos) j = strData.size();
    if (j - i > 8) {
      std::string strText = strData.substr(i, j - i);
      if (strText.find('<') != std::string::npos && strText.find('=') != std::string::npos)
        texts.push_back(std::move(strText));
    }
    i = j + 1;
  }
  return texts;
}

std::vector<std::string> ProblemsOf(const std::string& a_strFile, const std::vector<std::string>& a_entryPoints,
                                    const std::vector<std::string>& a_required) {
  const std::vector<std::string> exported = Nm("-D --defined-only", a_strFile);
  const std::vector<std::string> all = Nm("--defined-only", a_strFile);
  return ExportProblems(exported, std::set<std::string>(all.begin(), all.end()), TemplateTexts(a_strFile),
                        a_entryPoints, a_required);
}

std::string Joined(const std::vector<std::string>& a_lines) {
  std::string str;
  for (const std::string& s : a_lines) str += s + "\n";
  return str;
}

TEST(DriverExports, OnlyEntryPointsAndTheForwardersItsTemplatesName) {
  const std::vector<std::string> problems =
      ProblemsOf(testsupport::DriverSo(), std::vector<std::string>(std::begin(kEntryPoints), std::end(kEntryPoints)),
                 std::vector<std::string>(std::begin(kOsEntryPoints), std::end(kOsEntryPoints)));
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// The sorting features' loaders bind their handlers by name: the forwarders
// of every feature this library builds are exported, and its templates name them.
TEST(DriverExports, SortingForwardersAreExportedAndNamed) {
  const std::vector<std::string> exported = Nm("-D --defined-only", testsupport::DriverSo());
  std::set<std::string> setForwarders;
  for (const std::string& strSymbol : exported) setForwarders.insert(ForwarderOf(strSymbol));
  const TemplateNames names = NamesInTemplates(TemplateTexts(testsupport::DriverSo()));
  for (const char* sz : {"CDbSortMultifeed_EnterSortmultifeedconfig", "CDbSortMultifeed_ExitSortmultifeedconfig",
                         "CDbSortMultifeed_EnterSortmultifeedconfigSortmultifeedenable",
                         "CDbSortMultifeed_EnterSortmultifeedconfigSortmultifeedpaperdestination",
                         "CDbSortPatch_EnterSortpatchconfig", "CDbSortPatch_ExitSortpatchconfigSortpatchrule",
                         "CDbSortPatch_EnterSortpatchconfigSortpatchruleSortmgrid",
                         "CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchfollowingpaperdestination",
                         "CDbSortSize_EnterSortsizeconfigSortsizerule", "CDbSortSize_ExitSortsizeconfigSortsizerule",
                         "CDbSortSize_EnterSortsizeconfigSortsizeruleSortsizelength2",
                         "CDbSortBarcode_EnterSortbarcodeconfig", "CDbSortBarcode_ExitSortbarcodeconfigSortbarcoderulegroup",
                         "CDbSortBarcode_EnterSortbarcodeconfigSortbarcoderulegroupSortmgrid",
                         "CDbSortBarcode_ExitSortbarcodeconfigSortbarcoderulegroupSortbarcoderule",
                         "CDbSortBarcode_EnterSortbarcodeconfigSortbarcoderulegroupSortbarcoderuleSortbarcodecomparestring",
                         "CDbSortBarcode_EnterSortbarcodeconfigSortbarcoderulegroupSortbarcoderuleBarcodeRegionImageheight"}) {
    EXPECT_TRUE(setForwarders.count(sz)) << sz;
    const std::string strMethod = std::string(sz).substr(std::string(sz).find('_') + 1);
    EXPECT_TRUE(names.setMethods.count(strMethod)) << strMethod;
  }
}

// The operations the exported classes' users call are exported, and no
// member of another class rides along with them.
TEST(DriverExports, TheExportedClassesOperations) {
  const std::vector<std::string> exported = Nm("-D --defined-only", testsupport::DriverSo());
  for (const ExportedClass& c : kExportedClasses) {
    std::set<std::string> setMembers;
    for (const std::string& strSymbol : exported)
      if (!ClassMember(c.szName, strSymbol).empty()) setMembers.insert(ClassMember(c.szName, strSymbol));
    for (const char* szOperation : c.operations)
      EXPECT_TRUE(setMembers.count(szOperation)) << c.szName << "::" << szOperation;
  }
  EXPECT_EQ(ClassMember("COsUsb", "_ZN6COsUsb4InitEiPKcS1_P7COsFile"), "Init");
  EXPECT_EQ(ClassMember("COsUsb", "_ZN6COsUsbC1EP11COsResource"), "C1");
  EXPECT_FALSE(IsExportedClassMember("_ZN10COsUsbImpl4InitEi"));
  EXPECT_FALSE(IsExportedClassMember("_ZN6COsUsbX"));
  EXPECT_TRUE(IsExportedClassMember("_ZN10COsUsbHttp12MonitorStartEPKcbS1_"));
}

// The fixture library is built like the deliverables (hidden, OS_EXPORT) and
// holds a template naming its one forwarder, so the whole check is exercised
// on a library that has forwarders.
TEST(DriverExports, FixtureLibraryWithATemplatePasses) {
  const std::string strLib = std::string(testsupport::TestBinDir()) + "/qvmtestlib.so";
  const std::vector<std::string> exported = Nm("-D --defined-only", strLib);
  EXPECT_NE(std::find(exported.begin(), exported.end(), "_ZN7qvmtest16CTestLibHandlers27CTestLibHandlers_EnterThingEP13OsXmlCallback"),
            exported.end());
  const std::vector<std::string> problems = ProblemsOf(strLib, {"QvmTestLibAnswer"}, {"QvmTestLibAnswer"});
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// Each way an export list can go wrong, on a made-up library.
TEST(DriverExports, CheckFindsEachFault) {
  const std::string strFwd = "_ZN4CDrv14CDrv_EnterTaskEP13OsXmlCallback";
  const std::string strScoped = "_ZN2ns5CSort15CSort_ExitRulesEP13OsXmlCallback";
  const std::vector<std::string> templ = {
      "<task enter=\"drv.EnterTask\"><rules exit='sort.ExitRules' user=\"CDrv_EnterTask\"/></task>"};
  const std::vector<std::string> entry = {"DriverEntry", "OsServicesStart"};
  const std::vector<std::string> required = {"OsServicesStart"};
  const std::set<std::string> defined = {"DriverEntry", "OsServicesStart", strFwd, strScoped};
  struct Case {
    const char* szWhat;
    std::vector<std::string> exported;
    std::set<std::string> defined;
    std::vector<std::string> templates;
    size_t sizetProblems;
    const char* szProblem;  // a text the first problem holds
  };
  const Case cases[] = {
      {"sound", {"DriverEntry", "OsServicesStart", strFwd, strScoped, "_init", "__bss_start"}, defined, templ, 0, ""},
      {"a stray C++ symbol", {"DriverEntry", "OsServicesStart", strFwd, strScoped, "_ZN7COsFile4OpenEv"}, defined,
       templ, 1, "_ZN7COsFile4OpenEv"},
      {"a stray C symbol", {"DriverEntry", "OsServicesStart", strFwd, strScoped, "g_poslog"}, defined, templ, 1,
       "g_poslog"},
      {"a hidden forwarder", {"DriverEntry", "OsServicesStart", strFwd}, defined, templ, 2, "ExitRules"},
      {"a forwarder no template names", {"DriverEntry", "OsServicesStart", strFwd, strScoped}, defined,
       {"<task enter=\"drv.EnterTask\"/>"}, 1, "named by no template"},
      {"a hidden entry point", {"OsServicesStart", strFwd, strScoped}, defined, templ, 1, "DriverEntry"},
      {"a missing entry point", {"DriverEntry", strFwd, strScoped}, {"DriverEntry", strFwd, strScoped}, templ, 1,
       "OsServicesStart"},
      {"a member of an internal class", {"DriverEntry", "OsServicesStart", strFwd, strScoped,
       "_ZN6COsUsb4InitEi", "_ZN10COsUsbImpl4InitEi"}, defined, templ, 1, "COsUsbImpl"},
      {"a forwarder-like name of another shape", {"DriverEntry", "OsServicesStart", strFwd, strScoped,
       "_ZN4CDrv9Other_FooEP13OsXmlCallback"}, defined, templ, 1, "Other_Foo"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = ExportProblems(c.exported, c.defined, c.templates, entry, required);
    EXPECT_EQ(c.sizetProblems, problems.size()) << c.szWhat << "\n" << Joined(problems);
    if (c.sizetProblems && !problems.empty()) {
      EXPECT_NE(problems[0].find(c.szProblem), std::string::npos) << c.szWhat << "\n" << Joined(problems);
    }
  }
}

}  // namespace
