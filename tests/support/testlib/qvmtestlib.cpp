// qvmtestlib.cpp: a library with one C function and one handler forwarder,
// for the tests of loading by name and of symbol look-up by mangled name.
struct OsXmlCallback;

extern "C" __attribute__((visibility("default"))) int QvmTestLibAnswer() { return 42; }

namespace qvmtest {
class __attribute__((visibility("default"))) CTestLibHandlers {
 public:
  static int CTestLibHandlers_EnterThing(OsXmlCallback* a_posxmlcallback);
};

int CTestLibHandlers::CTestLibHandlers_EnterThing(OsXmlCallback* a_posxmlcallback) {
  return a_posxmlcallback ? 8 : 7;
}
}  // namespace qvmtest
