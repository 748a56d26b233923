// os_utf8.h: the length of a UTF-8 sequence from its lead byte, shared by
// the text conversions and the JSON reader.
#pragma once

// Bytes of the UTF-8 sequence that a lead byte starts (up to 6, the old
// forms included); 0 for a byte that cannot start one.
inline int OsUtf8SequenceLength(unsigned char a_uchLead) {
  if (a_uchLead < 0x80) return 1;
  if (a_uchLead < 0xC0) return 0;
  if (a_uchLead < 0xE0) return 2;
  if (a_uchLead < 0xF0) return 3;
  if (a_uchLead < 0xF8) return 4;
  if (a_uchLead < 0xFC) return 5;
  return 6;
}
