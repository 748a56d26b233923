// testpaths.h: where this build tree's programs, libraries and sources are,
// for the tests that load, start or read them. The paths are compiled into
// testpaths.cpp alone, so the compile commands of the test sources carry no
// path of the clone and a fresh clone's tests hit the compiler cache.
// Each function returns a path that lives as long as the program ("" for a
// stand-in this tree does not build: QVM_HAVE_PEER_<NAME> says which are).
#pragma once

namespace testsupport {

const char* TestBinDir();      // tests/bin: helpers, test programs, test libraries
const char* DriverSo();        // the built driver.so
const char* FuzzDriverSo();    // its coverage twin in a fuzz build, else DriverSo()
const char* SourceDir();       // the top of the source tree
const char* BinaryDir();       // the top of the build tree
const char* Python();          // the Python interpreter the build runs ("" when unknown)
const char* Scanprobe();       // the scanprobe program
const char* ScriptedDriver();  // the scripted driver library of the scanprobe tests

// The stand-ins of peers/.
const char* PeerSimscanner();
const char* PeerSimflatbed();
const char* PeerImageproc();
const char* PeerRimexe();
const char* PeerDeviceevent();
const char* PeerPdfrasWriter();
const char* PeerPdfrasReader();
const char* PeerOpenusb();
const char* PeerNetscanner();
const char* PeerScanpanel();
const char* PeerGuidepost();
const char* PeerZpservice();

}  // namespace testsupport
