// os_cosimage_fixture.h: the shared fixture of the image-file tests. The OS
// services run once per test program with every root in a temporary folder;
// each test gets a folder of its own, named source blocks made from bytes
// (as the device layer leaves them) and <reportimage> texts describing them.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosimage.h"
#include "os_cosmem.h"
#include "os_osservices.h"
#include "testsource.h"
#include "testsupport.h"

namespace imagetest {

// The services of the whole program: started before the first test, with
// the roots, HOME and the per-user folders below a temporary folder, and
// stopped after the last. Registered by each source that uses this fixture
// (IMAGETEST_SERVICES_ENVIRONMENT), so that a merged test program starts
// them only for those sources' runs (testsource.h).
class ServicesEnvironment : public ::testing::Environment {
 public:
  explicit ServicesEnvironment(const char* a_szFile) : m_szFile(a_szFile) {}
  void SetUp() override {
    if (!testsupport::RunsTestsOf(m_szFile)) return;
    m_blStarted = true;
    for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_NOLOGGING", "QVM_TWAINPROTOCOL",
                            "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                            "QVM_OSSERVICESARGUMENTSDISABLED"})
      unsetenv(psz);
    // TMPDIR too: a line logged before a log file is named goes to the
    // temporary folder's fallback log.
    for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME", "TMPDIR"})
      setenv(psz, m_top.path().c_str(), 1);
    setenv("QVM_USEUSERSFOLDER", "1", 1);
    OsServicesStart(nullptr);
    ASSERT_NE(g_posmem, nullptr);
    ASSERT_NE(g_poscfg, nullptr);
    // The log folder (where a failed block also dumps the memory map) in the
    // temporary folder too, never the current one.
    m_strLog = m_top / "log";
    mkdir(m_strLog.c_str(), 0700);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_strLog.c_str());
  }
  void TearDown() override {
    if (m_blStarted) OsServicesStop();
  }

 private:
  const char* m_szFile;  // the registering source's __FILE__
  bool m_blStarted = false;
  testsupport::TempDir m_top;
  std::string m_strLog;  // the store keeps the pointer
};

// Registers the services' environment; once per source, at namespace scope.
#define IMAGETEST_SERVICES_ENVIRONMENT()                  \
  ::testing::Environment* const g_pimagetestenvironment = \
      ::testing::AddGlobalTestEnvironment(new ::imagetest::ServicesEnvironment(__FILE__))

// One image as the <reportimage> text gives it. Width and height are in
// pixels here; the text carries them in 1/1200 inch at the resolution.
struct ReportImage {
  std::string strCompression = "none";  // "none", "group4", "jpeg"
  std::string strSource;                // the block's name
  std::string strFormat = "gray_8";     // "bw", "gray_8", "rgb_24"
  unsigned uWidth = 0;                  // pixels
  unsigned uHeight = 0;                 // pixels
  unsigned uSize = 0;                   // bytes
  unsigned uResolution = 300;           // dots per inch
  std::string strIcc;                   // optional profile name

  // The text as the device layer writes it.
  std::string Text() const {
    std::string str = "<reportimage><imageid>1</imageid><compressionmode>" + strCompression +
                      "</compressionmode><imagefilename><![CDATA[" + strSource + "]]></imagefilename><imageformat>" +
                      strFormat + "</imageformat><imagewidth>" + std::to_string(Units(uWidth)) +
                      "</imagewidth><imageheight>" + std::to_string(Units(uHeight)) + "</imageheight><imagesize>" +
                      std::to_string(uSize) + "</imagesize><imageresolutionx>" + std::to_string(uResolution) +
                      "_dpi</imageresolutionx>";
    if (!strIcc.empty()) str += "<iccprofilefilename>" + strIcc + "</iccprofilefilename>";
    return str + "</reportimage>";
  }
  // Pixels in 1/1200 inch, rounded up so that reading back truncates to them.
  unsigned Units(unsigned a_uPixels) const {
    return uResolution ? (unsigned)(((unsigned long long)a_uPixels * 1200 + uResolution - 1) / uResolution) : 0;
  }
};

// Bytes per row of an uncompressed image of the format.
inline unsigned RowBytes(const std::string& a_strFormat, unsigned a_uWidth) {
  if (a_strFormat == "bw") return (a_uWidth + 7) / 8;
  if (a_strFormat == "rgb_24") return a_uWidth * 3;
  return a_uWidth;
}

// A test's own folder, and helpers to make what Create reads.
class ImageTest : public ::testing::Test {
 protected:
  ~ImageTest() override {
    // Keys set by the test go back to what they were.
    for (auto it = m_vkeys.rbegin(); it != m_vkeys.rend(); ++it)
      g_poscfg->Set(OS_CFGSECTION_MAIN, it->first, it->second);
  }

  // A path in the test's folder.
  std::string Path(const std::string& a_strName) const { return m_tmp / a_strName; }

  // Writes a named, file-backed block holding the bytes, the way the device
  // layer leaves an image; its name (a path in the test's folder).
  std::string MakeBlock(const std::string& a_strName, const std::string& a_strBytes) {
    std::string strPath = Path(a_strName);
    void* pv = g_posmem->SharedAlloc(OS_SHAREDALLOC_CREATE, strPath.c_str(), (unsigned long)a_strBytes.size(), 0,
                                     (unsigned long)a_strBytes.size(), OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__,
                                     nullptr);
    EXPECT_NE(pv, nullptr) << strPath;
    if (!pv) return strPath;
    memcpy(pv, a_strBytes.data(), a_strBytes.size());
    g_posmem->Free(pv, __FILE__, __LINE__, OS_LOG_MEM, true);
    return strPath;
  }

  // An uncompressed image of that format and size in pixels, its block made
  // from repeatable noise (seed); the description.
  ReportImage MakeImage(const std::string& a_strName, const std::string& a_strFormat, unsigned a_uWidth,
                        unsigned a_uHeight, unsigned a_uSeed = 1, unsigned a_uResolution = 300) {
    ReportImage ri;
    ri.strFormat = a_strFormat;
    ri.uWidth = a_uWidth;
    ri.uHeight = a_uHeight;
    ri.uResolution = a_uResolution;
    ri.uSize = RowBytes(a_strFormat, a_uWidth) * a_uHeight;
    ri.strSource = MakeBlock(a_strName, testsupport::Bytes(ri.uSize, a_uSeed));
    return ri;
  }

  // Sets a key of the main section for this test; the text must outlive it
  // (a literal).
  void SetKey(unsigned a_uTag, const char* a_szText) {
    m_vkeys.emplace_back(a_uTag, g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag));
    g_poscfg->Set(OS_CFGSECTION_MAIN, a_uTag, a_szText);
  }

  static bool Exists(const std::string& a_strPath) {
    struct stat st;
    return stat(a_strPath.c_str(), &st) == 0;
  }
  static long long Size(const std::string& a_strPath) {
    struct stat st;
    return stat(a_strPath.c_str(), &st) ? -1 : (long long)st.st_size;
  }

  testsupport::TempDir m_tmp;

 private:
  std::vector<std::pair<unsigned, const char*>> m_vkeys;
};

}  // namespace imagetest
