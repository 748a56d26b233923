// db_taskrecorder.h: the device layer's two callbacks of
// CDatabase::MakeXmlAll as recording functions: each keeps the task text it
// was handed (and the forced firmware at that moment); xmllint judges them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_cosxmltask.h"
#include "testsupport.h"

// One recorded hand-over: the task text and the forced firmware meanwhile.
struct Sent {
  std::string strTask;
  int iFirmware;
};

// The two callbacks of the device layer. The device callback answers
// iFailCode at its iFailAt-th call (1-based; 0 never).
struct Recorder {
  std::vector<Sent> vecDevice;
  std::vector<Sent> vecTapir;
  int iFailAt = 0;
  int iFailCode = 0;
  bool blTapirFails = false;

  static Sent Now() {
    CDatabase* pdatabase = CDbDatum::GetDatabase();
    return {CDbDatum::GetDbMakeXml()->GetTask()->GetTaskBuffer(), pdatabase->GetEdbidFirmwareForceDownload()};
  }
  static int Device(void* a_pv) {
    Recorder* p = static_cast<Recorder*>(a_pv);
    p->vecDevice.push_back(Now());
    return (int)p->vecDevice.size() == p->iFailAt ? p->iFailCode : 0;
  }
  static int Tapir(void* a_pv) {
    Recorder* p = static_cast<Recorder*>(a_pv);
    p->vecTapir.push_back(Now());
    return p->blTapirFails ? 1 : 0;
  }
  // The command of each task sent to the device, in order.
  std::vector<std::string> DeviceCommands() const {
    std::vector<std::string> vec;
    for (const Sent& s : vecDevice) {
      const size_t iOpen = s.strTask.find("\n\t<");
      vec.push_back(iOpen == std::string::npos ? ""
                                               : s.strTask.substr(iOpen + 3, s.strTask.find('>', iOpen) - iOpen - 3));
    }
    return vec;
  }
  const std::string* Find(const char* a_szCommand) const {
    for (const Sent& s : vecDevice)
      if (s.strTask.find(std::string("\t<") + a_szCommand + ">") != std::string::npos) return &s.strTask;
    return nullptr;
  }
};

// xmllint judges every recorded text at once (passes when it is absent).
inline bool AllWellFormed(const std::vector<Sent>& a_vec) {
  if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return true;
  testsupport::TempDir tmp;
  std::vector<std::string> vecArgs = {"xmllint", "--noout"};
  for (size_t i = 0; i < a_vec.size(); i++) {
    const std::string strPath = tmp / ("task" + std::to_string(i) + ".xml");
    testsupport::WriteFile(strPath, a_vec[i].strTask);
    vecArgs.push_back(strPath);
  }
  std::string strOut;
  const int iSts = testsupport::RunArgv(vecArgs, &strOut);
  if (iSts != 0) ADD_FAILURE() << strOut;
  return iSts == 0;
}
