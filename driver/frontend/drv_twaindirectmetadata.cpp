// drv_twaindirectmetadata.cpp: the TWAIN Direct metadata of an image (see
// drv_twaindirectmetadata.h).
#include "drv_twaindirectmetadata.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drv_cdrvtwaindirect_vendor.h"
#include "os_coslog.h"
#include "os_fs.h"

// Turns one image description, a text with markup tags, into a single line of JSON.
// DrvTwainDirectMetadata pulls short values out of the description with Field, moves the caller's
// counters on, then appends the address, the barcodes if there are any, the image geometry and the
// escaped description. The pieces are joined as strings through Member, Text and Num, and only the
// finished text is measured against the caller's buffer. The counters are the only state carried
// from one call to the next, so descriptions must arrive in scan order.
const char* const g_szDrvTwainDirectVendor = "{" DRV_TD_VENDOR_MAKER_GUID "}";

namespace {

// Limits are exclusive: with 16, a value of 15 characters is taken and one of 16 reads as missing.
constexpr size_t DRV_TDFIELDSIZE = 16;
constexpr size_t DRV_TDBARCODESIZE = 1024;
constexpr size_t DRV_TDSTAMPSIZE = 512;
// The stamp characters kept after the CDATA wrapper is removed; the 512 above covers content and
// wrapper together.
constexpr size_t DRV_TDSTAMPCOUNTED = 488;

// The content of the first <a_szName> in a_str; "" when missing or not
// shorter than a_sizetMax.
std::string Field(const std::string& a_str, const char* a_szName, size_t a_sizetMax = DRV_TDFIELDSIZE) {
  // The tag must match exactly, so an element written with attributes is not found.
  const std::string strOpen = std::string("<") + a_szName + ">", strClose = std::string("</") + a_szName + ">";
  const size_t sizetOpen = a_str.find(strOpen);
  if (sizetOpen == std::string::npos) return "";
  const size_t sizetStart = sizetOpen + strOpen.size();
  const size_t sizetClose = a_str.find(strClose, sizetStart);
  if (sizetClose == std::string::npos || sizetClose - sizetStart >= a_sizetMax) return "";
  return a_str.substr(sizetStart, sizetClose - sizetStart);
}

// A number of a text as atoi would read it, kept inside 32 bits.
int32_t Number(const std::string& a_str) {
  // Text without leading digits gives 0, so a missing field counts as 0. strtoll saturates on
  // overflow, and the next line then clamps to the 32-bit range.
  const long long ll = strtoll(a_str.c_str(), nullptr, 10);
  return ll > INT32_MAX ? INT32_MAX : ll < INT32_MIN ? INT32_MIN : (int32_t)ll;
}

// a × b / 1200 in 32-bit integers (the product wraps as 32-bit integers do).
int32_t Scaled(int32_t a_i32A, int32_t a_i32B) {
  // The cast binds before the division, so the wrapped product is divided as a signed number and
  // truncated toward zero. For example 10200 × 300 = 3060000, and / 1200 gives 2550.
  return (int32_t)((uint32_t)a_i32A * (uint32_t)a_i32B) / 1200;
}

std::string Json(const std::string& a_str) {
  std::string str = "\"";
  // The bytes are taken as unsigned so that UTF-8 bytes from 0x80 up pass through unchanged; as
  // negative chars they would fall into the control character branch.
  for (unsigned char uch : a_str) {
    if (uch == '"' || uch == '\\') {
      str += '\\';
      str += (char)uch;
    } else if (uch == '\n' || uch == '\r' || uch == '\t') {
      str += '\\';
      str += uch == '\n' ? 'n' : uch == '\r' ? 'r' : 't';
    } else if (uch < 0x20) {
      static const char s_szHex[] = "0123456789abcdef";
      str += "\\u00";
      str += s_szHex[uch >> 4];
      str += s_szHex[uch & 15];
    } else {
      str += (char)uch;
    }
  }
  return str + "\"";
}

// The value is pasted in as it is, so it must already be valid JSON; plain text has to go through
// Text, which quotes and escapes it.
std::string Member(const char* a_szName, const std::string& a_strValue) {
  return std::string("\"") + a_szName + "\":" + a_strValue;
}
std::string Text(const char* a_szName, const std::string& a_str) { return Member(a_szName, Json(a_str)); }
std::string Num(const char* a_szName, long long a_ll) { return Member(a_szName, std::to_string(a_ll)); }

// A number moves on whenever its source text changes.
void Count(const std::string& a_strText, char* a_szLast, uint32_t* a_pu32Number) {
  // Only a change counts, not the value: the texts 1, 1, 5 on zeroed counters give the numbers 1,
  // 1, 2. A field missing from the start equals the zeroed last text and leaves the number at 0.
  if (a_strText == a_szLast) return;
  (*a_pu32Number)++;
  // Field's default limit lets through at most 15 characters, so the text fits with its
  // terminator. A cut copy would differ from its source on each call and count again.
  snprintf(a_szLast, DRV_TDCOUNTSIZE, "%s", a_strText.c_str());
}

std::string Base64(const std::string& a_str) {
  static const char s_sz[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string str;
  size_t i = 0;
  for (; i + 2 < a_str.size(); i += 3) {
    // Three bytes form 24 bits, written as four groups of six. The uint8_t casts keep bytes from
    // 0x80 up from spreading sign bits over their neighbours.
    const uint32_t u = (uint8_t)a_str[i] << 16 | (uint8_t)a_str[i + 1] << 8 | (uint8_t)a_str[i + 2];
    str += {s_sz[u >> 18], s_sz[(u >> 12) & 63], s_sz[(u >> 6) & 63], s_sz[u & 63]};
  }
  // One byte left gives two characters and two pad signs: M (77) gives 19 and 16, so TQ==. Two
  // bytes left give three characters and one pad sign; empty input matches neither case and stays
  // empty.
  if (i + 1 == a_str.size()) {
    const uint32_t u = (uint8_t)a_str[i] << 16;
    str += {s_sz[u >> 18], s_sz[(u >> 12) & 63], '=', '='};
  } else if (i + 2 == a_str.size()) {
    const uint32_t u = (uint8_t)a_str[i] << 16 | (uint8_t)a_str[i + 1] << 8;
    str += {s_sz[u >> 18], s_sz[(u >> 12) & 63], s_sz[(u >> 6) & 63], '='};
  }
  return str;
}

// The first a_sizetWanted bytes of the file, never more than it holds nor
// than a_sizetLimit; "" when it cannot be read.
std::string ReadHead(const std::string& a_strPath, size_t a_sizetWanted, size_t a_sizetLimit) {
  // Through its folder held by the chain of trust, never through a link at
  // its name, never waiting on a FIFO.
  OsFsCallerDir cd;
  if (a_strPath.empty() || OsFsOpenCallerDir(a_strPath.c_str(), 0, &cd) != 0) return "";
  const int iFd = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, 0);
  // The folder is needed only for the open, so it is closed before the result is checked and no
  // path leaks it.
  close(cd.iDir);
  if (iFd < 0) return "";
  struct stat st;
  size_t sizet = 0;
  // Anything but a regular file keeps size 0 and yields an empty string.
  if (fstat(iFd, &st) == 0 && S_ISREG(st.st_mode)) sizet = (size_t)st.st_size;
  if (sizet > a_sizetWanted) sizet = a_sizetWanted;
  if (sizet > a_sizetLimit) sizet = a_sizetLimit;
  std::string str(sizet, '\0');
  size_t sizetRead = 0;
  // A read may return less than asked or be interrupted by a signal, so it repeats until the size
  // is reached. If the file ends early or a read fails, the resize below drops the unread zero
  // bytes.
  while (sizetRead < sizet) {
    const ssize_t n = read(iFd, &str[sizetRead], sizet - sizetRead);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sizetRead += (size_t)n;
  }
  str.resize(sizetRead);
  close(iFd);
  return str;
}

std::string Barcodes(const std::string& a_strDescription, size_t a_sizetLimit) {
  std::string str;
  for (size_t at = a_strDescription.find("<barcode>"); at != std::string::npos;
       at = a_strDescription.find("<barcode>", at + 1)) {
    // 9 is the length of the opening tag.
    const size_t sizetStart = at + 9, sizetEnd = a_strDescription.find("</barcode>", sizetStart);
    if (sizetEnd == std::string::npos) break;
    // Empty or oversized entries are skipped and the search goes on; a missing end tag above stops
    // it, since no later entry could find one either.
    if (sizetEnd == sizetStart || sizetEnd - sizetStart >= DRV_TDBARCODESIZE) continue;
    const std::string strBarcode = a_strDescription.substr(sizetStart, sizetEnd - sizetStart);
    const int32_t i32Size = Number(Field(strBarcode, "datasize"));
    // The limit is the size of the output buffer. A file cut there cannot pass as complete,
    // because base64 makes it longer still: 65536 bytes become 87384 characters, and the final
    // size check refuses the text.
    const std::string strData =
        ReadHead(Field(strBarcode, "filename", DRV_TDBARCODESIZE), i32Size > 0 ? (size_t)i32Size : 0, a_sizetLimit);
    if (!str.empty()) str += ",";
    str += "{" + Text("base64Data", Base64(strData)) + "," + Text("pixelOffsetX", Field(strBarcode, "imageoffsetx")) +
           "," + Text("pixelOffsetY", Field(strBarcode, "imageoffsety")) + "," +
           Text("type", Field(strBarcode, "barcodetype")) + "}";
  }
  return Member("barcodes", "[" + str + "]");
}

std::string Image(const std::string& a_strDescription) {
  const std::string strResolution = Field(a_strDescription, "imageresolutionx");
  // Only the part before an underscore is read, so 300_300 gives 300; without one, find returns
  // npos and substr takes the whole text.
  const int32_t i32Resolution = Number(strResolution.substr(0, strResolution.find('_')));
  const int32_t i32OffsetX = Scaled(Number(Field(a_strDescription, "imageoffsetx")), i32Resolution);
  const int32_t i32OffsetY = Scaled(Number(Field(a_strDescription, "imageoffsety")), i32Resolution);
  const std::string strFormat = Field(a_strDescription, "imageformat");
  // Indexing an empty std::string at 0 yields the null character, so a missing format is reported
  // as bw1.
  const char* szFormat = strFormat[0] == 'g' ? "gray8" : strFormat[0] == 'r' ? "rgb24" : "bw1";
  return Member(
      "image",
      "{" + Text("compression", Field(a_strDescription, "compressionmode")) + "," +
          Text("imageMerged", Field(a_strDescription, "imagemerged")[0] == 'f' ? "notMerged" : "merged") + "," +
          Num("offsetX", (long long)(i32OffsetX / 1200.0 * 25400.0)) + "," +
          Num("offsetY", (long long)(i32OffsetY / 1200.0 * 25400.0)) + "," + Text("pixelFormat", szFormat) + "," +
          Num("pixelHeight", Scaled(Number(Field(a_strDescription, "imageheight")), i32Resolution)) + "," +
          Num("pixelOffsetX", i32OffsetX) + "," + Num("pixelOffsetY", i32OffsetY) + "," +
          Num("pixelWidth", Scaled(Number(Field(a_strDescription, "imagewidth")), i32Resolution)) + "," +
          Num("resolution", i32Resolution) + "," + Num("size", Number(Field(a_strDescription, "imagesize"))) + "}");
}

void ReplaceAll(std::string* a_pstr, const std::string& a_strFrom, const std::string& a_strTo) {
  // An empty search text matches at each position and the loop would not end.
  if (a_strFrom.empty()) return;
  // The search resumes behind the inserted text, so a replacement that contains the search text is
  // not replaced again.
  for (size_t at = a_pstr->find(a_strFrom); at != std::string::npos; at = a_pstr->find(a_strFrom, at + a_strTo.size()))
    a_pstr->replace(at, a_strFrom.size(), a_strTo);
}

// The stamped string's content without its CDATA wrapper ("" without one).
std::string StampedCdata(const std::string& a_str) {
  std::string str = Field(a_str, "stampedstring", DRV_TDSTAMPSIZE);
  // 12 is the wrapper's length, 9 characters in front and 3 behind. The size check keeps the
  // subtraction below from wrapping around.
  if (str.rfind("<![CDATA[", 0) != 0 || str.size() < 12 || str.compare(str.size() - 3, 3, "]]>") != 0) return "";
  return str.substr(9, str.size() - 12).substr(0, DRV_TDSTAMPCOUNTED);
}

// The description made one line without quotes or backslashes; a stamped
// string kept as CDATA keeps its line breaks and tabs as escapes.
std::string SafeDescription(const std::string& a_strDescription) {
  std::string str;
  for (char ch : a_strDescription) {
    if (ch == '\r' || ch == '\n') continue;
    str += ch == '"' ? '\'' : ch == '\\' ? '/' : ch;
  }
  // Line breaks are already gone here, so an indented line shows up as one to three tabs between
  // two tags. Longer runs of tabs stay and are escaped by Json.
  for (const char* sz : {">\t\t\t<", ">\t\t<", ">\t<"}) ReplaceAll(&str, sz, "><");
  const std::string strStamp = StampedCdata(a_strDescription);
  // The stamp is read twice: from the original, and from the flattened copy to know what to search
  // for.
  const std::string strStampCopy = StampedCdata(str);
  std::string strJson = Json(str);
  if (strStamp.empty() || strStampCopy.empty()) return strJson;
  // The stamp as the escaped copy shows it, and as it is to read (its own characters escaped).
  const std::string strFrom = Json("<stampedstring><![CDATA[" + strStampCopy + "]]></stampedstring>");
  const std::string strTo = Json("<stampedstring><![CDATA[" + strStamp + "]]></stampedstring>");
  // The outer quotes are stripped so both texts match inside the larger JSON string. A stamp of A,
  // line break, B stands as AB in the copy and is replaced by A\nB, with the break as an escape.
  ReplaceAll(&strJson, strFrom.substr(1, strFrom.size() - 2), strTo.substr(1, strTo.size() - 2));
  return strJson;
}

}  // namespace

bool DrvTwainDirectMetadata(const char* a_szDescription, DrvTdCounters* a_pcounters, char* a_szOut,
                            size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  // Emptied before the other checks, so a caller finds an empty string after any later failure.
  a_szOut[0] = 0;
  if (!a_szDescription || !a_pcounters) return false;
  const std::string strDescription = a_szDescription;
  // The counters move before the size is known. A repeat with the same description, say with a
  // larger buffer, finds the same texts and keeps the same numbers.
  Count(Field(strDescription, "outputimagecount"), a_pcounters->szLastImageCount, &a_pcounters->u32ImageNumber);
  Count(Field(strDescription, "imagechunknumber"), a_pcounters->szLastChunkNumber, &a_pcounters->u32PartNumber);
  Count(Field(strDescription, "outputsheetcount"), a_pcounters->szLastSheetCount, &a_pcounters->u32SheetNumber);
  const std::string strCamera = Field(strDescription, "cameratype");
  // The second letter decides, e for the rear and l for the flatbed; a missing, one-letter or
  // other value means the front.
  const char* szSource = strCamera.size() > 1 && strCamera[1] == 'e'   ? "feederRear"
                         : strCamera.size() > 1 && strCamera[1] == 'l' ? "flatbed"
                                                                       : "feederFront";
  std::string str = "{\"metadata\":{" + Member("status", "{\"success\":true}") + "," +
                    Member("address", "{" + Num("imageNumber", a_pcounters->u32ImageNumber) + "," +
                                          Num("imagePart", a_pcounters->u32PartNumber) + "," +
                                          Text("moreParts", Field(strDescription, "imagechunklast")[0] == 't'
                                                                ? "lastPartInFile"
                                                                : "lastPartInFileMorePartsPending") +
                                          "," + Num("sheetNumber", a_pcounters->u32SheetNumber) + "," +
                                          Text("source", szSource) + "," + Text("streamName", "stream0") + "," +
                                          Text("sourceName", "source0") + "," +
                                          Text("pixelFormatName", "pixelFormat0") + "}") +
                    ",";
  // Without a barcode tag the member is left out; with tags but no usable entry it is an empty
  // array.
  if (strDescription.find("<barcode>") != std::string::npos) str += Barcodes(strDescription, a_sizetOut) + ",";
  str += Image(strDescription) + ",";
  // SafeDescription returns a finished JSON string, so it goes through Member; Text would escape
  // it a second time.
  str += Member("vendors", "[{" + Text("vendor", g_szDrvTwainDirectVendor) + "," +
                               Member("reportimage", SafeDescription(strDescription)) + "}]");
  str += "}}";
  // An equal size is refused too, as the terminator needs one byte: 65536 bytes hold at most 65535
  // characters.
  if (str.size() >= a_sizetOut) {
    OSLOG(OS_LOG_ERROR, "TwainDirectMetadata: %zu bytes do not fit...", str.size());
    return false;
  }
  memcpy(a_szOut, str.c_str(), str.size() + 1);
  OSLOG(OS_LOG_DEBUG, "meta <%s>", a_szOut);
  return true;
}
