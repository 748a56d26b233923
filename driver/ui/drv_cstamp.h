// drv_cstamp.h: the stamp text memory of the UI bridge. While the UI program
// edits the digital stamp's text it can have the current stamp text settings
// remembered and later put back, so that a cancelled edit leaves them as
// they were. One per bridge; the database is not owned.
#pragma once

#include <cstdint>

class CDatabase;

class CStamp {
 public:
  // Nothing remembered yet.
  explicit CStamp(CDatabase* a_pdatabase);
  // Frees the remembered texts (once).
  ~CStamp();
  CStamp(const CStamp&) = delete;
  CStamp& operator=(const CStamp&) = delete;

  // Drops the previous memory and remembers the fourteen stamp text
  // settings (texts of supported settings that are not empty, values of
  // supported ones). Answers 0.
  int RememberText();
  // True when a supported setting differs from the memory.
  bool CheckIfValuesChanged();
  // When anything differs, puts every remembered setting back (a text
  // not remembered becomes empty) and lets the rules react. Answers 0.
  int RestoreText();

 private:
  void Cleanup();
  CDatabase* m_pdatabase;
  char* m_aszText[9];
  int32_t m_ai32Value[5];
  bool m_blDestroyed;
};
