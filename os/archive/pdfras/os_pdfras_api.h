/* os_pdfras_api.h: the C interface of the PDF/raster libraries the image
 * code loads (os_cosimage_bind.cpp): libpdfras_writer.so (20 entry points)
 * and libpdfras_reader.so (8 entry points). The image code loads them by name
 * at run time and binds every entry point by its plain name; the
 * function-pointer types below are what it binds them as. A library that
 * offers the interface includes this header and is built with
 * PDFRAS_BUILDING_LIBRARY, which exports the entry points.
 *
 * The writer builds one PDF document per encoder: one image per page, given
 * as strips, with the page's XMP packet, and hands the whole document, in
 * order, to the output writer of the platform table before
 * pdfr_encoder_end_document returns. Each page's image is an XObject
 * (DCTDecode for JPEG, CCITTFaxDecode with /K -1 for Group 4, or raw samples
 * of 1, 8 or 24 bits per pixel) drawn over the whole /MediaBox, whose size
 * follows from the pixel size and the resolution. The document's own XMP
 * packet (catalog /Metadata) describes the last page in a
 * <twaindirect:twaindirect> element (s:compression, n:resolution,
 * n:pixelWidth, n:pixelHeight, s:pixelFormat) and lies right after the last
 * image's stream, so a reader finds "/ColorSpace" and the image's
 * "\r\nstream\r\n" near the start of a one-page file and the image's
 * "\r\nendstream\r\n", followed by that element, near its end.
 *
 * Password encryption is AES-256 with the standard security handler of
 * revision 6 (/V 5 /R 6), the permission bits as given, the metadata streams
 * left in clear when the metadata flag is 0.
 *
 * The image code binds the reader's entry points but never calls them: it
 * reads PDF/raster files with its own parser.
 */
#ifndef OS_PDFRAS_API_H
#define OS_PDFRAS_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PDFRAS_BUILDING_LIBRARY)
#define PDFRAS_EXPORT __attribute__((visibility("default")))
#else
#define PDFRAS_EXPORT
#endif

/* Results of the entry points that return an int. */
enum {
  PDFR_OK = 0,
  PDFR_ERR_ARGUMENT = -1,    /* a null or out-of-range argument */
  PDFR_ERR_STATE = -2,       /* a call out of order (a strip without a page, ...) */
  PDFR_ERR_MEMORY = -3,      /* an allocation failed */
  PDFR_ERR_OUTPUT = -4,      /* the output writer took fewer bytes than offered */
  PDFR_ERR_CRYPTO = -5,      /* the encryption could not be computed */
  PDFR_ERR_UNSUPPORTED = -6  /* not offered by this library */
};

/* The API level a host asks for; the only one there is. */
#define PDFR_API_LEVEL 1

typedef enum {
  PDFR_BITONAL = 0, /* 1 bit per pixel, 8 pixels a byte, first pixel in the high bit, 0 black */
  PDFR_GRAY8 = 1,
  PDFR_GRAY16 = 2, /* not offered */
  PDFR_RGB24 = 3,  /* red, green, blue */
  PDFR_RGB48 = 4   /* not offered */
} PdfrPixelFormat;

typedef enum {
  PDFR_UNCOMPRESSED = 0,
  PDFR_JPEG = 1, /* a strip is a complete JFIF stream */
  PDFR_CCITTG4 = 2
} PdfrCompression;

typedef enum {
  PDFR_PUBSEC_RC4_40 = 0,
  PDFR_PUBSEC_RC4_128 = 1,
  PDFR_PUBSEC_AES128 = 2,
  PDFR_PUBSEC_AES256 = 3
} PdfrPubsecAlgorithm;

typedef struct PdfrEncoder PdfrEncoder;
typedef struct PdfrDigitalSignature PdfrDigitalSignature;
typedef struct PdfrMemPool PdfrMemPool;
typedef struct PdfrReader PdfrReader;

/* The output writer: takes length bytes at data + offset, returns how many
 * it took (the document fails unless all of them). */
typedef int (*PdfrOutputWriter)(const unsigned char* data, unsigned int offset, unsigned int length, void* cookie);

/* The platform table a host hands to the writer, seven pointers in this
 * order. The encoder keeps a copy; the pool is released with the encoder
 * that was created with it. */
typedef struct PdfrPlatform {
  void* (*allocate)(size_t bytes);
  void (*release)(void* block);
  int (*report_error)(int level, int code, long value); /* may be null */
  PdfrOutputWriter writeout;
  void* writeout_cookie;
  void* (*fill)(void* block, int value, size_t bytes);
  PdfrMemPool* pool;
} PdfrPlatform;

/* One recipient of public-key encryption. */
typedef struct PdfrRecipient {
  const char* pubkey; /* the recipient's certificate file */
  uint32_t perms;
} PdfrRecipient;

/* ---- The writer's twenty entry points, in the order hosts bind them. ---- */

/* The encoder's signature object, or null when the encoder does not sign. */
PDFRAS_EXPORT PdfrDigitalSignature* pdfr_encoder_get_digitalsignature(PdfrEncoder* enc);
/* The texts of the signature (copied). */
PDFRAS_EXPORT void pdfr_digitalsignature_set_contactinfo(PdfrDigitalSignature* sig, const char* text);
PDFRAS_EXPORT void pdfr_digitalsignature_set_location(PdfrDigitalSignature* sig, const char* text);
PDFRAS_EXPORT void pdfr_digitalsignature_set_name(PdfrDigitalSignature* sig, const char* text);
PDFRAS_EXPORT void pdfr_digitalsignature_set_reason(PdfrDigitalSignature* sig, const char* text);
/* A new encoder for one document, or null (unknown API level, null table,
 * no memory). */
PDFRAS_EXPORT PdfrEncoder* pdfr_encoder_create(int apiLevel, const PdfrPlatform* platform);
/* As pdfr_encoder_create, for a document signed with the certificate file
 * and its password. */
PDFRAS_EXPORT PdfrEncoder* pdfr_signed_encoder_create(int apiLevel, const PdfrPlatform* platform,
                                                      const char* certFile, const char* password);
/* The document's /Creator (copied). */
PDFRAS_EXPORT void pdfr_encoder_set_creator(PdfrEncoder* enc, const char* creator);
/* Dots per inch of the pages started after this call. */
PDFRAS_EXPORT void pdfr_encoder_set_resolution(PdfrEncoder* enc, double xdpi, double ydpi);
PDFRAS_EXPORT void pdfr_encoder_set_pixelformat(PdfrEncoder* enc, PdfrPixelFormat format);
PDFRAS_EXPORT void pdfr_encoder_set_compression(PdfrEncoder* enc, PdfrCompression compression);
/* Starts a page of the given width in pixels (ends an open page first). */
PDFRAS_EXPORT int pdfr_encoder_start_page(PdfrEncoder* enc, int width);
/* Adds rows to the page: raw rows of width × bits per pixel rounded up to
 * whole bytes each, or one compressed strip. The bytes are copied. */
PDFRAS_EXPORT int pdfr_encoder_write_strip(PdfrEncoder* enc, int rows, const unsigned char* data, size_t length);
/* The page's own XMP packet (copied), its /Metadata. */
PDFRAS_EXPORT int pdfr_encoder_write_page_xmp(PdfrEncoder* enc, const char* xmp);
PDFRAS_EXPORT int pdfr_encoder_end_page(PdfrEncoder* enc);
/* Ends an open page and delivers the whole document to the output writer. */
PDFRAS_EXPORT int pdfr_encoder_end_document(PdfrEncoder* enc);
/* Releases the encoder and the pool of its platform table. */
PDFRAS_EXPORT void pdfr_encoder_destroy(PdfrEncoder* enc);
/* Encrypts the document with AES-256 (revision 6): both passwords (UTF-8,
 * at most 127 bytes count), the permission bits (as the /P entry's low
 * bits), and whether the metadata streams are encrypted too. */
PDFRAS_EXPORT int pdfr_encoder_set_AES256_encrypter(PdfrEncoder* enc, const char* userPassword,
                                                    const char* ownerPassword, int32_t perms, int encryptMetadata);
/* Public-key encryption for the recipients. */
PDFRAS_EXPORT int pdfr_encoder_set_pubsec_encrypter(PdfrEncoder* enc, const PdfrRecipient* recipients, size_t count,
                                                    PdfrPubsecAlgorithm algorithm, int encryptMetadata);
/* A memory pool for a platform table's last entry. */
PDFRAS_EXPORT PdfrMemPool* pd_alloc_new_pool(const PdfrPlatform* platform);

/* ---- The reader's eight entry points. ---- */

typedef size_t (*PdfrReadSource)(void* source, uint64_t offset, size_t length, char* buffer);
typedef uint64_t (*PdfrSourceSize)(void* source);

PDFRAS_EXPORT int pdfrasread_create(int apiLevel, PdfrReadSource readSource, PdfrSourceSize sourceSize,
                                    void* source, PdfrReader** reader);
PDFRAS_EXPORT int pdfrasread_page_width(PdfrReader* reader, int page, int* width);
PDFRAS_EXPORT int pdfrasread_page_height(PdfrReader* reader, int page, int* height);
PDFRAS_EXPORT int pdfrasread_page_horizontal_dpi(PdfrReader* reader, int page, double* dpi);
PDFRAS_EXPORT int pdfrasread_page_format(PdfrReader* reader, int page, PdfrPixelFormat* format);
PDFRAS_EXPORT int pdfrasread_strip_compression(PdfrReader* reader, int page, int strip, PdfrCompression* compression);
PDFRAS_EXPORT int pdfrasread_read_raw_strip(PdfrReader* reader, int page, int strip, char* buffer, size_t size,
                                            size_t* length);
PDFRAS_EXPORT int pdfrasread_destroy(PdfrReader* reader);

/* ---- The types a host binds them as. ---- */

typedef PdfrDigitalSignature* (*pfn_pdfr_encoder_get_digitalsignature)(PdfrEncoder*);
typedef void (*pfn_pdfr_digitalsignature_set_text)(PdfrDigitalSignature*, const char*);
typedef PdfrEncoder* (*pfn_pdfr_encoder_create)(int, const PdfrPlatform*);
typedef PdfrEncoder* (*pfn_pdfr_signed_encoder_create)(int, const PdfrPlatform*, const char*, const char*);
typedef void (*pfn_pdfr_encoder_set_creator)(PdfrEncoder*, const char*);
typedef void (*pfn_pdfr_encoder_set_resolution)(PdfrEncoder*, double, double);
typedef void (*pfn_pdfr_encoder_set_pixelformat)(PdfrEncoder*, PdfrPixelFormat);
typedef void (*pfn_pdfr_encoder_set_compression)(PdfrEncoder*, PdfrCompression);
typedef int (*pfn_pdfr_encoder_start_page)(PdfrEncoder*, int);
typedef int (*pfn_pdfr_encoder_write_strip)(PdfrEncoder*, int, const unsigned char*, size_t);
typedef int (*pfn_pdfr_encoder_write_page_xmp)(PdfrEncoder*, const char*);
typedef int (*pfn_pdfr_encoder_end_page)(PdfrEncoder*);
typedef int (*pfn_pdfr_encoder_end_document)(PdfrEncoder*);
typedef void (*pfn_pdfr_encoder_destroy)(PdfrEncoder*);
typedef int (*pfn_pdfr_encoder_set_AES256_encrypter)(PdfrEncoder*, const char*, const char*, int32_t, int);
typedef int (*pfn_pdfr_encoder_set_pubsec_encrypter)(PdfrEncoder*, const PdfrRecipient*, size_t, PdfrPubsecAlgorithm,
                                                     int);
typedef PdfrMemPool* (*pfn_pd_alloc_new_pool)(const PdfrPlatform*);

typedef int (*pfn_pdfrasread_create)(int, PdfrReadSource, PdfrSourceSize, void*, PdfrReader**);
typedef int (*pfn_pdfrasread_page_int)(PdfrReader*, int, int*);
typedef int (*pfn_pdfrasread_page_horizontal_dpi)(PdfrReader*, int, double*);
typedef int (*pfn_pdfrasread_page_format)(PdfrReader*, int, PdfrPixelFormat*);
typedef int (*pfn_pdfrasread_strip_compression)(PdfrReader*, int, int, PdfrCompression*);
typedef int (*pfn_pdfrasread_read_raw_strip)(PdfrReader*, int, int, char*, size_t, size_t*);
typedef int (*pfn_pdfrasread_destroy)(PdfrReader*);

#ifdef __cplusplus
}
#endif

#endif /* OS_PDFRAS_API_H */
