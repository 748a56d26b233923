// os_cosmem_le.h: little-endian 16-, 32- and 64-bit words read from and
// written into byte buffers, as the stored formats hold them (zip archives,
// compressed and split streams, the package container, resources). No
// alignment is assumed; the caller sees to the bounds.
#pragma once

#include <cstdint>

inline uint16_t OsMemGetLe16(const unsigned char* a_pu8) { return (uint16_t)(a_pu8[0] | (a_pu8[1] << 8)); }
inline uint32_t OsMemGetLe32(const unsigned char* a_pu8) {
  return (uint32_t)a_pu8[0] | ((uint32_t)a_pu8[1] << 8) | ((uint32_t)a_pu8[2] << 16) | ((uint32_t)a_pu8[3] << 24);
}
inline uint64_t OsMemGetLe64(const unsigned char* a_pu8) {
  return (uint64_t)OsMemGetLe32(a_pu8) | ((uint64_t)OsMemGetLe32(a_pu8 + 4) << 32);
}

inline void OsMemPutLe16(unsigned char* a_pu8, uint16_t a_u16) {
  a_pu8[0] = (unsigned char)a_u16;
  a_pu8[1] = (unsigned char)(a_u16 >> 8);
}
inline void OsMemPutLe32(unsigned char* a_pu8, uint32_t a_u32) {
  for (int i = 0; i < 4; i++) a_pu8[i] = (unsigned char)(a_u32 >> (8 * i));
}
inline void OsMemPutLe64(unsigned char* a_pu8, uint64_t a_u64) {
  for (int i = 0; i < 8; i++) a_pu8[i] = (unsigned char)(a_u64 >> (8 * i));
}
