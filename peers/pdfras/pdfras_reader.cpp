// pdfras_reader.cpp: libpdfras_reader.so, the eight entry points of the
// PDF/raster reader. Hosts bind them and never call them; this library does
// not read PDF files, so each call is traced and answers
// PDFR_ERR_UNSUPPORTED.
#include "pdfras_state.h"

extern "C" {

int pdfrasread_create(int apiLevel, PdfrReadSource, PdfrSourceSize, void*, PdfrReader** reader) {
  PdfrTrace("pdfrasread_create level=%d -> %d", apiLevel, PDFR_ERR_UNSUPPORTED);
  if (reader) *reader = nullptr;
  return PDFR_ERR_UNSUPPORTED;
}

int pdfrasread_page_width(PdfrReader*, int page, int*) {
  PdfrTrace("pdfrasread_page_width page=%d -> %d", page, PDFR_ERR_UNSUPPORTED);
  return PDFR_ERR_UNSUPPORTED;
}

int pdfrasread_page_height(PdfrReader*, int page, int*) {
  PdfrTrace("pdfrasread_page_height page=%d -> %d", page, PDFR_ERR_UNSUPPORTED);
  return PDFR_ERR_UNSUPPORTED;
}

int pdfrasread_page_horizontal_dpi(PdfrReader*, int page, double*) {
  PdfrTrace("pdfrasread_page_horizontal_dpi page=%d -> %d", page, PDFR_ERR_UNSUPPORTED);
  return PDFR_ERR_UNSUPPORTED;
}

int pdfrasread_page_format(PdfrReader*, int page, PdfrPixelFormat*) {
  PdfrTrace("pdfrasread_page_format page=%d -> %d", page, PDFR_ERR_UNSUPPORTED);
  return PDFR_ERR_UNSUPPORTED;
}

int pdfrasread_strip_compression(PdfrReader*, int page, int strip, PdfrCompression*) {
  PdfrTrace("pdfrasread_strip_compression page=%d strip=%d -> %d", page, strip, PDFR_ERR_UNSUPPORTED);
  return PDFR_ERR_UNSUPPORTED;
}

int pdfrasread_read_raw_strip(PdfrReader*, int page, int strip, char*, size_t, size_t*) {
  PdfrTrace("pdfrasread_read_raw_strip page=%d strip=%d -> %d", page, strip, PDFR_ERR_UNSUPPORTED);
  return PDFR_ERR_UNSUPPORTED;
}

int pdfrasread_destroy(PdfrReader*) {
  PdfrTrace("pdfrasread_destroy -> %d", PDFR_ERR_UNSUPPORTED);
  return PDFR_ERR_UNSUPPORTED;
}

}  // extern "C"
