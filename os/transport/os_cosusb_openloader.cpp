// os_cosusb_openloader.cpp: an osusbopen document into an OsUsbOpen.
#include "os_cosusb_openloader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_tables.h"

namespace {

// Fills an OsUsbOpen record from an XML text. The template ties each element to a callback, and
// the callbacks reach their loader through pvObject. Values of one pipe gather in the loader's
// members between the pipe's enter and exit, and the exit stores them as the next entry of the
// record. LoadOsUsbOpen drives this and must call SetOsUsbOpen before the document is dispatched,
// since the callbacks write through m_posusbopen without testing it.
const char s_szTemplate[] =
    "<osusbopen enter='this.EnterOsusbopen' exit='this.ExitOsusbopen'>"
    "<configuration enter='this.EnterOsusbopenConfiguration'></configuration>"
    "<interface enter='this.EnterOsusbopenInterface'></interface>"
    "<alternate enter='this.EnterOsusbopenAlternate'></alternate>"
    "<pipe enter='this.EnterOsusbopenPipe' exit='this.ExitOsusbopenPipe'>"
    "<eosusbpipe enter='this.EnterOsusbopenPipeEosusbpipe'></eosusbpipe>"
    "<endpoint enter='this.EnterOsusbopenPipeEndpoint'></endpoint>"
    "<flag enter='this.EnterOsusbopenPipeFlag'></flag>"
    "<socketport enter='this.EnterOsusbopenPipeSocketport'></socketport>"
    "</pipe></osusbopen>";

// The cast relies on the object registered in LoadOsUsbOpen being a COsUsbOpenLoader.
COsUsbOpenLoader* Loader(OsXmlCallback* a_p) { return (COsUsbOpenLoader*)a_p->pvObject; }

// Leading white space and a sign allowed; text without digits reads 0.
long Number(const char* a_sz) { return a_sz ? strtol(a_sz, nullptr, 10) : 0; }

// A decimal number (text starting with a digit) or a name of the table; false
// for an empty text or an unknown name (logged).
bool NumberOrName(const char* a_sz, const OsUsbNameValue* a_ptable, uint64_t* a_pu64) {
  // On each false return the output is left alone, so the caller's earlier value stands.
  if (!a_sz) return false;
  while (*a_sz == ' ' || *a_sz == '\t' || *a_sz == '\r' || *a_sz == '\n') a_sz++;
  if (!a_sz[0]) return false;
  // The first character decides: "12" is read as a number, while "-1" is looked up as a name. Only
  // decimal is understood, so "0x10" reads as 0.
  if (a_sz[0] >= '0' && a_sz[0] <= '9') {
    *a_pu64 = (uint64_t)strtoull(a_sz, nullptr, 10);
    return true;
  }
  uint32_t u32 = 0;
  if (!OsUsbLookupValue(a_ptable, a_sz, &u32)) {
    OSLOG(OS_LOG_ERROR, "Unrecognized pipe flag...<%s>", a_sz);
    return false;
  }
  *a_pu64 = u32;
  return true;
}

}  // namespace

const char* COsUsbOpenLoader::Template() { return s_szTemplate; }

// Runs at the start of each pipe, so an element missing from one pipe does not inherit the value
// of the pipe before it.
void COsUsbOpenLoader::ResetPipe() {
  m_u64PipeId = 0;
  m_u64PipeFlags = 0;
  m_u8Endpoint = 0;
  m_szSocketPort[0] = 0;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopen(OsXmlCallback* a_p) {
  Loader(a_p)->m_u64Pipes = 0;
  Loader(a_p)->ResetPipe();
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_ExitOsusbopen(OsXmlCallback* a_p) {
  // The same reset as on entry, leaving the loader ready for another document; the filled record
  // is not touched.
  return COsUsbOpenLoader_EnterOsusbopen(a_p);
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenConfiguration(OsXmlCallback* a_p) {
  // Only the low 8 bits are kept: 257 is stored as 1.
  Loader(a_p)->m_posusbopen->u8Configuration = (unsigned char)Number(a_p->szContent);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenInterface(OsXmlCallback* a_p) {
  Loader(a_p)->m_posusbopen->u8Interface = (unsigned char)Number(a_p->szContent);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenAlternate(OsXmlCallback* a_p) {
  Loader(a_p)->m_posusbopen->u8Alternate = (unsigned char)Number(a_p->szContent);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenPipe(OsXmlCallback* a_p) {
  Loader(a_p)->ResetPipe();
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_ExitOsusbopenPipe(OsXmlCallback* a_p) {
  COsUsbOpenLoader* p = Loader(a_p);
  // The record has room for 14 pipes; more are refused, not written past it.
  if (p->m_u64Pipes >= (uint64_t)kOsUsbPipes) {
    OSLOG(OS_LOG_ERROR, "usb>>> too many pipes...%d", (int)(p->m_u64Pipes + 1));
    // Success is returned so that the load carries on: surplus pipes are dropped, and the first
    // ones remain usable.
    return OS_STS_SUCCESS;
  }
  // Entries are filled in document order without gaps. OpenSocketAndDeviceLock stops at the first
  // number outside its range, so the order and content of the entries matter there.
  OsUsbOpenPipe& pipe = p->m_posusbopen->aosusbopenpipe[p->m_u64Pipes++];
  pipe.eosusbpipe = (uint32_t)p->m_u64PipeId;
  pipe.u8Endpoint = p->m_u8Endpoint;
  pipe.u32Flags = (uint32_t)p->m_u64PipeFlags;
  // The size is that of the record's field, so m_szSocketPort must be at least as large.
  memcpy(pipe.szSocketPort, p->m_szSocketPort, sizeof(pipe.szSocketPort));
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenPipeEosusbpipe(OsXmlCallback* a_p) {
  uint64_t u64 = 0;
  // An unknown name leaves the number at the 0 set by ResetPipe.
  if (NumberOrName(a_p->szContent, s_aosusblookuppipe, &u64)) Loader(a_p)->m_u64PipeId = u64;
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenPipeEndpoint(OsXmlCallback* a_p) {
  Loader(a_p)->m_u8Endpoint = (unsigned char)Number(a_p->szContent);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenPipeFlag(OsXmlCallback* a_p) {
  uint64_t u64 = 0;
  // A pipe may have several flag elements, and their bits add up: values 1 and 4 give 5. An
  // unknown name is skipped without losing the others.
  if (NumberOrName(a_p->szContent, s_aosusblookuppipeflags, &u64)) Loader(a_p)->m_u64PipeFlags |= u64;
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbOpenLoader::COsUsbOpenLoader_EnterOsusbopenPipeSocketport(OsXmlCallback* a_p) {
  COsUsbOpenLoader* p = Loader(a_p);
  // A port text of 16 or more characters does not fit: the port stays empty.
  p->m_szSocketPort[0] = 0;
  COsString::SStrCpy(p->m_szSocketPort, sizeof(p->m_szSocketPort), a_p->szContent ? a_p->szContent : "");
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbImpl::LoadOsUsbOpen(const char* a_szXml, OsUsbOpen* a_posusbopen) {
  if (!a_szXml) {
    OSLOG(OS_LOG_ERROR, "a_szXml is null...");
    return OS_STS_FAIL;
  }
  if (!a_posusbopen) {
    OSLOG(OS_LOG_ERROR, "a_osusbopen is null...");
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "usb>>> LoadOsUsbOpen: <%s>", a_szXml);
  // The first text is kept for reopening.
  if (!m_p->szOsUsbOpen) {
    // The copy belongs to the state object, and later calls with another text do not replace it.
    m_p->szOsUsbOpen = strdup(a_szXml);
    if (!m_p->szOsUsbOpen) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
  }
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    OSLOG(OS_LOG_ERROR, "OsXmlFailed failed...");
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posxml, (int)sizeof(COsXml), "COsXml");
  // Lives on the stack and is registered with posxml by address; posxml is deleted below while the
  // loader still exists.
  COsUsbOpenLoader loader;
  loader.SetOsUsbOpen(a_posusbopen);
  // The name "this" must match the prefix of the callbacks in the template. Each step runs only if
  // the one before it succeeded, and the first error is what the caller gets.
  EOSSTS eossts = posxml->DispatchAddObject("this", "COsUsbOpenLoader", &loader);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...");
  } else if ((eossts = posxml->DispatchLoad(COsUsbOpenLoader::Template())) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%s>", COsUsbOpenLoader::Template());
  } else if ((eossts = posxml->DocumentLoadAndDispatch(a_szXml, nullptr)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchLoadAndDispatch failed...");
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posxml);
  delete posxml;
  // After an error the record may be partly filled, because the callbacks write into it while the
  // document is being read.
  return eossts;
}
