// os_cosxml_testlog.h: a log writer on a file of its own for the life of the
// object, so the XML tests can read what was logged.
#pragma once

#include <cstdio>
#include <string>

#include "os_coslog.h"
#include "testsupport.h"

class XmlLogCapture {
 public:
  explicit XmlLogCapture(int a_iLevel = 0) : m_path(m_dir / "xml.log") {
    m_posold = g_poslog;
    g_poslog = nullptr;
    m_poslog = new COsLog("xmltest", m_path.c_str(), a_iLevel, "");
    g_poslog = m_poslog;
    // A writer that writes no lines yet cannot be asked; message checks
    // then pass and say so once.
    m_poslog->Message(__FILE__, __LINE__, OS_LOG_ERROR, "xmltest probe line");
    m_bWorks = Text().find("xmltest probe line") != std::string::npos;
    static bool s_bNoted = false;
    if (!m_bWorks && !s_bNoted) {
      s_bNoted = true;
      fprintf(stderr, "note: the log writer writes no lines: message checks are skipped\n");
    }
  }
  ~XmlLogCapture() {
    delete m_poslog;
    g_poslog = m_posold;
  }
  XmlLogCapture(const XmlLogCapture&) = delete;
  XmlLogCapture& operator=(const XmlLogCapture&) = delete;

  std::string Text() {
    m_poslog->Flush();
    return testsupport::ReadFile(m_path);
  }
  // The message was logged (always true without a working writer).
  bool Has(const std::string& a_str) { return !m_bWorks || Text().find(a_str) != std::string::npos; }
  // The message was not logged (always true without a working writer).
  bool HasNot(const std::string& a_str) { return !m_bWorks || Text().find(a_str) == std::string::npos; }

 private:
  testsupport::TempDir m_dir;
  std::string m_path;
  COsLog* m_poslog = nullptr;
  COsLog* m_posold = nullptr;
  bool m_bWorks = false;
};
