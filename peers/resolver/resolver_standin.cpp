// resolver_standin.cpp: a resolver library answering from a table.
//
// What the name resolver uses of the system's resolver library, and what
// this stand-in gives:
//   res_query(name, class, type, answer, size): the answer message of a
//     query; here built from the table file named by QVM_RESOLVER_TABLE,
//     one record a line: "<name> A <a.b.c.d>" or "<name> CNAME <target>".
//     A CNAME is followed (at most 8 steps) and each step is one answer
//     record, the A record last. -1 when the table has no answer. Every
//     query is appended to the file named by QVM_RESOLVER_TRACE, if set.
//   ns_initparse, ns_parserr, ns_get32: the parse of such an answer message
//     (header, one question, answer records with uncompressed names).
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Record {
  std::string strName, strType, strValue;
};

std::vector<Record> Table() {
  std::vector<Record> v;
  const char* szFile = getenv("QVM_RESOLVER_TABLE");
  FILE* pf = szFile ? fopen(szFile, "r") : nullptr;
  if (!pf) return v;
  char szName[256], szType[16], szValue[256];
  while (fscanf(pf, "%255s %15s %255s", szName, szType, szValue) == 3) v.push_back({szName, szType, szValue});
  fclose(pf);
  return v;
}

void Put16(std::vector<unsigned char>& a_v, unsigned a_u) {
  a_v.push_back((unsigned char)(a_u >> 8));
  a_v.push_back((unsigned char)a_u);
}

void PutName(std::vector<unsigned char>& a_v, const std::string& a_str) {
  size_t from = 0;
  while (from < a_str.size()) {
    size_t dot = a_str.find('.', from);
    if (dot == std::string::npos) dot = a_str.size();
    a_v.push_back((unsigned char)(dot - from));
    a_v.insert(a_v.end(), a_str.begin() + (long)from, a_str.begin() + (long)dot);
    from = dot + 1;
  }
  a_v.push_back(0);
}

// Skips an uncompressed name; null past the end.
const unsigned char* SkipName(const unsigned char* a_p, const unsigned char* a_pEnd, char* a_szName, size_t a_sizet) {
  std::string str;
  while (a_p < a_pEnd && *a_p) {
    const unsigned n = *a_p++;
    if (a_p + n > a_pEnd) return nullptr;
    if (!str.empty()) str += '.';
    str.append((const char*)a_p, n);
    a_p += n;
  }
  if (a_p >= a_pEnd) return nullptr;
  if (a_szName) snprintf(a_szName, a_sizet, "%s", str.c_str());
  return a_p + 1;
}

unsigned Get16(const unsigned char* a_p) { return (unsigned)a_p[0] << 8 | a_p[1]; }

}  // namespace

STANDIN_EXPORT int res_query(const char* a_szName, int a_iClass, int a_iType, unsigned char* a_pu8Answer,
                             int a_iSize) {
  if (const char* szTrace = getenv("QVM_RESOLVER_TRACE")) {
    if (FILE* pf = fopen(szTrace, "a")) {
      fprintf(pf, "res_query %s %d %d\n", a_szName, a_iClass, a_iType);
      fclose(pf);
    }
  }
  const std::vector<Record> vTable = Table();
  std::vector<unsigned char> vAnswers;
  unsigned uCount = 0;
  std::string strName = a_szName ? a_szName : "";
  for (int iStep = 0; iStep < 8; iStep++) {
    const Record* p = nullptr;
    for (const Record& r : vTable)
      if (!strcasecmp(r.strName.c_str(), strName.c_str())) p = &r;
    if (!p) break;
    PutName(vAnswers, strName);
    const bool blA = p->strType == "A";
    Put16(vAnswers, blA ? 1 : 5);
    Put16(vAnswers, 1);
    vAnswers.insert(vAnswers.end(), {0, 0, 0, 60});
    std::vector<unsigned char> vData;
    if (blA) {
      unsigned a[4] = {0, 0, 0, 0};
      sscanf(p->strValue.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
      for (unsigned u : a) vData.push_back((unsigned char)u);
    } else {
      PutName(vData, p->strValue);
    }
    Put16(vAnswers, (unsigned)vData.size());
    vAnswers.insert(vAnswers.end(), vData.begin(), vData.end());
    uCount++;
    if (blA) break;
    strName = p->strValue;
  }
  if (!uCount) return -1;
  std::vector<unsigned char> v;
  Put16(v, 0x1234);
  Put16(v, 0x8180);
  Put16(v, 1);
  Put16(v, uCount);
  Put16(v, 0);
  Put16(v, 0);
  PutName(v, a_szName ? a_szName : "");
  Put16(v, (unsigned)a_iType);
  Put16(v, (unsigned)a_iClass);
  v.insert(v.end(), vAnswers.begin(), vAnswers.end());
  if ((int)v.size() > a_iSize) return -1;
  memcpy(a_pu8Answer, v.data(), v.size());
  return (int)v.size();
}

STANDIN_EXPORT int ns_initparse(const unsigned char* a_pu8Msg, int a_iLen, ns_msg* a_pmsg) {
  if (!a_pu8Msg || a_iLen < 12 || !a_pmsg) return -1;
  memset(a_pmsg, 0, sizeof(*a_pmsg));
  a_pmsg->_msg = a_pu8Msg;
  a_pmsg->_eom = a_pu8Msg + a_iLen;
  a_pmsg->_id = (uint16_t)Get16(a_pu8Msg);
  a_pmsg->_flags = (uint16_t)Get16(a_pu8Msg + 2);
  for (int i = 0; i < ns_s_max; i++) a_pmsg->_counts[i] = (uint16_t)Get16(a_pu8Msg + 4 + 2 * i);
  // The question: a name, a type and a class.
  const unsigned char* p = SkipName(a_pu8Msg + 12, a_pmsg->_eom, nullptr, 0);
  if (!p || p + 4 > a_pmsg->_eom) return -1;
  a_pmsg->_sections[ns_s_qd] = a_pu8Msg + 12;
  a_pmsg->_sections[ns_s_an] = p + 4;
  return 0;
}

STANDIN_EXPORT int ns_parserr(ns_msg* a_pmsg, ns_sect a_section, int a_iRr, ns_rr* a_prr) {
  if (!a_pmsg || !a_prr || a_section != ns_s_an || a_iRr < 0 || a_iRr >= a_pmsg->_counts[ns_s_an]) return -1;
  const unsigned char* p = a_pmsg->_sections[ns_s_an];
  for (int i = 0;; i++) {
    p = SkipName(p, a_pmsg->_eom, a_prr->name, sizeof(a_prr->name));
    if (!p || p + 10 > a_pmsg->_eom) return -1;
    const unsigned uLength = Get16(p + 8);
    if (p + 10 + uLength > a_pmsg->_eom) return -1;
    if (i == a_iRr) {
      a_prr->type = (uint16_t)Get16(p);
      a_prr->rr_class = (uint16_t)Get16(p + 2);
      a_prr->ttl = (uint32_t)Get16(p + 4) << 16 | Get16(p + 6);
      a_prr->rdlength = (uint16_t)uLength;
      a_prr->rdata = p + 10;
      return 0;
    }
    p += 10 + uLength;
  }
}

STANDIN_EXPORT unsigned long ns_get32(const unsigned char* a_p) {
  return (unsigned long)a_p[0] << 24 | (unsigned long)a_p[1] << 16 | (unsigned long)a_p[2] << 8 | a_p[3];
}
