// os_cosusb_tables.cpp: the transport's name tables.
#include "os_cosusb_tables.h"

#include <strings.h>

namespace {

// Indexed by code 0-53; the row after them stands for every larger code.
const OsUsbIoctlEntry s_aosusbioctl[] = {
    {"undefined", "USB???:", "USB???:", OS_USBPIPE_UNDEFINED},
    {"bulkin", "USBBIN:", "USBGET:", OS_USBPIPE_BULKIN},
    {"bulkout", "USBBOU:", "USBPUT:", OS_USBPIPE_BULKOUT},
    {"control", "USBCTL:", "USBCIN:", OS_USBPIPE_CONTROL},  // "USBCOU:" for a write
    {"imagefront", "USBIMF:", "USBGET:", OS_USBPIPE_IMAGEFRONT},
    {"imagerear", "USBIMR:", "USBGET:", OS_USBPIPE_IMAGEREAR},
    {"interrupt", "USBINT:", "USBGET:", OS_USBPIPE_INTERRUPT},
    {"canceliobulkin", "USBCIN:", "USBPUT:", OS_USBPIPE_BULKIN},
    {"canceliobulkout", "USBCOU:", "USBPUT:", OS_USBPIPE_BULKOUT},
    {"canceliocontrol", "USBCCT:", "USBPUT:", OS_USBPIPE_CONTROL},
    {"cancelioimagefront", "USBCIF:", "USBPUT:", OS_USBPIPE_IMAGEFRONT},
    {"cancelioimagerear", "USBCIR:", "USBPUT:", OS_USBPIPE_IMAGEREAR},
    {"canceliointerrupt", "USBCIT:", "USBPUT:", OS_USBPIPE_INTERRUPT},
    {"timeoutbulkin", "USBTCI:", "USB???:", OS_USBPIPE_BULKIN},
    {"timeoutbulkout", "USBTCO:", "USB???:", OS_USBPIPE_BULKOUT},
    {"timeoutcontrol", "USBTCC:", "USB???:", OS_USBPIPE_CONTROL},
    {"timeoutimagefront", "USBTCF:", "USB???:", OS_USBPIPE_IMAGEFRONT},
    {"timeoutimagerear", "USBTCR:", "USB???:", OS_USBPIPE_IMAGEREAR},
    {"timeoutinterrupt", "USBTCT:", "USB???:", OS_USBPIPE_INTERRUPT},
    {"resetall", "USBRST:", "USBRST:", OS_USBPIPE_CONTROL},
    {"scsiin", "SCSIIN:", "SCSIIN:", OS_USBPIPE_CONTROL},
    {"scsiout", "SCSIOU:", "SCSIOU:", OS_USBPIPE_CONTROL},
    {"retrybulkin", "USBRTI:", "USB???:", OS_USBPIPE_BULKIN},
    {"retrybulkout", "USBRTO:", "USB???:", OS_USBPIPE_BULKOUT},
    {"retrycontrol", "USBRTC:", "USB???:", OS_USBPIPE_CONTROL},
    {"retryimagefront", "USBRTF:", "USB???:", OS_USBPIPE_IMAGEFRONT},
    {"retryimagerear", "USBRTR:", "USB???:", OS_USBPIPE_IMAGEREAR},
    {"retryinterrupt", "USBRTT:", "USB???:", OS_USBPIPE_INTERRUPT},
    {"getchunksizebulkin", "USBCZI:", "USB???:", OS_USBPIPE_BULKIN},
    {"getchunksizebulkout", "USBCZO:", "USB???:", OS_USBPIPE_BULKOUT},
    {"getchunksizecontrol", "USBCZC:", "USB???:", OS_USBPIPE_CONTROL},
    {"getchunksizeimagefront", "USBCZF:", "USB???:", OS_USBPIPE_IMAGEFRONT},
    {"getchunksizeimagerear", "USBCZR:", "USB???:", OS_USBPIPE_IMAGEREAR},
    {"getchunksizeinterrupt", "USBCZT:", "USB???:", OS_USBPIPE_INTERRUPT},
    {"scanbegin", "USBSBN:", "USB???:", OS_USBPIPE_CONTROL},
    {"???", "USB???:", "USB???:", OS_USBPIPE_CONTROL},
    {"???", "USB???:", "USB???:", OS_USBPIPE_CONTROL},
    {"???", "USB???:", "USB???:", OS_USBPIPE_CONTROL},
    {"???", "USB???:", "USB???:", OS_USBPIPE_CONTROL},
    {"scanprobe", "USBNFO:", "USB???:", OS_USBPIPE_CONTROL},
    {"setminimumdataxfer", "USBMDX:", "USBMDX:", OS_USBPIPE_BULKIN},
    {"bulkinvariable", "USBXIN:", "USBXET:", OS_USBPIPE_BULKIN},
    {"imagefrontvariable", "USBXMF:", "USBXET:", OS_USBPIPE_IMAGEFRONT},
    {"imagerearvariable", "USBXMR:", "USBXET:", OS_USBPIPE_IMAGEREAR},
    {"lockin", "USBLKI:", "USBGET:", OS_USBPIPE_LOCKIN},
    {"lockout", "USBLKO:", "USBPUT:", OS_USBPIPE_LOCKOUT},
    {"mgrin", "USBMGI:", "USBGET:", OS_USBPIPE_MGRIN},
    {"mgrout", "USBMGO:", "USBPUT:", OS_USBPIPE_MGROUT},
    {"canceliolockin", "USBCLI:", "USBPUT:", OS_USBPIPE_LOCKIN},
    {"canceliolockout", "USBCLO:", "USBPUT:", OS_USBPIPE_LOCKOUT},
    // The manager-pipe cancels reach the lock pipes' requests.
    {"canceliomgrin", "USBCMI:", "USBPUT:", OS_USBPIPE_LOCKIN},
    {"canceliomgrout", "USBCMO:", "USBPUT:", OS_USBPIPE_LOCKOUT},
    {"bulkoutinterrupt", "USBBKI:", "USBPUT:", OS_USBPIPE_BULKOUTINTERRUPT},
    {"canceliobulkoutinterrupt", "USBCKI:", "USBPUT:", OS_USBPIPE_BULKOUTINTERRUPT},
    {"???", "USB???:", "USB???:", OS_USBPIPE_PIPELAST},
};
// The table needs 55 rows: codes 0 to 53 plus the catch-all at index 54. Adding a code without its
// row stops the build. The check counts rows only, so two rows in the wrong order would pass and
// send requests to the wrong pipe.
static_assert(sizeof(s_aosusbioctl) / sizeof(s_aosusbioctl[0]) == OS_USBIOCTL_LAST + 1, "one row per code");

}  // namespace

// Returns a reference into the constant table, valid for the whole run, so callers may keep it and
// need no null check.
const OsUsbIoctlEntry& OsUsbIoctlLookup(uint32_t a_u32Code) {
  // Clamping replaces an error result: 53 gives its own row, while 54 and 1000 both give row 54,
  // whose pipe is the end mark 13. The code is unsigned, so a negative number converted to it also
  // lands there.
  return s_aosusbioctl[a_u32Code < OS_USBIOCTL_LAST ? a_u32Code : OS_USBIOCTL_LAST];
}

// The text "OS_USBPIPE_LAST" gives 13 here, although the enumerator of that name is the wire value
// 17; the pipe end mark is spelled OS_USBPIPE_PIPELAST in code. The row with the null name ends
// the search and has to stay last.
const OsUsbNameValue s_aosusblookuppipe[] = {
    {"OS_USBPIPE_UNDEFINED", OS_USBPIPE_UNDEFINED},
    {"OS_USBPIPE_BULKIN", OS_USBPIPE_BULKIN},
    {"OS_USBPIPE_BULKOUT", OS_USBPIPE_BULKOUT},
    {"OS_USBPIPE_CONTROL", OS_USBPIPE_CONTROL},
    {"OS_USBPIPE_IMAGEFRONT", OS_USBPIPE_IMAGEFRONT},
    {"OS_USBPIPE_IMAGEREAR", OS_USBPIPE_IMAGEREAR},
    {"OS_USBPIPE_INTERRUPT", OS_USBPIPE_INTERRUPT},
    {"OS_USBPIPE_BULKINTERRUPT", OS_USBPIPE_BULKINTERRUPT},
    {"OS_USBPIPE_LOCKIN", OS_USBPIPE_LOCKIN},
    {"OS_USBPIPE_LOCKOUT", OS_USBPIPE_LOCKOUT},
    {"OS_USBPIPE_MGRIN", OS_USBPIPE_MGRIN},
    {"OS_USBPIPE_MGROUT", OS_USBPIPE_MGROUT},
    {"OS_USBPIPE_BULKOUTINTERRUPT", OS_USBPIPE_BULKOUTINTERRUPT},
    {"OS_USBPIPE_LAST", OS_USBPIPE_PIPELAST},
    {nullptr, 0},
};

// Values are bits meant to be ORed, with one exception: the LAST entry is 0x81, which equals PAUSE
// (0x1) together with OPENUSBRESET (0x80), so using that name sets both. Rows need not be in
// numeric order because the search compares names.
const OsUsbNameValue s_aosusblookuppipeflags[] = {
    {"OS_USBPIPEFLAGS_UNDEFINED", OS_USBPIPEFLAGS_UNDEFINED},
    {"OS_USBPIPEFLAGS_PAUSE", OS_USBPIPEFLAGS_PAUSE},
    {"OS_USBPIPEFLAGS_ALTERNATE", OS_USBPIPEFLAGS_ALTERNATE},
    {"OS_USBPIPEFLAGS_MONITORBUTTONEVENTS", OS_USBPIPEFLAGS_MONITORBUTTONEVENTS},
    {"OS_USBPIPEFLAGS_NOTMONITORBUTTONEVENTS", OS_USBPIPEFLAGS_NOTMONITORBUTTONEVENTS},
    {"OS_USBPIPEFLAGS_BULKINTERRUPT", OS_USBPIPEFLAGS_BULKINTERRUPT},
    {"OS_USBPIPEFLAGS_LAST", OS_USBPIPEFLAGS_LAST},
    {"OS_USBPIPEFLAGS_REMOVEFROMWINDOWS", OS_USBPIPEFLAGS_REMOVEFROMWINDOWS},
    {"OS_USBPIPEFLAGS_REMOVEFROMNET", OS_USBPIPEFLAGS_REMOVEFROMNET},
    {"OS_USBPIPEFLAGS_OPENUSBRESET", OS_USBPIPEFLAGS_OPENUSBRESET},
    {nullptr, 0},
};

// Row number and value agree from 0 to 17, so a new row must not shift the others. From 8 on the
// names begin with OS_USBPIPE_, as the enumerators do; "OS_USBWIRE_1394" therefore matches
// nothing. Values without an enumerator, such as 3 or 5, carry their number as the name.
const OsUsbNameValue s_aosusblookupwire[] = {
    {"OS_USBWIRE_UNDEFINED", 0}, {"OS_USBWIRE_USB", 1},  {"OS_USBWIRE_ETHER", 2}, {"OS_USBWIRE_3", 3},
    {"OS_USBWIRE_WIFI", 4},      {"OS_USBWIRE_5", 5},    {"OS_USBWIRE_6", 6},     {"OS_USBWIRE_7", 7},
    {"OS_USBPIPE_1394", 8},      {"OS_USBPIPE_9", 9},    {"OS_USBPIPE_10", 10},   {"OS_USBPIPE_11", 11},
    {"OS_USBPIPE_12", 12},       {"OS_USBPIPE_13", 13},  {"OS_USBPIPE_14", 14},   {"OS_USBPIPE_15", 15},
    {"OS_USBPIPE_STATICIP", 16}, {"OS_USBPIPE_LAST", 17}, {nullptr, 0},
};

// Has the same values in the same order as the table above, so a change to one belongs in both.
// Only values without a word of their own can be given as digits: "3" is found, but "4" is not,
// since that row is called "wifi".
const OsUsbNameValue s_aosusblookupwireFriendly[] = {
    {"undefined", 0}, {"usb", 1}, {"ether", 2}, {"3", 3},   {"wifi", 4},   {"5", 5},
    {"6", 6},         {"7", 7},   {"1394", 8},  {"9", 9},   {"10", 10},    {"11", 11},
    {"12", 12},       {"13", 13}, {"14", 14},   {"15", 15}, {"staticip", 16}, {"last", 17},
    {nullptr, 0},
};

// Walks the table from the top and takes the first match, so if a name occurred twice the earlier
// row would win.
bool OsUsbLookupValue(const OsUsbNameValue* a_ptable, const char* a_szName, uint32_t* a_pu32Value) {
  if (!a_ptable || !a_szName) return false;
  // The null name is the only stop; a table without that row would be read past its end.
  for (const OsUsbNameValue* p = a_ptable; p->szName; p++) {
    // The whole name has to match apart from case: "USB" finds "usb", but "usb2" does not.
    if (strcasecmp(p->szName, a_szName) == 0) {
      // The output is optional, so a caller can just test whether a name exists.
      if (a_pu32Value) *a_pu32Value = p->u32Value;
      return true;
    }
  }
  // The output is left untouched on a miss, so a default stored beforehand survives. The result
  // must be checked on its own, because 0 is also a valid value, for example that of "undefined".
  return false;
}
