// Fuzz target: arbitrary bytes read as a file's resource directory. The input
// is written as a whole file, and again behind a fixed prefix holding the
// section name (so the section search, the marker search and the footer
// checks all see hostile data); every reader is run over both files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "tempdir.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

std::string TempFile(const char* a_szSuffix) {
  // Below a memory-backed file system where there is one.
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  return s_tempdir / ("qvmresfuzz." + std::to_string(getpid()) + a_szSuffix);
}

void WriteAll(const std::string& a_file, const std::string& a_data) {
  testsupport::WriteWhole(a_file, a_data.data(), a_data.size());
}

void ReadEverything(const std::string& a_file) {
  OsResourceFooter footer;
  COsResource::LoadFooter(a_file.c_str(), nullptr, &footer, nullptr, nullptr, nullptr, nullptr, nullptr);
  uint64_t start = 0, end = 0, length = 0;
  void* area = nullptr;
  if (COsResource::LoadFooter(a_file.c_str(), nullptr, &footer, nullptr, &start, &end, &area, &length) ==
          OS_STS_SUCCESS &&
      area) {
    // The copy holds the whole area: touch every byte of it.
    volatile uint8_t sum = 0;
    for (uint64_t i = 0; i < length; i++) sum = (uint8_t)(sum + static_cast<uint8_t*>(area)[i]);
    g_posmem->Free(area, __FILE__, __LINE__, OS_LOG_MEM, true);
  }
  COsResource r;
  char name[64];
  if (r.FindFirst(a_file.c_str(), name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                  nullptr, 0, OS_RESOURCETYPE_DATA) == OS_STS_SUCCESS) {
    do {
      if (r.Open(a_file.c_str(), name, OS_RESOURCETYPE_DATA) == OS_STS_SUCCESS) {
        const uint8_t* pu8 = static_cast<const uint8_t*>(r.GetPointer());
        volatile uint8_t sum = 0;
        for (uint64_t i = 0; i < r.GetSize(); i++) sum = (uint8_t)(sum + pu8[i]);
        r.Close();
      }
    } while (r.FindNext(name, sizeof name) == OS_STS_SUCCESS);
  }
  r.FindClose();
  char version[32];
  COsResource::GetVersion(a_file.c_str(), version, sizeof version, "VERSION", true);
  OsResourceCleanupStatic();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetSize) {
  if (!s_posmem) return 0;
  std::string data(reinterpret_cast<const char*>(a_pu8Data), a_sizetSize);
  static const std::string s_plain = TempFile(".plain");
  static const std::string s_section = TempFile(".section");
  WriteAll(s_plain, data);
  ReadEverything(s_plain);
  std::string prefix = "\x7f" "ELF";
  prefix.resize(64, '\0');
  prefix += ".qvm";
  prefix += "qvmqvm";
  prefix.push_back('\0');
  WriteAll(s_section, prefix + data);
  ReadEverything(s_section);
  if (a_sizetSize >= sizeof(OsResourceFooter)) {
    OsResourceFooter footer;
    memcpy(&footer, a_pu8Data + a_sizetSize - sizeof footer, sizeof footer);
    OsResourceFooterIsSound(&footer, (footer.u64Flags & 1) != 0, 0, a_sizetSize);
  }
  unlink(s_plain.c_str());
  unlink(s_section.c_str());
  return 0;
}
