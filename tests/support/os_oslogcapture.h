// os_oslogcapture.h: a log writer into a temporary file for the life of the
// object, published as g_poslog, so tests can read the lines written.
#pragma once

#include <string>

#include "os_coslog.h"
#include "testsupport.h"

class OsLogCapture {
 public:
  // a_iDebug: the debug word (0: only levels 1 and 64 are written).
  explicit OsLogCapture(int a_iDebug = 0) : m_env("QVM_NOLOGGING", nullptr) {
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

  std::string Text() const {
    m_poslog->Flush();
    return testsupport::ReadFile(m_strPath);
  }
  bool HasNot(const std::string& a_strText) const { return Text().find(a_strText) == std::string::npos; }
  // True when one line holds the text, written (when a source is given)
  // under that source name.
  bool Has(const std::string& a_strText, const std::string& a_strSource = "") const {
    std::string strAll = Text();
    for (size_t sizetAt = strAll.find(a_strText); sizetAt != std::string::npos;
         sizetAt = strAll.find(a_strText, sizetAt + 1)) {
      size_t sizetLine = strAll.rfind('\n', sizetAt);
      sizetLine = sizetLine == std::string::npos ? 0 : sizetLine + 1;
      std::string strHead = strAll.substr(sizetLine, sizetAt - sizetLine);
      if (a_strSource.empty() || strHead.find(" " + a_strSource + " ") != std::string::npos) return true;
    }
    return false;
  }

 private:
  testsupport::ScopedEnv m_env;
  testsupport::TempDir m_tmp;
  std::string m_strPath;
  COsLog* m_poslog = nullptr;
  COsLog* m_posold = nullptr;
};
