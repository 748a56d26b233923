// A network pipe's read-ahead over a real TCP connection on 127.0.0.1
// (COsSocket on both ends, the port chosen by the system): messages are read
// as the transport reads them, through the read-ahead, while the scanner's
// end decides how the bytes are cut: it sends a piece (one segment) just
// before each receive, so that every receive finds exactly that piece.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "os_cossocket.h"
#include "os_cosusb_netframe.h"
#include "os_cosusb_netreadahead.h"
#include "os_oslogcapture.h"

namespace {

// A framed message: the header (lock id 77) and its data.
std::string Frame(const std::string& a_strData) {
  unsigned char au8[kOsUsbNetHeader];
  OsUsbNetHeaderBuild(au8, (uint32_t)a_strData.size(), 77);
  return std::string((const char*)au8, sizeof(au8)) + a_strData;
}

// The scanner's end and the transport's end of one pipe, and what the
// transport's receives saw.
class Pipe {
 public:
  Pipe() {
    m_blUp = m_scanner.Create(nullptr, "0", OS_SOCKETTYPE_TCP, "scanner") == OS_STS_SUCCESS &&
             m_scanner.Listen(1) == OS_STS_SUCCESS;
    char szAddr[64] = "", szPort[64] = "";
    m_blUp = m_blUp && m_scanner.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)) == OS_STS_SUCCESS &&
             m_transport.Connect(szAddr, szPort, "transport", 0, false, 0, true, false, OS_SOCKETTLS_OFF) ==
                 OS_STS_SUCCESS &&
             m_scanner.Accept(5000, nullptr, nullptr) == OS_STS_SUCCESS;
  }
  bool Up() const { return m_blUp; }
  // Sends the bytes at once (one segment on the loopback).
  bool Send(const std::string& a_str) {
    return m_scanner.Write(a_str.data(), a_str.size(), nullptr, 5000, 0, true) == OS_STS_SUCCESS;
  }
  // The pieces go one before each receive; with a_blClose the scanner's
  // end closes once they are out, before the next receive.
  void Dribble(const std::vector<std::string>& a_vstrPieces, bool a_blClose) {
    m_vstrPieces = a_vstrPieces;
    m_blCloseAfter = a_blClose;
  }
  void Close() { m_scanner.Close(false); }
  // The byte source the transport reads this pipe through.
  OsUsbNetSource Source() { return {OsUsbNetReadAheadRead, &m_source}; }
  int Receives() const { return m_iReceives; }
  OsUsbNetReadAhead& ReadAhead() { return m_readahead; }

 private:
  static EOSSTS Receive(void* a_pv, void* a_pvBuffer, size_t a_sizet, size_t* a_psizetRead, unsigned int a_uTimeout) {
    Pipe* p = (Pipe*)a_pv;
    if (p->m_sizetPiece < p->m_vstrPieces.size()) {
      p->Send(p->m_vstrPieces[p->m_sizetPiece++]);
    } else if (p->m_blCloseAfter) {
      p->m_blCloseAfter = false;
      p->Close();
    }
    p->m_iReceives++;
    return OsUsbNetSocketRead(&p->m_transport, a_pvBuffer, a_sizet, a_psizetRead, a_uTimeout);
  }

  COsSocket m_scanner, m_transport;
  bool m_blUp = false;
  std::vector<std::string> m_vstrPieces;
  size_t m_sizetPiece = 0;
  bool m_blCloseAfter = false;
  int m_iReceives = 0;
  OsUsbNetReadAhead m_readahead{};
  OsUsbNetReadAheadSource m_source{{Receive, this}, &m_readahead};
};

constexpr unsigned kTimeout = 20000;

// The bytes as pieces of one byte each.
std::vector<std::string> Bytewise(const std::string& a_str) {
  std::vector<std::string> v;
  for (char c : a_str) v.emplace_back(1, c);
  return v;
}

// One bulk read of at most a_sizet bytes: the status and the bytes.
struct Read {
  EOSSTS eossts;
  std::string str;
};
Read ReadMessage(Pipe& a_pipe, OsUsbNetPending* a_ppending, size_t a_sizet, bool a_blVariable = false,
                 unsigned a_uTimeout = kTimeout) {
  std::vector<unsigned char> v(a_sizet);
  size_t sizetRead = 0;
  const EOSSTS eossts = OsUsbNetReadMessage(a_pipe.Source(), a_ppending, 0x100000, v.data(), v.size(), a_blVariable,
                                            a_uTimeout, &sizetRead, nullptr);
  return {eossts, std::string((const char*)v.data(), sizetRead)};
}

}  // namespace

// However the scanner's bytes are cut, each read hands out the message (or
// the part the caller has room for) and the next message starts clean; the
// receives show that whatever one receive brought serves the reads after it.
TEST(OsUsbNetReadAhead, ReadsFollowTheMessagesHoweverTheBytesAreCut) {
  OsLogCapture oslogcapture;
  struct Case {
    const char* szName;
    std::string strSent;                  // sent at once before the reads
    std::vector<std::string> vstrPieces;  // or sent a piece before each receive
    size_t sizetAsk;
    bool blVariable;
    std::vector<std::string> vstrReads;
    int iReceives;
  };
  const std::string str100(100, 'z');
  const std::string strBig = std::string(6000, 'b') + "end";
  const Case acase[] = {
      {"header and data in one segment", Frame("0123456789"), {}, 64, false, {"0123456789"}, 1},
      {"two messages in one segment", Frame("abc") + Frame("defgh"), {}, 64, false, {"abc", "defgh"}, 1},
      {"a message longer than the request", Frame(str100), {}, 40, false,
       {str100.substr(0, 40), str100.substr(40, 40), str100.substr(80)}, 1},
      {"one byte per segment", "", Bytewise(Frame("0123456789")), 64, false, {"0123456789"}, 26},
      {"two messages a byte at a time", "", Bytewise(Frame("abc") + Frame("de")), 64, false, {"abc", "de"}, 37},
      {"a variable read takes the first piece", "", Bytewise(Frame("xyz")), 64, true, {"x", "y", "z"}, 19},
      {"the header alone, then its data", "", {Frame("head").substr(0, 16), "head"}, 64, false, {"head"}, 2},
      {"a message and the next one's header", "", {Frame("ab") + Frame("cd").substr(0, 9), Frame("cd").substr(9)},
       64, false, {"ab", "cd"}, 2},
      // Larger than the read-ahead: the data past what one receive brought is
      // received straight into the caller's buffer.
      {"a message larger than the read-ahead", Frame(strBig) + Frame("next"), {}, 8192, false, {strBig, "next"}, -1},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    Pipe pipe;
    ASSERT_TRUE(pipe.Up());
    if (!c.strSent.empty()) {
      ASSERT_TRUE(pipe.Send(c.strSent));
    }
    pipe.Dribble(c.vstrPieces, false);
    OsUsbNetPending pending{};
    for (const std::string& strExpect : c.vstrReads) {
      const Read read = ReadMessage(pipe, &pending, c.sizetAsk, c.blVariable);
      ASSERT_EQ(read.eossts, OS_STS_SUCCESS);
      EXPECT_EQ(read.str, strExpect);
    }
    EXPECT_FALSE(pending.blPending);
    if (c.iReceives >= 0) {
      EXPECT_EQ(pipe.Receives(), c.iReceives);
    }
    // Nothing is left over.
    EXPECT_EQ(pipe.ReadAhead().sizetAt, pipe.ReadAhead().sizetEnd);
  }
}

// The interrupt pipe's reader: a message longer than its buffer is cut to
// it and the rest dropped, and the message behind it in the same segment is
// read whole, from the same receive.
TEST(OsUsbNetReadAhead, AnInterruptMessageCutToItsBufferLeavesTheNextWhole) {
  OsLogCapture oslogcapture;
  Pipe pipe;
  ASSERT_TRUE(pipe.Up());
  ASSERT_TRUE(pipe.Send(Frame("0123456789abcdefghij") + Frame("xyz")));
  unsigned char au8[8];
  size_t sizetGot = 0;
  ASSERT_EQ(OsUsbNetReadInterrupt(pipe.Source(), 0x100000, au8, sizeof(au8), kTimeout, &sizetGot), OS_STS_SUCCESS);
  EXPECT_EQ(std::string((const char*)au8, sizetGot), "01234567");
  ASSERT_EQ(OsUsbNetReadInterrupt(pipe.Source(), 0x100000, au8, sizeof(au8), kTimeout, &sizetGot), OS_STS_SUCCESS);
  EXPECT_EQ(std::string((const char*)au8, sizetGot), "xyz");
  EXPECT_EQ(pipe.Receives(), 1);
}

// A scanner that ends its connection in the middle of a message is a lost
// connection, reported at once (the read's time-out is far away), whether
// the end was there before the read or comes while the read waits; a
// message cut with nothing more behind it ends with the read's time-out.
TEST(OsUsbNetReadAhead, AMessageCutShortIsAnErrorNotAHang) {
  OsLogCapture oslogcapture;
  struct Case {
    const char* szName;
    std::string strSent;
    std::vector<std::string> vstrPieces;
    bool blClose;
    unsigned uTimeout;
    EOSSTS eossts;
  };
  const std::string strFrame = Frame("0123456789");
  const Case acase[] = {
      {"closed before the read", strFrame.substr(0, 20), {}, true, 60000, OS_STS_DISCONNECTED},
      {"closed while the read waits", "", Bytewise(strFrame.substr(0, 20)), true, 60000, OS_STS_DISCONNECTED},
      {"closed inside the header", "", Bytewise(strFrame.substr(0, 7)), true, 60000, OS_STS_DISCONNECTED},
      {"nothing more comes", strFrame.substr(0, 20), {}, false, 100, OS_STS_TIMEOUT},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    Pipe pipe;
    ASSERT_TRUE(pipe.Up());
    if (!c.strSent.empty()) {
      ASSERT_TRUE(pipe.Send(c.strSent));
    }
    if (c.blClose && c.vstrPieces.empty()) pipe.Close();
    pipe.Dribble(c.vstrPieces, c.blClose);
    OsUsbNetPending pending{};
    const auto tStart = std::chrono::steady_clock::now();
    const Read read = ReadMessage(pipe, &pending, 64, false, c.uTimeout);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_EQ(read.eossts, c.eossts);
    EXPECT_FALSE(pending.blPending);
    // Far below the 60 s a hang would take.
    EXPECT_LT(ms, 30000);
  }
}

// A dropped read-ahead hands nothing more out: the next read waits for the
// socket (here, for a time-out).
TEST(OsUsbNetReadAhead, ADroppedReadAheadHandsNothingOut) {
  OsLogCapture oslogcapture;
  Pipe pipe;
  ASSERT_TRUE(pipe.Up());
  ASSERT_TRUE(pipe.Send(Frame("abc") + Frame("def")));
  OsUsbNetPending pending{};
  EXPECT_EQ(ReadMessage(pipe, &pending, 64).str, "abc");
  OsUsbNetReadAheadDrop(&pipe.ReadAhead());
  EXPECT_EQ(ReadMessage(pipe, &pending, 64, false, 100).eossts, OS_STS_TIMEOUT);
  EXPECT_EQ(pipe.Receives(), 2);
}
