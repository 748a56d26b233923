// Fuzz target: arbitrary text loaded as a document (then walked and read) and
// as a dispatch template (then used to dispatch a fixed task).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "os_cosmem.h"
#include "os_cosxml.h"

class CXmlFuzz {
 public:
  static EOSSTS CXmlFuzz_Enter(OsXmlCallback* a_p);
  size_t m_sizet = 0;
};

EOSSTS CXmlFuzz::CXmlFuzz_Enter(OsXmlCallback* a_p) {
  CXmlFuzz* pfuzz = (CXmlFuzz*)a_p->pvObject;
  pfuzz->m_sizet += strlen(a_p->szName) + strlen(a_p->szContent);
  return a_p->lDepth > 3 ? (EOSSTS)7 : OS_STS_SUCCESS;
}

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

void Walk(COsXml& a_xml, int a_iLevel) {
  char sz[256];
  do {
    a_xml.NodeGetName(sz, sizeof sz);
    a_xml.NodeGetContent(sz, sizeof sz, true);
    a_xml.NodeGetProperty("a", sz, sizeof sz);
    OsXmlProperty* pprops = a_xml.NodeGetProperty();
    if (pprops) g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);
    a_xml.NodePush();
    if (a_iLevel < 64 && a_xml.NodeChild() == OS_STS_SUCCESS) Walk(a_xml, a_iLevel + 1);
    a_xml.NodePop();
  } while (a_xml.NodeSibling() == OS_STS_SUCCESS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizet) {
  if (a_sizet > (1u << 20)) return 0;
  // No terminator after the data: the length alone must bound every read.
  std::vector<char> v(a_pu8Data, a_pu8Data + a_sizet);
  COsXml xml;
  if (xml.DocumentLoad(v.data(), (int)a_sizet) == OS_STS_SUCCESS) {
    Walk(xml, 0);
    char sz[64];
    xml.DocumentGetProperty("xml version", sz, sizeof sz);
    OsXmlProperty* pprops = xml.DocumentGetProperty();
    if (pprops) g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);
  }
  // The input as a document walked through a fixed template.
  static COsXml* s_posxmlFixed = [] {
    COsXml* posxml = new COsXml();
    posxml->DispatchLoad("<task><cmd><arg/><x/></cmd><y><z/></y></task>", nullptr);
    return posxml;
  }();
  s_posxmlFixed->DocumentLoadAndDispatch(v.data(), (int)a_sizet, nullptr);

  // The input as a template.
  CXmlFuzz fuzz;
  COsXml xmlDispatch;
  xmlDispatch.DispatchAddObject("fuzz", "CXmlFuzz", &fuzz);
  if (xmlDispatch.DispatchLoad(v.data(), (int)a_sizet, nullptr) == OS_STS_SUCCESS)
    xmlDispatch.DocumentLoadAndDispatch("<task a='1'><cmd><arg>x</arg><x/></cmd><y><![CDATA[z]]></y></task>", nullptr);
  return 0;
}
