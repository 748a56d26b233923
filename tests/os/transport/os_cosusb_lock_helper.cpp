// Child program of os_cosusb_lock_test: a second process that opens and locks
// the stand-in scanner.
//   hold <devicefolder> <serial>   opens and locks it, prints "locked" and
//                                  waits for the end of its input, then closes
//   try <devicefolder> <serial>    opens it without the lock, then tries the lock once;
//                                  prints the status
//   ping <sharedroot> -            holds the machine's ping lock (the byte of
//                                  zpscannerservice/ping/lock below the root),
//                                  prints "held" and waits for the end of its input
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cosusb.h"
#include "os_fs.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEVICEDIRECTORYLEGACY, argv[2]);
  if (strcmp(argv[1], "ping") == 0) {
    const std::string strFolder = std::string(argv[2]) + "/zpscannerservice/ping";
    // Made shared, as the product makes the folders on the way.
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), OS_FSDIR_MAKE, 01777);
    COsFile osfile;
    if (iDir < 0 ||
        osfile.OpenAt(iDir, "lock", OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE) !=
            OS_STS_SUCCESS ||
        osfile.Lock(0, 1, 0, "test", false, false) != OS_STS_SUCCESS)
      return 6;
    close(iDir);
    printf("held\n");
    fflush(stdout);
    char ch;
    while (read(0, &ch, 1) > 0) {
    }
    return 0;
  }
  COsUsb osusb;
  if (osusb.Init(OS_USBWIRE_USB, nullptr, "<simulation>true</simulation>", nullptr) != OS_STS_SUCCESS) return 3;
  OsUsbFind find{};
  find.eosusbwire = OS_USBWIRE_USB;
  find.lVid = 0x7a50;
  find.lPid = 0x5d01;
  snprintf(find.szSerialNumber, sizeof(find.szSerialNumber), "%s", argv[3]);
  OsUsbOpen open{};
  open.pvHandle = &find;
  if (strcmp(argv[1], "try") == 0) {
    // Opened without the lock, then one try at it.
    open.u8NoDeviceLock = 1;
    if (osusb.OpenAndLock(&open, true) != OS_STS_SUCCESS) return 5;
    printf("%d\n", (int)osusb.Lock(0));
    return 0;
  }
  EOSSTS eossts = osusb.OpenAndLock(&open, true);
  if (eossts != OS_STS_SUCCESS) return 4;
  printf("locked\n");
  fflush(stdout);
  char ch;
  while (read(0, &ch, 1) > 0) {
  }
  osusb.Close(false, "helper", __LINE__);
  return 0;
}
