// drv_cdrvtwaindirect_vendor.h: the vendor identifiers a TWAIN Direct task
// may name on any level, in one place: the standard body's GUID and its
// reverse-domain form, and the maker's own (the GUID that the image
// metadata writes in braces, bare and in lower case here, and two
// reverse-domain forms). The maker's three values are this project's own.
#pragma once

// The standard body.
#define DRV_TD_VENDOR_STANDARD_GUID "211a1e90-11e1-11e5-9493-1697f925ec7b"
#define DRV_TD_VENDOR_STANDARD_DOMAIN "org.twain"
// The maker.
#define DRV_TD_VENDOR_MAKER_GUID "6d0f5c2e-8a1b-4e37-b9c4-2f7e1d3a5b90"
#define DRV_TD_VENDOR_MAKER_DOMAIN "com.zunar"
#define DRV_TD_VENDOR_MAKER_DOMAIN_DRIVER "com.zunar.driver"
