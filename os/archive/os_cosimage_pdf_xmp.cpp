// The XMP packet of a PDF/raster page: the TWAIN Direct metadata of the image
// in Base64, one line.
#include <climits>
#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosimage_pdf_impl.h"

bool PdfBuildXmp(const char* a_szMetadata, char* a_szXmp, size_t a_sizetXmp) {
  const size_t sizetText = strlen(a_szMetadata);
  // Base64 takes four characters for three bytes; the rest is room.
  if (sizetText > (size_t)(INT_MAX - 1024) / 4) {
    OSLOG(OS_LOG_ERROR, "metadata too long...%zu", sizetText);
    return false;
  }
  const int iBase64 = (int)(sizetText * 4 + 1024);
  char* szBase64 = static_cast<char*>(OSMEMALLOC((size_t)iBase64, "pdfbase64"));
  if (!szBase64) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return false;
  }
  int iWritten = 0;
  const bool blEncoded =
      COsMem::ConvertToBase64(szBase64, iBase64, &iWritten, a_szMetadata, (int)sizetText, false) == OS_STS_SUCCESS;
  if (blEncoded)
    snprintf(a_szXmp, a_sizetXmp,
             "<?xpacket begin=\"?\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
             "<x:xmpdata xmlns:x=\"adobe:ns:meta/\">"
             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
             " xmlns:twaindirect=\"http://www.twaindirect.org/twaindirect/\">"
             "<rdf:Description rdf:about=\"http://www.twaindirect.org/twaindirect/#metadata\">"
             "<twaindirect:metadata>%s</twaindirect:metadata>"
             "</rdf:Description>"
             "</rdf:RDF>"
             "</x:xmpdata>"
             "<?xpacket end=\"w\"?>",
             szBase64);
  OSMEMFREE(szBase64);
  return blEncoded;
}
