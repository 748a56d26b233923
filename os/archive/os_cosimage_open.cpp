// Open: mapping an image file read-only, recognising it by its first bytes,
// reading its header and describing it as a <reportimage> text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "os_cosimage_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// The first view of the file.
constexpr unsigned long kOpenView = 4096;
// Room for the file name with every character an entity.
constexpr size_t kEscapedName = sizeof(COsImageImpl::m_szFilename) * 6;

// The formats Open recognises, by their first bytes, and their parsers.
struct ParserSignature {
  const char* szBytes;
  size_t sizetBytes;
  EOSIMAGEFILEFORMAT eosimagefileformat;
  EOSSTS (COsImageImpl::*pfnParse)();
  const char* szParseFailed;
};
const ParserSignature kSignatures[] = {
    {"II", 2, OS_IMAGEFILE_TIFF, &COsImageImpl::ParseTiffHeader, "ParseTiffHeader failed..."},
    {"\xFF\xD8\xFF\xE0", 4, OS_IMAGEFILE_JFIF, &COsImageImpl::ParseJfifHeader, "ParseJfifHeader failed..."},
    {"%PDF", 4, OS_IMAGEFILE_PDFRASTER, &COsImageImpl::ParsePdfrasterHeader, "ParsePdfrasterHeader failed..."},
    {"BM", 2, OS_IMAGEFILE_BMP, &COsImageImpl::ParseBmpHeader, "ParseBmpHeader failed..."},
};

const ParserSignature* Recognise(const void* a_pvView, uint64_t a_u64View) {
  for (const ParserSignature& signature : kSignatures)
    if (a_u64View >= signature.sizetBytes && memcmp(a_pvView, signature.szBytes, signature.sizetBytes) == 0)
      return &signature;
  return nullptr;
}

// The names of the description's values, by value (0 is none).
const char* const kCompressionNames[] = {nullptr, "none", "group4", "jpeg"};
const char* const kFormatNames[] = {nullptr, "bw", "gray_8", "rgb_24"};

// Pixels in units of 1/1200 inch, truncated; 0 without a resolution, and
// the largest value for one that does not fit.
unsigned Units1200(uint32_t a_u32Pixels, uint32_t a_u32Resolution) {
  if (!a_u32Resolution) return 0;
  const double dUnits = (double)a_u32Pixels * 1200.0 / a_u32Resolution;
  return dUnits >= 4294967295.0 ? 4294967295U : (unsigned)dUnits;
}

// The text with the five XML entities in place of < > & " ', so that any
// file name gives a well-formed description. a_szEscaped holds 6 times the
// text's length and a terminator.
void EscapeXml(char* a_szEscaped, size_t a_sizetEscaped, const char* a_szText) {
  size_t sizetAt = 0;
  for (const char* pch = a_szText; *pch; pch++) {
    const char* szEntity = nullptr;
    switch (*pch) {
      case '<': szEntity = "&lt;"; break;
      case '>': szEntity = "&gt;"; break;
      case '&': szEntity = "&amp;"; break;
      case '"': szEntity = "&quot;"; break;
      case '\'': szEntity = "&apos;"; break;
      default: break;
    }
    const size_t sizetPut = szEntity ? strlen(szEntity) : 1;
    if (sizetAt + sizetPut >= a_sizetEscaped) break;
    memcpy(a_szEscaped + sizetAt, szEntity ? szEntity : pch, sizetPut);
    sizetAt += sizetPut;
  }
  a_szEscaped[sizetAt] = '\0';
}

// Appends one formatted line with the bounded copies: a line that does not
// fit is left out whole.
__attribute__((format(printf, 3, 4))) void AppendLine(char* a_szText, size_t a_sizetText, const char* a_szFormat,
                                                      ...) {
  char szLine[kEscapedName + 64];
  va_list valist;
  va_start(valist, a_szFormat);
  const int iLine = COsString::SStrVprintf(szLine, sizeof(szLine), a_szFormat, valist);
  va_end(valist);
  if (iLine >= 0) COsString::SStrCat(a_szText, a_sizetText, szLine);
}

}  // namespace

EOSSTS COsImageImpl::Open(const char* a_szFilename, char* a_szReportImage, unsigned long a_sizetReportImage,
                          EOSIMAGEFILEFORMAT* a_peosimagefileformat) {
  if (!a_szFilename) {
    OSLOG(OS_LOG_ASSERT, "a_szFilename is null...");
    return OS_STS_FAIL;
  }
  if (!a_szReportImage) {
    OSLOG(OS_LOG_ASSERT, "a_szReportImage is null...");
    return OS_STS_FAIL;
  }
  if (!a_sizetReportImage) {
    OSLOG(OS_LOG_ASSERT, "a_sizetReportImage is zero...");
    return OS_STS_FAIL;
  }

  // A view still held from before belongs to another file.
  ReleaseBlock(&m_pvKept);
  m_blKept = false;
  m_eosimagefileformat = OS_IMAGEFILE_UNDEFINED;
  m_u32PageStart = 0;
  m_u32Width = m_u32Height = m_u32ImageSize = m_u32Resolution = m_u32HeaderLength = 0;
  m_eosimageformat = OS_IMAGEFORMAT_UNSET;
  m_eosimagecompression = OS_IMAGECOMPRESSION_UNSET;
  COsString::SStrCpy(m_szFilename, sizeof(m_szFilename), "");

  // Only a regular file with bytes in it is mapped, looked at as itself
  // through its held folder (the block opens no link either): opening a
  // pipe or a device would block or read something that is no image. The
  // sizes of the description are 32-bit.
  struct stat st;
  bool blFile = false;
  OsFsCallerDir dir;
  if (strlen(a_szFilename) < sizeof(m_szFilename) && OsLogFolderOpenFileDir(a_szFilename, &dir) == 0) {
    blFile = OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
             (uint64_t)st.st_size <= UINT32_MAX;
    close(dir.iDir);
  }
  if (blFile) {
    COsString::SStrCpy(m_szFilename, sizeof(m_szFilename), a_szFilename);
    m_pvKept = g_posmem ? g_posmem->SharedAlloc(OS_SHAREDALLOC_OPEN, m_szFilename, 0, 0, kOpenView,
                                                OS_SHAREDLOCK_NONE, OS_SHAREDFLAG_READONLY, __FILE__, __LINE__,
                                                nullptr)
                        : nullptr;
  }
  if (!m_pvKept) {
    OSLOG(OS_LOG_ERROR, "Unable to open file...<%s>", a_szFilename);
    return OS_STS_FAIL;
  }
  const uint64_t u64File = BlockSize(m_pvKept);

  if (a_peosimagefileformat && *a_peosimagefileformat == OS_IMAGEFILE_RAW) {
    m_eosimagefileformat = OS_IMAGEFILE_RAW;
    m_u32HeaderLength = 0;
    m_u32ImageSize = (uint32_t)u64File;
    return OS_STS_SUCCESS;
  }

  const ParserSignature* psignature = Recognise(m_pvKept, u64File < kOpenView ? u64File : kOpenView);
  if (!psignature) {
    OSLOG(OS_LOG_ERROR, "We can't auto-identify this image...");
    ReleaseBlock(&m_pvKept);
    if (a_peosimagefileformat) *a_peosimagefileformat = OS_IMAGEFILE_UNDEFINED;
    return OS_STS_FAIL;
  }
  if (a_peosimagefileformat) {
    *a_peosimagefileformat = psignature->eosimagefileformat;
    m_eosimagefileformat = psignature->eosimagefileformat;
  }
  // A failed parser leaves the view to Close.
  if ((this->*psignature->pfnParse)() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "%s", psignature->szParseFailed);
    return OS_STS_FAIL;
  }
  if (!MoveView(&m_pvKept, 0, kOpenView)) {
    ReleaseBlock(&m_pvKept);
    return OS_STS_FAIL;
  }
  if (m_eosimagecompression < OS_IMAGECOMPRESSION_NONE || m_eosimagecompression > OS_IMAGECOMPRESSION_JPEG ||
      m_eosimageformat < OS_IMAGEFORMAT_BITONAL || m_eosimageformat > OS_IMAGEFORMAT_COLOR) {
    OSLOG(OS_LOG_ERROR, "unrecognized m_eosimageformat...");
    ReleaseBlock(&m_pvKept);
    return OS_STS_FAIL;
  }

  // The description, line by line; a line that does not fit is left out.
  char szName[kEscapedName];
  EscapeXml(szName, sizeof(szName), m_szFilename);
  a_szReportImage[0] = '\0';
  AppendLine(a_szReportImage, a_sizetReportImage, "\t<reportimage>\n");
  AppendLine(a_szReportImage, a_sizetReportImage, "\t\t<compressionmode>%s</compressionmode>\n",
             kCompressionNames[m_eosimagecompression]);
  AppendLine(a_szReportImage, a_sizetReportImage, "\t\t<imagefilename>%s</imagefilename>\n", szName);
  AppendLine(a_szReportImage, a_sizetReportImage, "\t\t<imageformat>%s</imageformat>\n",
             kFormatNames[m_eosimageformat]);
  AppendLine(a_szReportImage, a_sizetReportImage, "\t\t<imagewidth>%u</imagewidth>\n",
             Units1200(m_u32Width, m_u32Resolution));
  AppendLine(a_szReportImage, a_sizetReportImage, "\t\t<imageheight>%u</imageheight>\n",
             Units1200(m_u32Height, m_u32Resolution));
  AppendLine(a_szReportImage, a_sizetReportImage, "\t\t<imagesize>%u</imagesize>\n", (unsigned)m_u32ImageSize);
  AppendLine(a_szReportImage, a_sizetReportImage, "\t\t<imageresolutionx>%u_dpi</imageresolutionx>\n",
             (unsigned)m_u32Resolution);
  AppendLine(a_szReportImage, a_sizetReportImage, "\t</reportimage>");
  return OS_STS_SUCCESS;
}
