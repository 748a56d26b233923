// Device data: reading a scan history of 10,000 records into XML (aim:
// 100 ms; each record here repeats a block of 198 settings in four bins,
// about 32 KB of XML a record; and at least 1 GB/s for a history whose
// every record has a block of its own), rendered and counted, and unpacked into a
// file as DataEntry does; and the device information of 50 scanner folders
// (the device list's reading of the folders; aim for the whole list: 50 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdata.h"
#include "dev_datalock.h"
#include "dev_deviceinfo.h"
#include "dev_history.h"
#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosmem.h"
#include "testsupport.h"

namespace {

std::string U32(uint32_t a_u) {
  std::string str;
  for (int i = 0; i < 4; i++) str.push_back((char)((a_u >> (8 * i)) & 0xFF));
  return str;
}

// The global block of serial number S1, model M and application "app".
std::string Global() {
  std::string str(DEV_HISTORY_GLOBALSIZE, '\0');
  str[0] = '0';
  str.replace(1, 2, "S1");
  str[33] = '1';
  str.replace(34, 1, "M");
  str[66] = '2';
  str[75] = '3';
  str.replace(76, 3, "app");
  str[268] = '4';
  str.replace(269, 4, U32(DEV_HISTORY_VERSION));
  return str;
}

// A history of a_iRecords scans with one settings block repeated by 'z'.
std::string History(int a_iRecords) {
  std::string str = Global();
  std::string strDb = "<db>";
  for (int i = 2; i < 200; i++) strDb += "<i><i>" + std::to_string(i) + "</i><m>242</m></i>";
  strDb += "</db>";
  str += std::string("a\x01\x00", 3) + "b" + U32(DEV_HISTORY_VERSION) + "d" + U32((uint32_t)strDb.size()) + strDb;
  std::string strBlock(1, '\0');
  for (int i = 2; i < 200; i++) strBlock += std::string(1, (char)i) + "\x01\x01\x01\x01";
  for (int i = 0; i < a_iRecords; i++) {
    str += std::string("A") + (char)124 + (char)3 + (char)5 + (char)10 + (char)(i % 60) + (char)30 + (char)40;
    str += std::string("HN\x02Q\x01W\x0c", 7);
    if (i == 0)
      str += "Y" + std::string(1, (char)(strBlock.size() & 0xFF)) + (char)(strBlock.size() >> 8) + strBlock;
    else
      str += "z";
  }
  return str;
}

// A history of a_iRecords scans whose every record has a settings block of
// its own: 198 settings of the kinds a block holds (enums in four bins or in
// one shared byte, four-byte ranges in four bins, one-byte ranges, single
// enums), their values changing from record to record, the sides the same
// in every other block; counts, times and statuses varied.
std::string DistinctHistory(int a_iRecords) {
  static const unsigned s_auKinds[5] = {242, 241, 9, 2, 242};
  std::string str = Global();
  std::string strDb = "<db>";
  for (int i = 2; i < 200; i++)
    strDb += "<i><i>" + std::to_string(i) + "</i><m>" + std::to_string(s_auKinds[i % 5]) + "</m></i>";
  strDb += "</db>";
  str += std::string("a\x01\x00", 3) + "b" + U32(DEV_HISTORY_VERSION) + "d" + U32((uint32_t)strDb.size()) + strDb;
  for (int r = 0; r < a_iRecords; r++) {
    const bool blSame = r % 2;
    std::string strBlock(1, (char)(blSame ? 1 : 0));
    for (int i = 2; i < 200; i++) {
      strBlock.push_back((char)i);
      const unsigned uKind = s_auKinds[i % 5];
      const unsigned uValue = (unsigned)(r * 31 + i * 7);
      if (uKind == 242 && i % 5 == 4) {
        strBlock.push_back((char)(0x80 | (uValue % 100)));
      } else if (uKind == 242 || uKind == 241) {
        for (int k = 0; k < 4; k++) {
          if (blSame && (k == 1 || k == 3)) continue;
          if (uKind == 242)
            strBlock.push_back((char)((uValue + (unsigned)k) % 128));
          else
            strBlock += U32(uValue * 2654435761u + (unsigned)k);
        }
      } else {
        strBlock.push_back((char)(uValue % 256));
      }
    }
    str += std::string("A") + (char)124 + (char)3 + (char)5 + (char)(r / 60 % 24) + (char)(r % 60) + (char)30 +
           (char)(31 + r % 29);
    str += std::string("HN") + (char)(1 + r % 200) + "Q" + (char)(1 + r % 100) + "W" + (char)(r % 5 ? 12 : 23);
    str += "Y" + std::string(1, (char)(strBlock.size() & 0xFF)) + (char)(strBlock.size() >> 8) + strBlock;
  }
  return str;
}

// The XML of a history rendered and handed on in pieces (counted, not kept);
// each rendering must give every record and the same bytes as the first.
void HistoryToXml(benchmark::State& a_state, const std::string& a_strBytes, long a_lRecords) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  size_t sizetXml = 0, sizetFirst = 0;
  auto count = [](void* a_pv, const char*, size_t a_sizet) {
    *static_cast<size_t*>(a_pv) += a_sizet;
    return true;
  };
  for (auto _ : a_state) {
    sizetXml = 0;
    const long lRecords = DevHistoryToXmlStream((const unsigned char*)a_strBytes.data(), a_strBytes.size(),
                                                "/h/M_S1.hst", 0, count, &sizetXml);
    if (!sizetFirst) sizetFirst = sizetXml;
    if (lRecords != a_lRecords || sizetXml != sizetFirst || sizetXml < (size_t)a_lRecords * 1000) {
      fprintf(stderr, "history: %ld records, %zu bytes (first %zu)\n", lRecords, sizetXml, sizetFirst);
      a_state.SkipWithError("wrong history XML");
      return;
    }
  }
  a_state.counters["xml_bytes"] = (double)sizetXml;
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)sizetXml);
}

// One settings block repeated by 'z'.
void BM_HistoryToXml10000(benchmark::State& a_state) { HistoryToXml(a_state, History(10000), 10000); }
BENCHMARK(BM_HistoryToXml10000)->Unit(benchmark::kMillisecond);

// Every record with a block of its own (aim: 1 GB/s).
void BM_HistoryToXml10000Distinct(benchmark::State& a_state) {
  HistoryToXml(a_state, DistinctHistory(10000), 10000);
}
BENCHMARK(BM_HistoryToXml10000Distinct)->Unit(benchmark::kMillisecond);

// The same history unpacked as DataEntry does it: into a file.
void BM_UnpackHistory10000(benchmark::State& a_state) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  testsupport::TempDir tmp;
  const std::string strHst = tmp.path() + "/M_S1.hst";
  testsupport::WriteFile(strHst, History(10000));
  CDevData devdata(nullptr, nullptr);
  const std::string strOut = tmp.path() + "/out.xml";
  for (auto _ : a_state) benchmark::DoNotOptimize(devdata.UnpackScanHistory(strOut.c_str(), strHst.c_str(), 0));
  a_state.counters["xml_bytes"] = (double)std::filesystem::file_size(strOut);
}
BENCHMARK(BM_UnpackHistory10000)->Unit(benchmark::kMillisecond);

// One record appended to a history of 10,000 records (aim: 1 ms median;
// the file is only appended to, never rewritten).
void BM_AppendToHistory10000(benchmark::State& a_state) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  testsupport::TempDir tmp;
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, tmp.path().c_str());
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "model");
  // The running user's own history folder.
  const std::string strUser = tmp.path() + "/model/data/S1/.user." + std::to_string(geteuid());
  std::filesystem::create_directories(strUser);
  const std::string strHst = strUser + "/M_S1.hst";
  testsupport::WriteFile(strHst, History(10000));
  CDatabase db;
  db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false);
  DevHistoryScan scan{};
  scan.edbidfirmware = DB_ID_FIRMWARE_ENUM_ADF;
  scan.i64Start = 1700000000;
  scan.i64End = 1700000030;
  scan.uImages = 2;
  scan.uSheets = 1;
  scan.szSerial = "S1";
  scan.szModel = "M";
  scan.szApplication = "app";
  scan.szUser = "user";
  DevDataLockHolder holderLock;
  const uintmax_t uSize = std::filesystem::file_size(strHst);
  for (auto _ : a_state) DevHistoryWrite(&holderLock, &db, &scan);
  a_state.counters["bytes_per_append"] =
      (double)(std::filesystem::file_size(strHst) - uSize) / (double)a_state.iterations();
}
BENCHMARK(BM_AppendToHistory10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("median", [](const std::vector<double>& a_v) {
  std::vector<double> v = a_v;
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
})->Repetitions(5);

// historytoxml over 1,000 history files whose first outputs already exist
// in the destination (aim: 1 s; the free names come from one listing).
void BM_HistoryToXml1000Files(benchmark::State& a_state) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  testsupport::TempDir tmp;
  BareCfg cfg;
  const std::string strSource = tmp.path() + "/src";
  const std::string strDestination = tmp.path() + "/dst";
  std::filesystem::create_directories(strSource);
  std::filesystem::create_directories(strDestination);
  const std::string strHistory = History(5);
  for (int i = 0; i < 1000; i++) {
    const std::string strName = "M_S" + std::to_string(i);
    testsupport::WriteFile(strSource + "/" + strName + ".hst", strHistory);
    for (int k = 0; k < 20; k++) {
      char sz[16];
      snprintf(sz, sizeof(sz), ".%06d.xml", k);
      testsupport::WriteFile(strDestination + "/" + strName + sz, "");
    }
  }
  CDevData devdata(nullptr, nullptr);
  const std::string strTask = "<task><export><id>historytoxml</id><source>" + strSource + "</source><destination>" +
                              strDestination + "</destination></export></task>";
  for (auto _ : a_state) {
    const char* szReply = nullptr;
    // The bench's one thread keeps the object's own reply.
    devdata.DataEntry(strTask.c_str(), &szReply, [](const char* a_szReply) { return a_szReply; });
    benchmark::DoNotOptimize(szReply);
  }
}
BENCHMARK(BM_HistoryToXml1000Files)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DeviceInfo50Folders(benchmark::State& a_state) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  testsupport::TempDir tmp;
  for (int i = 0; i < 50; i++) {
    const std::string strFolder = tmp.path() + "/S" + std::to_string(i);
    std::filesystem::create_directories(strFolder);
    std::ofstream(strFolder + "/device.xml") << "<device>\n\t<model>M</model>\n\t<connection>usb</connection>\n</device>";
    std::ofstream(strFolder + "/accumulators.xml") << "<accumulators>\n\t<multifeedcount>5</multifeedcount>\n</accumulators>";
  }
  for (auto _ : a_state) {
    size_t sizet = 0;
    for (int i = 0; i < 50; i++) {
      const std::string strSerial = "S" + std::to_string(i);
      const int iFolder = open((tmp.path() + "/" + strSerial).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      sizet += DevDataDeviceInfoText(iFolder, strSerial.c_str()).size();
      if (iFolder >= 0) close(iFolder);
    }
    benchmark::DoNotOptimize(sizet);
  }
}
BENCHMARK(BM_DeviceInfo50Folders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
