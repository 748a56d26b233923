// qvmpdfrasstub.cpp: libraries that export the entry points the image code
// binds from the PDF/raster writer (built with QVM_PDFRAS_WRITER) and reader,
// for the tests of that binding. The binding never calls them; they do
// nothing.
#include "os_def.h"

#define QVM_PDFRAS_STUB(name) \
  extern "C" OS_EXPORT void name() {}

#ifdef QVM_PDFRAS_WRITER
QVM_PDFRAS_STUB(pdfr_encoder_get_digitalsignature)
QVM_PDFRAS_STUB(pdfr_digitalsignature_set_contactinfo)
QVM_PDFRAS_STUB(pdfr_digitalsignature_set_location)
QVM_PDFRAS_STUB(pdfr_digitalsignature_set_name)
QVM_PDFRAS_STUB(pdfr_digitalsignature_set_reason)
QVM_PDFRAS_STUB(pdfr_encoder_create)
QVM_PDFRAS_STUB(pdfr_signed_encoder_create)
QVM_PDFRAS_STUB(pdfr_encoder_set_creator)
QVM_PDFRAS_STUB(pdfr_encoder_set_resolution)
QVM_PDFRAS_STUB(pdfr_encoder_set_pixelformat)
QVM_PDFRAS_STUB(pdfr_encoder_set_compression)
QVM_PDFRAS_STUB(pdfr_encoder_start_page)
QVM_PDFRAS_STUB(pdfr_encoder_write_strip)
QVM_PDFRAS_STUB(pdfr_encoder_write_page_xmp)
QVM_PDFRAS_STUB(pdfr_encoder_end_page)
QVM_PDFRAS_STUB(pdfr_encoder_end_document)
QVM_PDFRAS_STUB(pdfr_encoder_destroy)
QVM_PDFRAS_STUB(pdfr_encoder_set_AES256_encrypter)
QVM_PDFRAS_STUB(pdfr_encoder_set_pubsec_encrypter)
QVM_PDFRAS_STUB(pd_alloc_new_pool)
#else
QVM_PDFRAS_STUB(pdfrasread_create)
QVM_PDFRAS_STUB(pdfrasread_page_width)
QVM_PDFRAS_STUB(pdfrasread_page_height)
QVM_PDFRAS_STUB(pdfrasread_page_horizontal_dpi)
QVM_PDFRAS_STUB(pdfrasread_page_format)
QVM_PDFRAS_STUB(pdfrasread_strip_compression)
QVM_PDFRAS_STUB(pdfrasread_read_raw_strip)
QVM_PDFRAS_STUB(pdfrasread_destroy)
#endif
