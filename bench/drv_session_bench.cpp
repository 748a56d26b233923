// A driver session through the DriverEntry of the built driver.so, loaded
// from a model's lib folder below a temporary root with the simulated
// scanner beside it, as a front end loads it. A process opens one session
// only (the services start once), so the open is timed once, as the first
// thing, and reported as a counter; the cycles that repeat are sessionbegin
// to sessionend within that open, a get and a set of every setting the
// model lets a front end set (BM_Get/<id>, BM_Set/<id>; aims: every get at
// most 10 us, every accepted set at most 50 us of the calling thread's
// processor time, the counter cpu_us; a set of the language changes between
// English and German, aim: at most 0.5 ms), an accepted setmany of ten sets
// (aim: at most 500 us) and a refused setmany after a change (aim: at most
// 0.5 ms). A user does not set one setting back and forth: BM_SetAfterOthers
// sets the settings in random rounds, each set the first of its setting
// after other settings' sets (aim: each setting's median at most 40 us of
// the thread's processor time, away from its value and back), and
// BM_LanguageAfterOtherWork changes the language after such sets and gets
// (aim: at most 0.3 ms). Every timed reply is checked for the status the
// case means to time, and every timed set for the value it changes the
// setting to; a case that gets another fails (and the program exits 1).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "drv_settablevalues.h"
#include "drv_siminstall.h"

namespace {

using drvsettable::Candidates;
using drvsettable::Element;
using drvsettable::Ids;
using drvsettable::Status;

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>bench</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";
const char kEnd[] = "<task id='00000000000000000003' reply='00000000000000000000'><sessionend></sessionend></task>";

std::string s_strTop;
double s_dOpenMs = -1;
double s_dOpenCpuMs = -1;

// The process's CPU time (all threads) in milliseconds.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
DrvEntryProc s_pfnDriverEntry;

const char* DriverEntry(const char* a_szTask) { return s_pfnDriverEntry(a_szTask); }

void RemoveTop() { DrvRemoveTree(s_strTop); }

// Installs the scanner and opens the session once; false when it cannot.
bool Session() {
  static const bool s_bl = [] {
    std::string strTemplate = "/tmp/qvmsessionbench.XXXXXX";
    if (!mkdtemp(&strTemplate[0])) return false;
    s_strTop = strTemplate;
    if (!getenv("QVM_BENCH_KEEP")) atexit(RemoveTop);
    s_pfnDriverEntry = DrvLoadInstalledDriver(s_strTop, QVM_DRIVER_SO, QVM_PEER_SIMSCANNER);
    if (!s_pfnDriverEntry) return false;
    const auto start = std::chrono::steady_clock::now();
    const double dCpu = CpuMs();
    const char* szOpen = DriverEntry(kOpen);
    const bool blOpen = Status(szOpen) == "success";
    if (!blOpen) fprintf(stderr, "open: %s\n", szOpen ? szOpen : "(null)");
    s_dOpenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    s_dOpenCpuMs = CpuMs() - dCpu;
    return blOpen;
  }();
  return s_bl;
}

void BM_SessionBeginEnd(benchmark::State& a_state) {
  if (!Session()) {
    a_state.SkipWithError("no session");
    return;
  }
  for (auto _ : a_state) {
    if (Status(DriverEntry(kBegin)) != "success" || Status(DriverEntry(kEnd)) != "success") {
      a_state.SkipWithError("begin or end failed");
      break;
    }
  }
  a_state.counters["open_ms"] = s_dOpenMs;
  a_state.counters["open_cpu_ms"] = s_dOpenCpuMs;
}
BENCHMARK(BM_SessionBeginEnd)->Unit(benchmark::kMillisecond);

bool s_blFailed = false;

// True when the reply carries a_szStatus; else the case fails loudly.
bool Expect(benchmark::State& a_state, const char* a_szReply, const char* a_szStatus) {
  if (Status(a_szReply) == a_szStatus) return true;
  const std::string str = "expected " + std::string(a_szStatus) + ", got " + Status(a_szReply);
  fprintf(stderr, "%s\n", str.c_str());
  a_state.SkipWithError(str.c_str());
  s_blFailed = true;
  return false;
}

std::string SetTask(const std::string& a_strId, const std::string& a_strValue) {
  return "<task id='00000000000000000005' reply='00000000000000000000'><set><id>" + a_strId +
         "</id><valuecurrent><![CDATA[" + a_strValue + "]]></valuecurrent></set></task>";
}
std::string GetTask(const std::string& a_strId) {
  return "<task id='00000000000000000004' reply='00000000000000000000'><get><id>" + a_strId + "</id></get></task>";
}

// A setting a front end can set, with two values it accepts and the value
// the reply of each set shows (they differ: every set is a change).
struct Settable {
  std::string strId, strA, strB, strShownA, strShownB;
};

// The value a reply's report of the setting shows ("" without one).
std::string Shown(const std::string& a_strReply, const std::string& a_strId) {
  const size_t sizetAt = a_strReply.find("<id>" + a_strId + "</id>");
  return sizetAt == std::string::npos ? "" : Element(a_strReply, "valuecurrent", sizetAt);
}

// The values to change a setting between: the language between two
// languages of different texts ("auto" would be accepted and change nothing).
std::vector<std::string> ChangeCandidates(const std::string& a_strId, const std::string& a_strReport,
                                          const std::string& a_strCurrent) {
  if (a_strId == "language") return {a_strCurrent == "de_deu" ? "en_usa" : "de_deu"};
  return Candidates(a_strReport, a_strCurrent);
}

// Every setting of the model's id list that a begun session accepts a
// change of (and the change back), found once.
const std::vector<Settable>& SettableSettings() {
  static const std::vector<Settable> s_vec = [] {
    std::vector<Settable> vec;
    if (!Session() || Status(DriverEntry(kBegin)) != "success") return vec;
    const std::string strList = DriverEntry("<task id='00000000000000000004' reply='00000000000000000000'>"
                                            "<get><id>idlist</id></get></task>");
    for (const std::string& strId : Ids(strList)) {
      const std::string strReport = DriverEntry(GetTask(strId).c_str());
      if (Status(strReport.c_str()) != "success" || Element(strReport, "readonly") != "false") continue;
      const std::string strCurrent = Element(strReport, "valuecurrent");
      for (const std::string& strOther : ChangeCandidates(strId, strReport, strCurrent)) {
        const std::string strReplyA = DriverEntry(SetTask(strId, strOther).c_str());
        if (Status(strReplyA.c_str()) != "success") continue;
        const std::string strReplyB = DriverEntry(SetTask(strId, strCurrent).c_str());
        const std::string strShownA = Shown(strReplyA, strId), strShownB = Shown(strReplyB, strId);
        if (Status(strReplyB.c_str()) == "success" && strShownA != strShownB)
          vec.push_back({strId, strOther, strCurrent, strShownA, strShownB});
        break;
      }
    }
    DriverEntry(kEnd);
    return vec;
  }();
  return s_vec;
}

// A get of one setting in a begun session; aim: at most 10 us.
void BM_Get(benchmark::State& a_state, std::string a_strId) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session");
    return;
  }
  const std::string strTask = GetTask(a_strId);
  for (auto _ : a_state)
    if (!Expect(a_state, DriverEntry(strTask.c_str()), "success")) break;
  DriverEntry(kEnd);
}

// The calling thread's processor time in microseconds.
double ThreadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Whether the reply's report of the setting (a_strIdTag: "<id>...</id>")
// shows a_strShown, read in place: the loop times the set, not a copy of its
// reply.
bool ShowsValue(const char* a_szReply, const std::string& a_strIdTag, const std::string& a_strShown) {
  static const char kOpen[] = "<valuecurrent>", kCdata[] = "<![CDATA[";
  const char* sz = a_szReply ? strstr(a_szReply, a_strIdTag.c_str()) : nullptr;
  if (!sz || !(sz = strstr(sz, kOpen))) return false;
  sz += sizeof(kOpen) - 1;
  const bool blCdata = strncmp(sz, kCdata, sizeof(kCdata) - 1) == 0;
  if (blCdata) sz += sizeof(kCdata) - 1;
  const char* szEnd = blCdata ? "]]>" : "<";
  return strncmp(sz, a_strShown.c_str(), a_strShown.size()) == 0 &&
         strncmp(sz + a_strShown.size(), szEnd, strlen(szEnd)) == 0;
}

// True when the set's reply is a success showing a_strShown; else the case
// fails loudly.
bool ExpectChanged(benchmark::State& a_state, const char* a_szReply, const std::string& a_strId,
                   const std::string& a_strIdTag, const std::string& a_strShown) {
  if (!Expect(a_state, a_szReply, "success")) return false;
  if (ShowsValue(a_szReply, a_strIdTag, a_strShown)) return true;
  const std::string str = "expected the value " + a_strShown + ", got " + Shown(a_szReply, a_strId);
  fprintf(stderr, "%s\n", str.c_str());
  a_state.SkipWithError(str.c_str());
  s_blFailed = true;
  return false;
}

// A set of one setting (its fix pass included), alternating two values it
// accepts so that every set changes it; aim: at most 50 us of the thread's
// processor time (the language: 0.5 ms).
void BM_Set(benchmark::State& a_state, Settable a_settable) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session");
    return;
  }
  const std::string astrTask[2] = {SetTask(a_settable.strId, a_settable.strA), SetTask(a_settable.strId, a_settable.strB)};
  // A setting that another one's value (left by the cases before) now
  // refuses is not timed, and says so.
  std::string strStatus = Status(DriverEntry(astrTask[0].c_str()));
  if (strStatus == "success") strStatus = Status(DriverEntry(astrTask[1].c_str()));
  if (strStatus != "success") {
    a_state.SkipWithError(("not settable in this state: " + strStatus).c_str());
    DriverEntry(kEnd);
    return;
  }
  const std::string astrShown[2] = {a_settable.strShownA, a_settable.strShownB};
  const std::string strIdTag = "<id>" + a_settable.strId + "</id>";
  size_t i = 0;
  const double dCpu = ThreadCpuUs();
  for (auto _ : a_state) {
    if (!ExpectChanged(a_state, DriverEntry(astrTask[i & 1].c_str()), a_settable.strId, strIdTag, astrShown[i & 1]))
      break;
    i++;
  }
  a_state.counters["cpu_us"] = i ? (ThreadCpuUs() - dCpu) / (double)i : 0;
  // The setting goes back to the value it had, so that the cases after this
  // one find the state the settable list was found in.
  if (i & 1) DriverEntry(astrTask[1].c_str());
  DriverEntry(kEnd);
}

// The thread processor time of a_szTask's DriverEntry, in microseconds, and
// its reply.
const char* TimedEntry(const std::string& a_strTask, double* a_pdUs) {
  const double dCpu = ThreadCpuUs();
  const char* szReply = DriverEntry(a_strTask.c_str());
  *a_pdUs = ThreadCpuUs() - dCpu;
  return szReply;
}

double Median(std::vector<double> a_vec) {
  if (a_vec.empty()) return 0;
  std::nth_element(a_vec.begin(), a_vec.begin() + a_vec.size() / 2, a_vec.end());
  return a_vec[a_vec.size() / 2];
}

// What the bench knows of the settings a front end may set (less the
// language, timed against its own aim): the values each one's first report
// offered, and each one's value as the last reply that reported it showed.
// A set may change other settings as well (a preset sets its document
// type) and setting it back need not change them back, so the bench goes by
// what the replies show, not by the values the settings started with.
class SessionSettings {
 public:
  SessionSettings() {
    for (const Settable& settable : SettableSettings()) {
      if (settable.strId == "language") continue;
      const std::string strReport = DriverEntry(GetTask(settable.strId).c_str());
      const std::string strCurrent = Element(strReport, "valuecurrent");
      Setting setting{settable.strId, strCurrent, Candidates(strReport, strCurrent)};
      for (const std::string& str : {strCurrent, settable.strA, settable.strB})
        if (std::find(setting.vecValues.begin(), setting.vecValues.end(), str) == setting.vecValues.end())
          setting.vecValues.push_back(str);
      m_mapIndex[settable.strId] = m_vec.size();
      m_vec.push_back(setting);
    }
  }
  size_t Count() const { return m_vec.size(); }
  const std::string& Id(size_t a_sizet) const { return m_vec[a_sizet].strId; }
  const std::string& Value(size_t a_sizet) const { return m_vec[a_sizet].strValue; }
  // A value other than setting a_sizet's present one, taking its values in
  // turn from one call to the next.
  std::string Other(size_t a_sizet) {
    Setting& setting = m_vec[a_sizet];
    for (size_t k = 0; k < setting.vecValues.size(); k++) {
      const std::string& str = setting.vecValues[setting.sizetNext++ % setting.vecValues.size()];
      if (str != setting.strValue) return str;
    }
    return setting.strValue;
  }
  // Learns the value of every setting a reply reports (its first report of
  // each: the current one).
  void Learn(const char* a_szReply) {
    std::vector<bool> vecSeen(m_vec.size(), false);
    for (const char* sz = a_szReply ? strstr(a_szReply, "<id>") : nullptr; sz; sz = strstr(sz + 4, "<id>")) {
      const char* szEnd = strchr(sz + 4, '<');
      if (!szEnd) break;
      const auto it = m_mapIndex.find(std::string(sz + 4, szEnd));
      if (it == m_mapIndex.end() || vecSeen[it->second]) continue;
      vecSeen[it->second] = true;
      m_vec[it->second].strValue = ValueAt(sz);
    }
  }

 private:
  // The value a report shows (a_szAt is at its "<id>").
  static std::string ValueAt(const char* a_szAt) {
    return Element(std::string(a_szAt, strnlen(a_szAt, 4096)), "valuecurrent");
  }
  struct Setting {
    std::string strId, strValue;
    std::vector<std::string> vecValues;
    size_t sizetNext = 0;
  };
  std::vector<Setting> m_vec;
  std::map<std::string, size_t> m_mapIndex;
};

SessionSettings& Settings() {
  static SessionSettings s_sessionsettings;
  return s_sessionsettings;
}

// One timed set of a round and what became of it.
struct RoundSet {
  size_t sizetSetting;
  bool blAway;
  bool blAccepted;
  double dUs;
};

// A status a set may be refused with in the state other settings' values
// made (no deskew with an image address): not an accepted set, not
// counted.
bool RefusedInContext(const std::string& a_strStatus) {
  return a_strStatus == "badvalue" || a_strStatus == "notavailable" || a_strStatus == "readonly";
}

// One round: a_sizetSettings settings (at most) in a random order, each set
// away from its present value, and back to it once three further settings
// have gone away (at most four away at a time), so that every set is the
// first of its setting after other settings' sets: three to seven of them
// between a setting's away and back. Counted are the accepted sets, whose
// reply reports the setting at the value set. A set refused in the state
// the others made, one that changes nothing and one that a rule moves on
// are not (a back not counted is tried again later in the round); a reply
// with any other status fails the round: *a_pstrFailure says which. The
// sets done are returned.
std::vector<RoundSet> RunRound(size_t a_sizetSettings, std::mt19937* a_prng, std::string* a_pstrFailure) {
  SessionSettings& settings = Settings();
  std::vector<size_t> vecOrder(settings.Count());
  for (size_t i = 0; i < vecOrder.size(); i++) vecOrder[i] = i;
  std::shuffle(vecOrder.begin(), vecOrder.end(), *a_prng);
  vecOrder.resize(std::min(vecOrder.size(), a_sizetSettings));
  std::vector<RoundSet> vecSets;
  // The settings away, oldest first, with the value each goes back to.
  std::vector<std::pair<size_t, std::string>> vecAway;
  const auto set = [&](size_t a_sizet, bool a_blAway, const std::string& a_strValue) {
    double dUs = 0;
    const std::string strIdTag = "<id>" + settings.Id(a_sizet) + "</id>";
    const char* szReply = TimedEntry(SetTask(settings.Id(a_sizet), a_strValue), &dUs);
    const std::string strStatus = Status(szReply);
    const bool blReported = szReply && strstr(szReply, strIdTag.c_str());
    const bool blAccepted = strStatus == "success" && blReported && ShowsValue(szReply, strIdTag, a_strValue);
    settings.Learn(szReply);
    // A success that does not report the setting changed nothing: the
    // setting held that value already (a rule moved it unreported) or a
    // rule kept it; the bench asks what it holds. One that reports another
    // value had a rule move it on (a skew angle the cropping mode keeps at
    // 0).
    if (strStatus == "success" && !blReported) settings.Learn(DriverEntry(GetTask(settings.Id(a_sizet)).c_str()));
    else if (strStatus != "success" && !RefusedInContext(strStatus))
      *a_pstrFailure = "set of " + settings.Id(a_sizet) + " to " + a_strValue + ": " + strStatus;
    vecSets.push_back({a_sizet, a_blAway, blAccepted, dUs});
    return blAccepted;
  };
  const auto back = [&] {
    const std::pair<size_t, std::string> away = vecAway.front();
    vecAway.erase(vecAway.begin());
    // Another setting's set may have put it back already.
    if (settings.Value(away.first) != away.second && !set(away.first, false, away.second)) vecAway.push_back(away);
  };
  for (size_t sizet : vecOrder) {
    if (!a_pstrFailure->empty()) return vecSets;
    const std::string strBack = settings.Value(sizet), strAway = settings.Other(sizet);
    if (strAway != strBack && set(sizet, true, strAway)) vecAway.push_back({sizet, strBack});
    if (vecAway.size() > 3 && a_pstrFailure->empty()) back();
  }
  // The rest go back; one refused again and again stays where it is.
  for (int iTries = 0; !vecAway.empty() && iTries < 16 && a_pstrFailure->empty(); iTries++) back();
  return vecSets;
}

// Each setting's timed sets (thread processor time, us) away from the
// session's value and back, over every repetition of the case.
struct SetCosts {
  std::vector<double> vecAway, vecBack;
  size_t sizetNotCounted = 0;
};
std::vector<SetCosts> s_vecsetcosts;

// Every accepted set as the first of its setting after other settings'
// sets (RoundSets; one round an iteration); aim: each setting's median in
// each direction at most 40 us of the thread's processor time. Counters:
// worst_us, the highest of those medians in this repetition;
// round_worst_us, the median over rounds of each round's costliest set.
// The settings' figures over all repetitions are written at the end.
void BM_SetAfterOthers(benchmark::State& a_state) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success" || Settings().Count() == 0) {
    a_state.SkipWithError("no session or no settable setting");
    s_blFailed = true;
    return;
  }
  const size_t sizetCount = Settings().Count();
  static unsigned s_uSeed = 1;
  std::mt19937 rng(s_uSeed++);
  std::vector<SetCosts> vecsetcosts(sizetCount);
  if (s_vecsetcosts.size() != sizetCount) s_vecsetcosts.assign(sizetCount, SetCosts());
  std::vector<double> vecRoundWorst;
  size_t sizetNotCounted = 0;
  for (auto _ : a_state) {
    std::string strFailure;
    double dRoundWorst = 0;
    for (const RoundSet& roundset : RunRound(sizetCount, &rng, &strFailure)) {
      if (!roundset.blAccepted) {
        sizetNotCounted++;
        s_vecsetcosts[roundset.sizetSetting].sizetNotCounted++;
        continue;
      }
      SetCosts& setcosts = vecsetcosts[roundset.sizetSetting];
      (roundset.blAway ? setcosts.vecAway : setcosts.vecBack).push_back(roundset.dUs);
      dRoundWorst = std::max(dRoundWorst, roundset.dUs);
    }
    if (!strFailure.empty()) {
      fprintf(stderr, "%s\n", strFailure.c_str());
      a_state.SkipWithError(strFailure.c_str());
      s_blFailed = true;
      break;
    }
    vecRoundWorst.push_back(dRoundWorst);
  }
  DriverEntry(kEnd);
  double dWorst = 0;
  for (size_t i = 0; i < sizetCount; i++) {
    dWorst = std::max({dWorst, Median(vecsetcosts[i].vecAway), Median(vecsetcosts[i].vecBack)});
    for (int k = 0; k < 2; k++) {
      std::vector<double>& vecAll = k ? s_vecsetcosts[i].vecBack : s_vecsetcosts[i].vecAway;
      const std::vector<double>& vecThis = k ? vecsetcosts[i].vecBack : vecsetcosts[i].vecAway;
      vecAll.insert(vecAll.end(), vecThis.begin(), vecThis.end());
    }
  }
  a_state.counters["worst_us"] = dWorst;
  a_state.counters["round_worst_us"] = Median(vecRoundWorst);
  a_state.counters["not_counted"] = (double)sizetNotCounted;
}
BENCHMARK(BM_SetAfterOthers)->Unit(benchmark::kMillisecond);

// The costliest settings of BM_SetAfterOthers over all its repetitions:
// each one's median away and back (us), highest first.
void ReportSetAfterOthers() {
  SessionSettings& settings = Settings();
  if (s_vecsetcosts.size() != settings.Count()) return;
  std::vector<std::pair<double, size_t>> vecOrder;
  for (size_t i = 0; i < settings.Count(); i++) {
    const SetCosts& setcosts = s_vecsetcosts[i];
    if (setcosts.vecAway.empty() || setcosts.vecBack.empty()) {
      fprintf(stderr, "%s: no accepted set %s\n", settings.Id(i).c_str(), setcosts.vecAway.empty() ? "away" : "back");
      s_blFailed = true;
    }
    vecOrder.push_back({std::max(Median(setcosts.vecAway), Median(setcosts.vecBack)), i});
  }
  std::sort(vecOrder.rbegin(), vecOrder.rend());
  const size_t sizetShown = getenv("QVM_BENCH_ALL") ? vecOrder.size() : std::min<size_t>(12, vecOrder.size());
  fprintf(stderr,
          "set after other settings' sets, the costliest of %zu settings: median us away, back (sets counted away, "
          "back, not counted)\n",
          vecOrder.size());
  for (size_t k = 0; k < sizetShown; k++) {
    const SetCosts& setcosts = s_vecsetcosts[vecOrder[k].second];
    fprintf(stderr, "  %-32s %6.1f %6.1f  (%zu, %zu, %zu)\n", settings.Id(vecOrder[k].second).c_str(),
            Median(setcosts.vecAway), Median(setcosts.vecBack), setcosts.vecAway.size(), setcosts.vecBack.size(),
            setcosts.sizetNotCounted);
  }
}

// A change of the language after other work (a block of sets of eight
// other settings away and back, then a get of each), one change an
// iteration, alternating the two languages; aim: at most 0.3 ms of the
// thread's processor time (the case's time is that of the change alone).
void BM_LanguageAfterOtherWork(benchmark::State& a_state) {
  const Settable* psettableLanguage = nullptr;
  for (const Settable& settable : SettableSettings())
    if (settable.strId == "language") psettableLanguage = &settable;
  if (!psettableLanguage || Status(DriverEntry(kBegin)) != "success" || Settings().Count() == 0) {
    a_state.SkipWithError("no session, no language or no other settable setting");
    s_blFailed = true;
    return;
  }
  const Settable& language = *psettableLanguage;
  const std::string astrTask[2] = {SetTask(language.strId, language.strA), SetTask(language.strId, language.strB)};
  const std::string astrShown[2] = {language.strShownA, language.strShownB};
  const std::string strIdTag = "<id>" + language.strId + "</id>";
  std::mt19937 rng(7);
  size_t i = 0;
  std::vector<double> vecUs;
  for (auto _ : a_state) {
    std::string strFailure;
    const std::vector<RoundSet> vecSets = RunRound(8, &rng, &strFailure);
    if (!strFailure.empty()) {
      fprintf(stderr, "%s\n", strFailure.c_str());
      a_state.SkipWithError(strFailure.c_str());
      s_blFailed = true;
      break;
    }
    // A get of each setting set (one another setting's value made
    // unavailable answers so).
    for (const RoundSet& roundset : vecSets) {
      const std::string strStatus = Status(DriverEntry(GetTask(Settings().Id(roundset.sizetSetting)).c_str()));
      if (strStatus != "success" && strStatus != "notavailable")
        strFailure = "get of " + Settings().Id(roundset.sizetSetting) + ": " + strStatus;
    }
    if (!strFailure.empty()) {
      fprintf(stderr, "%s\n", strFailure.c_str());
      a_state.SkipWithError(strFailure.c_str());
      s_blFailed = true;
      break;
    }
    double dUs = 0;
    const char* szReply = TimedEntry(astrTask[i & 1], &dUs);
    Settings().Learn(szReply);
    if (!ExpectChanged(a_state, szReply, language.strId, strIdTag, astrShown[i & 1])) break;
    a_state.SetIterationTime(dUs / 1e6);
    vecUs.push_back(dUs);
    i++;
  }
  if (i & 1) Settings().Learn(DriverEntry(astrTask[1].c_str()));
  DriverEntry(kEnd);
  a_state.counters["median_us"] = Median(vecUs);
  a_state.counters["max_us"] = vecUs.empty() ? 0 : *std::max_element(vecUs.begin(), vecUs.end());
}
BENCHMARK(BM_LanguageAfterOtherWork)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A setmany of the first ten settable settings, alternating their two
// values (one transaction); aim: at most 500 us.
void BM_SetmanyTenAccepted(benchmark::State& a_state) {
  const std::vector<Settable>& vec = SettableSettings();
  if (vec.size() < 10 || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session or fewer than ten settable settings");
    s_blFailed = true;
    return;
  }
  std::string astrTask[2];
  for (int k = 0; k < 2; k++) {
    astrTask[k] = "<task id='00000000000000000006' reply='00000000000000000000'><setmany>";
    for (size_t i = 0; i < 10; i++)
      astrTask[k] += "<set><id>" + vec[i].strId + "</id><valuecurrent><![CDATA[" + (k ? vec[i].strB : vec[i].strA) +
                     "]]></valuecurrent></set>";
    astrTask[k] += "</setmany></task>";
  }
  size_t i = 0;
  for (auto _ : a_state)
    if (!Expect(a_state, DriverEntry(astrTask[i++ & 1].c_str()), "success")) break;
  DriverEntry(kEnd);
}
BENCHMARK(BM_SetmanyTenAccepted)->Unit(benchmark::kMicrosecond);

// A setmany refused for its last set's value, once the session has changed
// a setting (the whole setmany is undone); aim: at most 0.5 ms.
void BM_SetmanyRefusedAfterChange(benchmark::State& a_state) {
  const std::vector<Settable>& vec = SettableSettings();
  if (vec.size() < 10 || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session or fewer than ten settable settings");
    s_blFailed = true;
    return;
  }
  if (!Expect(a_state, DriverEntry(SetTask(vec[0].strId, vec[0].strA).c_str()), "success")) return;
  std::string strTask = "<task id='00000000000000000006' reply='00000000000000000000'><setmany>";
  for (size_t i = 1; i < 10; i++)
    strTask += "<set><id>" + vec[i].strId + "</id><valuecurrent><![CDATA[" + vec[i].strA + "]]></valuecurrent></set>";
  strTask += "<set><id>colorbrightness</id><valuecurrent>99999</valuecurrent></set></setmany></task>";
  for (auto _ : a_state)
    if (!Expect(a_state, DriverEntry(strTask.c_str()), "badvalue")) break;
  DriverEntry(kEnd);
}
BENCHMARK(BM_SetmanyRefusedAfterChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<Settable>& vec = SettableSettings();
  fprintf(stderr, "%zu settable settings\n", vec.size());
  if (vec.empty()) s_blFailed = true;
  for (const Settable& settable : vec) {
    benchmark::RegisterBenchmark(("BM_Get/" + settable.strId).c_str(), BM_Get, settable.strId)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_Set/" + settable.strId).c_str(), BM_Set, settable)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  ReportSetAfterOthers();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
