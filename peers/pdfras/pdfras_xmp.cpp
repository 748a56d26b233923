// pdfras_xmp.cpp: the document's own XMP packet. Besides the producer and
// creator it carries a <twaindirect:twaindirect> element that describes the
// page image (compression, resolution, size, pixel format), which readers
// take back without parsing the PDF.
#include <cmath>
#include <string>

#include "pdfras_state.h"

namespace {

// Text with the five XML specials escaped.
std::string XmlText(const std::string& a_str) {
  std::string out;
  for (char c : a_str) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string PdfrDocumentXmp(const PdfrPage& a_page, const std::string& a_strCreator) {
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:twaindirect=\"http://www.twaindirect.org/twaindirect/\""
       " xmlns:s=\"http://www.twaindirect.org/twaindirect/string/\""
       " xmlns:n=\"http://www.twaindirect.org/twaindirect/number/\">\n";
  x += "<twaindirect:twaindirect>";
  x += std::string("<s:compression>") + PdfrCompressionName(a_page.m_compression) + "</s:compression>";
  x += "<n:resolution>" + std::to_string((long)std::lround(a_page.m_dXdpi)) + "</n:resolution>";
  x += "<n:pixelWidth>" + std::to_string(a_page.m_iWidth) + "</n:pixelWidth>";
  x += "<n:pixelHeight>" + std::to_string(a_page.m_iRows) + "</n:pixelHeight>";
  x += std::string("<s:pixelFormat>") + PdfrFormatName(a_page.m_format) + "</s:pixelFormat>";
  x += "</twaindirect:twaindirect>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  x += "<xmp:CreatorTool>" + XmlText(a_strCreator) + "</xmp:CreatorTool>\n";
  x += "</rdf:Description>\n";
  x += "</rdf:RDF>\n</x:xmpmeta>\n";
  x += "<?xpacket end=\"w\"?>";
  return x;
}
