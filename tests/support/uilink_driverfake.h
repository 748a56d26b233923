// uilink_driverfake.h: the driver's side of the UI link, for the tests of
// the UI program stand-ins (scanpanel, guidepost): it listens on DRV2GUI
// and GUI2DRV, starts the program with the variables the driver sets and a
// script, talks to it in the driver's envelope and reads its trace.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os_cossocket.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "scanpanel_frame.h"
#include "scanpanel_tracefile.h"
#include "testsupport.h"

namespace uilinktest {

// A task of the driver's form with its length filled in.
inline std::string Task(const std::string& a_strContent, unsigned long long a_u64Id = 1,
                        unsigned long long a_u64Reply = 0) {
  char szHead[128];
  snprintf(szHead, sizeof(szHead), "<task id='%020llu' reply='%020llu' bytes='00000000000000000000'>\n", a_u64Id,
           a_u64Reply);
  std::string str = szHead + a_strContent + "</task>";
  char szBytes[24];
  snprintf(szBytes, sizeof(szBytes), "%020zu", str.size());
  str.replace(str.find("bytes='") + 7, 20, szBytes);
  return str;
}

// Replaces a file whole, as the stand-ins' readers expect.
inline void WriteWhole(const std::string& a_strPath, const std::string& a_strText) {
  const std::string strTemp = a_strPath + ".new";
  std::ofstream(strTemp, std::ios::binary) << a_strText;
  ASSERT_EQ(0, rename(strTemp.c_str(), a_strPath.c_str()));
}

// The command of a task the program sent (the first element inside <task>).
inline std::string CommandOf(const std::string& a_strTask) {
  const char* pch = a_strTask.data();
  scanpanel::Element task, command;
  if (!scanpanel::ElementNext(&pch, a_strTask.data() + a_strTask.size(), &task)) return "";
  const char* pchChild = task.pchBody;
  if (!scanpanel::ElementNext(&pchChild, task.pchBody + task.sizetBody, &command)) return "";
  return command.strName;
}

// Whether xmllint finds each text well-formed.
inline bool WellFormed(const testsupport::TempDir& a_tmp, const std::vector<std::string>& a_vstr) {
  std::string strFiles;
  for (size_t i = 0; i < a_vstr.size(); i++) {
    const std::string strPath = a_tmp / ("task" + std::to_string(i) + ".xml");
    std::ofstream(strPath, std::ios::binary) << a_vstr[i];
    strFiles += " " + strPath;
  }
  return system(("xmllint --noout" + strFiles + " 2>/dev/null").c_str()) == 0;
}

// The value of the first "key value" line of a state record.
inline std::string StateLine(const std::string& a_strState, const std::string& a_strKey) {
  const size_t sizet = ("\n" + a_strState).find("\n" + a_strKey + " ");
  if (sizet == std::string::npos) return "(missing)";
  const size_t sizetEnd = a_strState.find('\n', sizet);
  return a_strState.substr(sizet + a_strKey.size() + 1, sizetEnd - sizet - a_strKey.size() - 1);
}

// What distinguishes the programs: the names of their trace and script
// variables and the variables the driver sets for them (name, value; a
// null value unsets it).
struct Program {
  const char* szTraceVariable;
  const char* szScriptVariable;
  std::vector<std::pair<const char*, const char*>> vvariables;
};

class DriverFake {
 public:
  DriverFake(EOSSOCKETTYPE a_ekind, const testsupport::TempDir& a_tmp, Program a_program)
      : m_tmp(a_tmp), m_program(std::move(a_program)) {
    m_strUiSockets = "<uisockets>\n";
    for (auto link : {std::make_pair(&m_drv2gui, "drv2gui"), std::make_pair(&m_gui2drv, "gui2drv")}) {
      char szAddr[64] = "", szPort[2048] = "";
      m_blReady = m_blReady && link.first->Create(nullptr, "0", a_ekind, link.second) == OS_STS_SUCCESS &&
                  link.first->Listen(1) == OS_STS_SUCCESS &&
                  link.first->GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)) == OS_STS_SUCCESS;
      m_strUiSockets += std::string("\t<") + link.second + ">\n\t\t<address><![CDATA[" + szAddr +
                        "]]></address>\n\t\t<port><![CDATA[" + szPort + "]]></port>\n\t</" + link.second + ">\n";
    }
    m_strUiSockets += "</uisockets>";
  }
  // A program still running here is left over from a failed check: it ends at once.
  ~DriverFake() {
    if (m_pchild) m_pchild->Kill();
  }
  DriverFake(const DriverFake&) = delete;
  DriverFake& operator=(const DriverFake&) = delete;

  // Starts the program with a script and accepts its two connections.
  bool Start(const std::string& a_strScript, const std::vector<std::string>& a_vstrArgs) {
    WriteWhole(ScriptPath(), a_strScript);
    {
      testsupport::ScopedEnv envSockets("QVM_UISOCKETS", m_strUiSockets.c_str());
      testsupport::ScopedEnv envUnicode("QVM_UISOCKETSUNICODE", m_strUiSockets.c_str());
      testsupport::ScopedEnv envTrace(m_program.szTraceVariable, TracePath().c_str());
      testsupport::ScopedEnv envScript(m_program.szScriptVariable, ScriptPath().c_str());
      std::vector<std::unique_ptr<testsupport::ScopedEnv>> venv;
      for (const auto& variable : m_program.vvariables)
        venv.emplace_back(new testsupport::ScopedEnv(variable.first, variable.second));
      m_pchild.reset(new OsChild(a_vstrArgs));
    }
    if (!m_blReady || !m_pchild->Started()) return false;
    return m_drv2gui.Accept(20000, nullptr, nullptr) == OS_STS_SUCCESS &&
           m_gui2drv.Accept(20000, nullptr, nullptr) == OS_STS_SUCCESS;
  }

  // Sends one task of the driver's form (ids counting from 1).
  bool Send(const std::string& a_strContent, unsigned long long a_u64Reply = 0) {
    return SendBytes(Task(a_strContent, ++m_u64Id, a_u64Reply));
  }
  bool SendBytes(const std::string& a_str) {
    return m_drv2gui.Write(a_str.data(), a_str.size(), nullptr, 10000, 0, true) == OS_STS_SUCCESS;
  }
  unsigned long long LastId() const { return m_u64Id; }

  // The next task the program sends; "" when none comes (or it cannot be framed).
  std::string Next() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      size_t sizetFrame = 0;
      const char* szWhy = "";
      const scanpanel::EFRAME eframe = scanpanel::FrameFind(m_strIn.data(), m_strIn.size(), &sizetFrame, &szWhy);
      if (eframe == scanpanel::FRAME_TASK) {
        const std::string str = m_strIn.substr(0, sizetFrame);
        m_strIn.erase(0, sizetFrame);
        return str;
      }
      if (eframe == scanpanel::FRAME_BAD || std::chrono::steady_clock::now() > deadline) return "";
      if (!ReadSome()) return "";
    }
  }
  // The bytes received and not framed yet, after waiting for at least a_sizet of them.
  std::string Raw(size_t a_sizet) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_strIn.size() < a_sizet && std::chrono::steady_clock::now() < deadline) ReadSome();
    return m_strIn;
  }

  // The program's exit status (-1: killed), waiting as a guard against a hang only.
  int Exit() { return m_pchild->WaitFor(30000); }
  bool Running() { return kill(m_pchild->Pid(), 0) == 0; }
  void Close() {
    m_drv2gui.Close(false);
    m_gui2drv.Close(false);
  }

  std::string TracePath() const { return m_tmp / "program.trace"; }
  std::string ScriptPath() const { return m_tmp / "program.script"; }
  std::vector<scanpanel::TraceEntry> Trace() const { return scanpanel::TraceRead(TracePath()); }
  // The texts of the trace records of a kind.
  std::vector<std::string> Records(const std::string& a_strKind) const {
    std::vector<std::string> vstr;
    for (const auto& entry : Trace())
      if (entry.strKind == a_strKind) vstr.push_back(entry.strText);
    return vstr;
  }
  // Waits until a note holding the text is traced.
  bool Noted(const std::string& a_strText) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      for (const std::string& str : Records("note"))
        if (str.find(a_strText) != std::string::npos) return true;
      std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }
  const std::string& UiSockets() const { return m_strUiSockets; }

 private:
  // One read of GUI2DRV into the unframed bytes; false on a failed link.
  bool ReadSome() {
    char ach[4096];
    size_t sizetRead = 0;
    const EOSSTS eossts = m_gui2drv.Read(ach, sizeof(ach), &sizetRead, 1000, 0, nullptr, nullptr, true);
    if (eossts == OS_STS_SUCCESS) m_strIn.append(ach, sizetRead);
    return eossts == OS_STS_SUCCESS || eossts == OS_STS_TIMEOUT || eossts == OS_STS_READTIMEOUT;
  }

  const testsupport::TempDir& m_tmp;
  Program m_program;
  COsSocket m_drv2gui, m_gui2drv;
  bool m_blReady = true;
  std::string m_strUiSockets;
  std::unique_ptr<OsChild> m_pchild;
  unsigned long long m_u64Id = 0;
  std::string m_strIn;
};

}  // namespace uilinktest
