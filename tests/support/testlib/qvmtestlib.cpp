// qvmtestlib.cpp: a library with one C function, one handler forwarder and a
// dispatch template naming it, built like the deliverables (hidden, with
// OS_EXPORT on what is bound by name), for the tests of loading by name, of
// symbol look-up by mangled name and of the export check.
#include "os_def.h"

struct OsXmlCallback;

extern "C" OS_EXPORT int QvmTestLibAnswer() { return 42; }

namespace qvmtest {

// The template is never loaded here; it is in the library so that the export
// check finds the name it binds.
__attribute__((used)) const char s_szDispatch[] = "<thing enter=\"thing.EnterThing\"></thing>";

class CTestLibHandlers {
 public:
  OS_EXPORT static int CTestLibHandlers_EnterThing(OsXmlCallback* a_posxmlcallback);
};

int CTestLibHandlers::CTestLibHandlers_EnterThing(OsXmlCallback* a_posxmlcallback) {
  return a_posxmlcallback ? 8 : 7;
}
}  // namespace qvmtest
