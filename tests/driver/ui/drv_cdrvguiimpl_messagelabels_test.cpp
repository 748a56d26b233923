// A failure message in the UI program carries the label text of its
// dialog, from the label table in the current language: the calibration's,
// the firmware download's, and the plain error text of the dialogs without
// a text of their own (texts caught from SendToGui).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guilink_seam.h"
#include "os_coslocale.h"

namespace {

std::mutex s_mutex;
std::vector<std::string> s_vecSent;

int Catch(const char* a_szText) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vecSent.push_back(a_szText ? a_szText : "");
  return 0;
}

std::vector<std::string> Sent() {
  std::lock_guard<std::mutex> lock(s_mutex);
  std::vector<std::string> vec;
  vec.swap(s_vecSent);
  return vec;
}

}  // namespace

TEST(UiMessageLabels, AFailureCarriesTheLabelTextOfItsDialog) {
  const struct {
    const char* szLanguage;
    int iDialog;          // calibrate 1, diagnostic 2, firmware download 3, power-up 5
    const char* szText;   // "messagecalibrationfailed", "messageerror" or "messagefwdownloadfailed"
  } acase[] = {
      {"en_usa", 1, "The calibration failed."},
      {"en_usa", 2, "Error"},
      {"en_usa", 3, "The firmware download failed."},
      {"en_usa", 5, "Error"},
      {"de_deu", 1, "Die Kalibrierung ist fehlgeschlagen."},
      {"de_deu", 2, "Fehler"},
      {"de_deu", 3, "Das Herunterladen der Firmware ist fehlgeschlagen."},
      {"de_deu", 5, "Fehler"},
  };
  DrvGuiSetSendHookForTest(&Catch);
  for (const auto& c : acase) {
    SCOPED_TRACE(std::string(c.szLanguage) + " dialog " + std::to_string(c.iDialog));
    DbTestDatabase database(0, true);
    ASSERT_EQ(g_poslocale->SetLanguage(c.szLanguage), OS_STS_SUCCESS);
    ASSERT_EQ(database->UpdateLabels(), OS_STS_SUCCESS);
    CDrvGuiImpl bridge(&database.Db(), nullptr, nullptr, "/nonexistent/scanpanel");
    bridge.SetShowUi(true);
    Sent();
    EXPECT_EQ(0, bridge.MessageManager((EDEVDLG)c.iDialog, (EDEVMSG)8, nullptr, 0, (EDEVBUTTONS)0, nullptr));
    std::string strError;
    for (const std::string& str : Sent())
      if (str.find("<messagetype>error</messagetype>") != std::string::npos) strError = str;
    EXPECT_NE(strError.find(std::string("<messagetype>error</messagetype>\n\t\t<text>") + c.szText + "</text>"),
              std::string::npos)
        << strError;
  }
  DrvGuiSetSendHookForTest(nullptr);
}
