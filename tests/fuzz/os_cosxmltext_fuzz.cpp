// Fuzz target for the readers of raw XML text and of the packed form: content
// and attribute readers, list blocks, task heads and their command element,
// reply rewriting, and Unpack of arbitrary bytes. Every call must stay inside
// its buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"
#include "os_taskcommand.h"

namespace {

// Feeds each input first as text to the raw XML readers and the task rewriting, then as bytes to
// Unpack. Calls that edit in place get their own copy, so the later readers still see the input as
// it came. The task object lives for the whole run, so an input may meet state left by an earlier
// one.
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
COsXmlTask* const s_posxmltask = new COsXmlTask(nullptr, 0);

const char kStrings[] = "sort\0rule\0name\0value\0on\0off\0";

const char* const kTags[][2] = {
    {"<status>", "</status>"}, {"<a>", "</a>"}, {"<task ", "</task>"}, {"<![CDATA[", "]]>"}, {"<", ">"},
};

void ReadText(const std::string& a_text) {
  const char* sz = a_text.c_str();
  for (const auto& tags : kTags) {
    for (unsigned long ulSize : {0ul, 1ul, 8ul, 64ul}) {
      // With 0 passed as the size, the block still holds the whole text and its terminator.
      std::vector<char> out(ulSize ? ulSize : a_text.size() + 1);
      for (int iFlags = 0; iFlags < 4; iFlags++) {
        COsXml::GetContent(sz, tags[0], tags[1], out.data(), ulSize, iFlags & 1, iFlags & 2);
      }
      // In place, within the text's own buffer.
      std::vector<char> inplace(a_text.begin(), a_text.end());
      inplace.push_back(0);
      // Skips sizes larger than the copy: a 3-byte text makes 4 bytes, so 8 and 64 are left out.
      if (ulSize == 0 || ulSize <= inplace.size()) {
        COsXml::GetContent(inplace.data(), tags[0], tags[1], inplace.data(), ulSize ? ulSize : inplace.size(), false,
                           true);
      }
    }
    std::vector<char> editable(a_text.begin(), a_text.end());
    // Room for the 11 letters of the replacement and a terminator, even where the content was
    // empty.
    editable.resize(a_text.size() + 16, 0);
    COsXml::ReplaceContent(editable.data(), editable.size(), tags[0], tags[1], "replacement");
  }

  std::wstring wide(a_text.begin(), a_text.end());
  std::vector<wchar_t> wout(8);
  COsXml::GetContent(wide.c_str(), L"<a>", L"</a>", wout.data(), wout.size(), true);

  const char* pStart = nullptr;
  unsigned long ulLength = 0;
  COsXml::FindBlock(&pStart, &ulLength, sz, "list", "item", nullptr, nullptr, nullptr);
  if (COsXml::FindBlock(&pStart, &ulLength, sz, "list", "item", "key", "k", "req") == OS_STS_SUCCESS) {
    // Touches the block's last byte, so a length reaching past the text shows up; volatile keeps
    // the read.
    volatile char c = pStart[ulLength ? ulLength - 1 : 0];
    (void)c;
  }

  unsigned long ul = 0;
  COsXml::GetTaskPropertyBytes(sz, &ul);
  COsXml::GetTaskPropertyId(sz, &ul);
  COsXml::GetTaskPropertyReply(sz, &ul);
  COsXml::CheckForCommand(sz, "<scan>", 256);
  COsXml::CheckForCommandAndArgument(sz, "<scan>", "<arg>", -1);
  OsTaskCommandHolds(sz, "interfaceclose");

  s_posxmltask->GetTaskId(sz);
  // The setters run only on a text the task object accepted.
  if (s_posxmltask->SetTaskBuffer(sz) == OS_STS_SUCCESS) {
    s_posxmltask->SetId(12345);
    s_posxmltask->SetReplyId(6789);
    s_posxmltask->SetBytes();
  }
  int nCounter = 0;
  COsXmlTask::FixReplyTaskAttributes(sz, sz, s_posxmltask, &nCounter);
  std::vector<char> reply(a_text.begin(), a_text.end());
  reply.push_back(0);
  COsXmlTask::FixDestroyReplyTaskAttributes(sz, reply.data(), &nCounter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_puchData, size_t a_sizetData) {
  // Bounds the time per input, as ReadText scans the text up to a hundred times with GetContent
  // alone.
  if (a_sizetData > 100000) return 0;
  ReadText(std::string((const char*)a_puchData, a_sizetData));

  std::vector<unsigned char> packed(a_puchData, a_puchData + a_sizetData);
  char* szXml = nullptr;
  // The input's length picks the last argument, 0 to 3: 6 bytes give 2.
  if (!packed.empty()) COsXml::Unpack(&szXml, packed.data(), packed.size(), kStrings, (int)(a_sizetData % 4));
  if (szXml) g_posmem->Free(szXml, __FILE__, __LINE__, OS_LOG_MEM, true);
  return 0;
}
