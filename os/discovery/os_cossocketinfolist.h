// os_cossocketinfolist.h: COsSocketInfoList, the locked list of the host's
// network adapters that the NIC layer keeps, each entry with the pair of UDP
// sockets it set up for multicast DNS (or none when they could not be set up).
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "os_cosusb_types.h"

class COsLnk;

// Why the NIC layer was asked to stop what it does.
enum EOSDNSCANCEL : uint32_t {
  OSDNS_CANCEL_NONE = 0,
  OSDNS_CANCEL_EXIT = 1,      // stop; once stored never replaced
  OSDNS_CANCEL_UPDATE = 2,    // the adapter list changed
  OSDNS_CANCEL_SCANSSID = 3,  // a Wi-Fi rescan was asked for
};

// Kinds of mDNS traffic seen on an adapter (bits).
enum EOSUSBCAST : uint32_t {
  OS_USBCAST_NONE = 0,
  OS_USBCAST_MULTICAST = 1,
  OS_USBCAST_UNICAST = 2,
};

// One adapter address (zeroed before it is filled).
struct SocketInfo {
  int32_t i32Family;            // AF_INET (2) or AF_INET6 (10)
  uint32_t u32InterfaceIndex;   // the system's interface index
  EOSUSBWIRE eosusbwire;        // Ethernet, Wi-Fi, or 0 (neither, e.g. loopback)
  struct sockaddr_in sockaddrin;
  struct sockaddr_in6 sockaddrin6;
  char szSuffix[256];
  char szDescription[256];
  char szFriendlyName[256];     // the interface name
  char szIdentifier[64];
  OsUsbSsidName osusbssidname;
  uint32_t u32Mtu;
};

// One entry of the list.
struct SocketInfoList {
  unsigned char u8AdapterFound;  // set when added or met again by a scan
  uint32_t u32Cast;              // EOSUSBCAST bits
  SocketInfo socketinfo;
  int iSocketReceive;            // bound to 5353 and joined to the group; 0 none
  int iSocketSend;               // 0 none
  unsigned char u8UnicastSent;
  int64_t i64TimeAdded;          // seconds since 1970
};

class COsSocketInfoList {
 public:
  COsSocketInfoList();
  // Closes every remaining entry's sockets, then deletes the list.
  ~COsSocketInfoList();
  COsSocketInfoList(const COsSocketInfoList&) = delete;
  COsSocketInfoList& operator=(const COsSocketInfoList&) = delete;

  // Appends a copy stamped with the time added (now) and the found flag; true when appended.
  bool Add(const SocketInfoList* a_psocketinfolist);
  // Removes the first entry with the key's interface index: drops its group
  // membership, closes both sockets. a_blLocked: the caller holds the lock.
  void Remove(const SocketInfoList* a_psocketinfolist, bool a_blLocked);
  // Under the lock removes every entry whose found flag is clear, first
  // calling the callback (when given) with a copy; *a_pblChanged (may be null)
  // set when one was removed. Answers true.
  bool RemoveAllUnusedAdapters(void (*a_pfnCallback)(void*, SocketInfoList*), void* a_pvArgument,
                               bool* a_pblChanged);
  // Clears the found flag of every entry added 5 or more seconds ago.
  void ClearAllAdapterFound();
  static void SetAdapterFound(SocketInfoList* a_psocketinfolist);
  // ORs the cast into the entry with the same interface index (takes the lock).
  void SetCast(const SocketInfoList* a_psocketinfolist, uint32_t a_u32Cast);
  static void SetUnicast(SocketInfoList* a_psocketinfolist, bool a_blUnicast);

  // Takes the lock and answers the first entry (null when empty; the lock is held either way).
  SocketInfoList* GetFirstAndLock(const char* a_szTag, const char* a_szFile, int a_iLine);
  // The next entry or null; the caller holds the lock.
  SocketInfoList* GetNext(SocketInfoList* a_psocketinfolist);
  void Unlock();

 private:
  COsLnk* m_poslnk = nullptr;
};

// Seconds since 1970 as the adapter list sees them; tests replace it to move
// the clock of the 5-second rules instead of waiting.
extern int64_t (*g_pfnOsDnsNicsNow)();
