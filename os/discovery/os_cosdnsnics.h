// os_cosdnsnics.h: COsDnsNics, the NIC layer of the network scanner monitor:
// the host's adapters (COsSocketInfoList) with their multicast DNS sockets,
// datagram reading and writing over all of them, the NIC watcher that keeps
// nic.list, and the answers to the network interface requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_cossocketinfolist.h"

class COsDeviceList;
class COsLnk;
class COsThread;
struct OsDnsNicsState;

// One datagram handed out by Read.
struct OsDnsDatagram {
  unsigned char* pu8Heap;    // the data when longer than 512 bytes (COsMem::Free), else null
  unsigned char au8Inline[512];
  uint64_t u64Length;
  SocketInfo socketinfo;     // the adapter it came in on
};

class COsDnsNics {
 public:
  // Keeps the device list (not owned), makes the adapter list, reads the
  // forced adapter indexes (ForceNetAdapterIndex, at most 64).
  explicit COsDnsNics(COsDeviceList* a_posdevicelist);
  // Deletes the adapter list (closing its sockets), stops the NIC watcher.
  ~COsDnsNics();
  COsDnsNics(const COsDnsNics&) = delete;
  COsDnsNics& operator=(const COsDnsNics&) = delete;

  // Rescans the adapters, at most once per 5 s in the process: new addresses
  // are added, entries not met again (and 5 s old) removed, the callback
  // called with each removed one. *a_pblChanged (may be null) tells whether
  // an entry came or went. Answers false always.
  bool UpdateList(bool* a_pblChanged, void (*a_pfnCallback)(void*, SocketInfoList*), void* a_pvArgument);
  // Adds an entry for the record with its mDNS sockets; an adapter whose
  // sockets cannot be set up is listed without them. True when present
  // afterwards or skipped by the forced indexes; *a_pblAdded true only when
  // an entry was added.
  bool AddAdapter(const SocketInfo* a_psocketinfo, bool* a_pblAdded);
  // True when an entry of the key's family and address exists (marked found,
  // copied to a_psocketinfoCopy when given).
  bool Find(const SocketInfo* a_psocketinfoKey, SocketInfo* a_psocketinfoCopy);
  // The adapter record of the first entry with the interface index.
  bool FindSocketInfo(uint32_t a_u32InterfaceIndex, SocketInfo* a_psocketinfo);
  // Removes the entry of the record's interface index.
  void Remove(const SocketInfo* a_psocketinfo);

  // Starts the NIC watcher (it writes nic.list); true even when it fails.
  bool NetworkMonitorStart();
  void NetworkMonitorStop(COsThread* a_posthreadUnused);
  // Stores the reason (never replacing OSDNS_CANCEL_EXIT), then stops the NIC watcher.
  void Cancel(EOSDNSCANCEL a_eosdnscancel);
  // The stored reason; the scan-request time into *a_pi64Time when given.
  EOSDNSCANCEL CancelReason(int64_t* a_pi64Time);
  // The scan-request time into *a_pi64Time when given; changes nothing.
  void CancelClear(int64_t* a_pi64Time);

  // Waits until a socket is readable, then appends one OsDnsDatagram per
  // readable socket to the list; true when one was appended.
  bool Read(COsLnk* a_poslnkOut, int a_iUnused);
  // Sends the message on every adapter with a send socket (with a_blUnicast
  // once per adapter until cleared). 0, or 7 when some adapter failed.
  EOSSTS Write(const unsigned char* a_pu8Message, size_t a_sizetLength, bool a_blUnicast);
  // Walks the ad hoc Wi-Fi records of the device list against the Wi-Fi
  // profiles (none in this system); connects nothing.
  void AutoConnect();

  SocketInfoList* GetFirstAndLock(const char* a_szTag, const char* a_szFile, int a_iLine);
  SocketInfoList* GetNext(SocketInfoList* a_psocketinfolist);
  void Unlock();

  // Network interface requests: this platform answers no (false), except the
  // Wi-Fi scan, which answers true and, for the command "UpdateList", stores
  // the request time and cancels with OSDNS_CANCEL_SCANSSID.
  bool NicsGet(char* a_szBuffer, size_t a_sizetBuffer);
  bool NicsSet(const char* a_sz1, const char* a_sz2);
  bool NicsRevert(const char* a_sz1, const char* a_sz2);
  bool NicsScanSsid(const char* a_szCommand, const char* a_sz2, COsThread* a_posthread);
  void Dump();

 private:
  OsDnsNicsState* m_p = nullptr;
};
