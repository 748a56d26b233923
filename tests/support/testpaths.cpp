// testpaths.cpp: the paths of testpaths.h, which tests/CMakeLists.txt gives
// this source alone as its definitions QVM_PATH_<NAME> (none for a program
// or library the tree does not build: its path is then "").
#include "testpaths.h"

#ifndef QVM_PATH_SCANPROBE
// The fallback applies only when the name is undefined. A name defined with no value skips it and
// leaves a bare return below, which does not compile, so a definition must carry its own quotes.
#define QVM_PATH_SCANPROBE ""
#endif
#ifndef QVM_PATH_SCRIPTEDDRIVER
#define QVM_PATH_SCRIPTEDDRIVER ""
#endif
#ifndef QVM_PATH_PEER_SIMSCANNER
#define QVM_PATH_PEER_SIMSCANNER ""
#endif
#ifndef QVM_PATH_PEER_SIMFLATBED
#define QVM_PATH_PEER_SIMFLATBED ""
#endif
#ifndef QVM_PATH_PEER_IMAGEPROC
#define QVM_PATH_PEER_IMAGEPROC ""
#endif
#ifndef QVM_PATH_PEER_RIMEXE
#define QVM_PATH_PEER_RIMEXE ""
#endif
#ifndef QVM_PATH_PEER_DEVICEEVENT
#define QVM_PATH_PEER_DEVICEEVENT ""
#endif
#ifndef QVM_PATH_PEER_PDFRAS_WRITER
#define QVM_PATH_PEER_PDFRAS_WRITER ""
#endif
#ifndef QVM_PATH_PEER_PDFRAS_READER
#define QVM_PATH_PEER_PDFRAS_READER ""
#endif
#ifndef QVM_PATH_PEER_OPENUSB
#define QVM_PATH_PEER_OPENUSB ""
#endif
#ifndef QVM_PATH_PEER_NETSCANNER
#define QVM_PATH_PEER_NETSCANNER ""
#endif
#ifndef QVM_PATH_PEER_SCANPANEL
#define QVM_PATH_PEER_SCANPANEL ""
#endif
#ifndef QVM_PATH_PEER_GUIDEPOST
#define QVM_PATH_PEER_GUIDEPOST ""
#endif
#ifndef QVM_PATH_PYTHON
#define QVM_PATH_PYTHON ""
#endif
#ifndef QVM_PATH_FUZZ_DRIVER_SO
// Falls back to another macro, not to "". That macro is expanded where FuzzDriverSo() uses it, so
// the order of the two definitions does not matter.
#define QVM_PATH_FUZZ_DRIVER_SO QVM_PATH_DRIVER_SO
#endif
#ifndef QVM_PATH_PEER_ZPSERVICE
#define QVM_PATH_PEER_ZPSERVICE ""
#endif

namespace testsupport {

// This path, DriverSo(), SourceDir() and BinaryDir() have no fallback above: a build that leaves
// one out stops here instead of running tests on an empty path.
const char* TestBinDir() { return QVM_PATH_TEST_BIN_DIR; }
const char* DriverSo() { return QVM_PATH_DRIVER_SO; }
const char* FuzzDriverSo() { return QVM_PATH_FUZZ_DRIVER_SO; }
// Has no slash added; testpin::Matches puts "/" between it and the pinned file's name.
const char* SourceDir() { return QVM_PATH_SOURCE_DIR; }
const char* BinaryDir() { return QVM_PATH_BINARY_DIR; }
// When this is "", MakePlaces fails its test for a leading '/' and leaves PATH as it was.
const char* Python() { return QVM_PATH_PYTHON; }
const char* Scanprobe() { return QVM_PATH_SCANPROBE; }
const char* ScriptedDriver() { return QVM_PATH_SCRIPTEDDRIVER; }
const char* PeerSimscanner() { return QVM_PATH_PEER_SIMSCANNER; }
const char* PeerSimflatbed() { return QVM_PATH_PEER_SIMFLATBED; }
const char* PeerImageproc() { return QVM_PATH_PEER_IMAGEPROC; }
const char* PeerRimexe() { return QVM_PATH_PEER_RIMEXE; }
const char* PeerDeviceevent() { return QVM_PATH_PEER_DEVICEEVENT; }
const char* PeerPdfrasWriter() { return QVM_PATH_PEER_PDFRAS_WRITER; }
const char* PeerPdfrasReader() { return QVM_PATH_PEER_PDFRAS_READER; }
const char* PeerOpenusb() { return QVM_PATH_PEER_OPENUSB; }
const char* PeerNetscanner() { return QVM_PATH_PEER_NETSCANNER; }
const char* PeerScanpanel() { return QVM_PATH_PEER_SCANPANEL; }
const char* PeerGuidepost() { return QVM_PATH_PEER_GUIDEPOST; }
const char* PeerZpservice() { return QVM_PATH_PEER_ZPSERVICE; }

}  // namespace testsupport
