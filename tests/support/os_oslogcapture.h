// os_oslogcapture.h: the one log capture of the tests: a log writer into a
// temporary file for the life of the object, published as g_poslog (the one
// before it comes back afterwards), so tests can read the lines written.
#pragma once

#include <string>

#include "os_coslog.h"
#include "os_logfolder.h"
#include "testsupport.h"

class OsLogCapture {
 public:
  // a_iDebug: the debug word (0: only levels 1 and 64 are written).
  explicit OsLogCapture(int a_iDebug = 0) : m_env("QVM_NOLOGGING", nullptr) {
    // A log folder an earlier test's store made and held (a process holds
    // its log folder for its life) is not this test's: given back, so a
    // store loaded here makes its own instead of logging into one that
    // went with the earlier test's temporary folder.
    OsLogFolderRelease(false);
    m_strPath = m_tmp / "test.log";
    m_posold = g_poslog;
    g_poslog = nullptr;
    m_poslog = new COsLog("test", m_strPath.c_str(), a_iDebug, "");
    g_poslog = m_poslog;
  }
  ~OsLogCapture() {
    g_poslog = m_posold;
    delete m_poslog;
  }
  OsLogCapture(const OsLogCapture&) = delete;
  OsLogCapture& operator=(const OsLogCapture&) = delete;

  // Everything written: the first file and, when the log moved (a store
  // that loads gives it its own folder), the file it moved to.
  std::string Text() const {
    m_poslog->Flush();
    return OsLogCapture::Read(m_strPath, m_poslog);
  }
  static std::string Read(const std::string& a_strFirst, COsLog* a_poslog) {
    std::string strText = testsupport::ReadFile(a_strFirst);
    char szCurrent[512] = "";
    if (a_poslog && a_poslog->GetLogFile(szCurrent, sizeof(szCurrent)) == OS_STS_SUCCESS && a_strFirst != szCurrent)
      strText += testsupport::ReadFile(szCurrent);
    return strText;
  }
  bool HasNot(const std::string& a_strText) const { return Text().find(a_strText) == std::string::npos; }
  // True when one line holds the text, written (when a source is given)
  // under that source name.
  // A failure says what was looked for and shows the end of the log.
  ::testing::AssertionResult Has(const std::string& a_strText, const std::string& a_strSource = "") const {
    std::string strAll = Text();
    for (size_t sizetAt = strAll.find(a_strText); sizetAt != std::string::npos;
         sizetAt = strAll.find(a_strText, sizetAt + 1)) {
      size_t sizetLine = strAll.rfind('\n', sizetAt);
      sizetLine = sizetLine == std::string::npos ? 0 : sizetLine + 1;
      std::string strHead = strAll.substr(sizetLine, sizetAt - sizetLine);
      if (a_strSource.empty() || strHead.find(" " + a_strSource + " ") != std::string::npos)
        return ::testing::AssertionSuccess();
    }
    const size_t sizetTail = strAll.size() > 4000 ? strAll.size() - 4000 : 0;
    return ::testing::AssertionFailure() << "no log line holds \"" << a_strText << "\""
                                         << (a_strSource.empty() ? "" : " under " + a_strSource) << "; the log ("
                                         << strAll.size() << " bytes) ends:\n"
                                         << strAll.substr(sizetTail);
  }

 private:
  testsupport::ScopedEnv m_env;
  testsupport::TempDir m_tmp;
  std::string m_strPath;
  COsLog* m_poslog = nullptr;
  COsLog* m_posold = nullptr;
};
