// Tests of reading the user-dirs file: a table of lines as a shell would
// read them (quoting, "$HOME", the last assignment counting) and of lines
// refused because a shell would run or expand something else; the desktop
// folder taken from the file named by XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os_coscfg.h"
#include "os_coscfg_userdirs.h"
#include "os_osenv.h"
#include "testsupport.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Runs OsCfgUserDirsParse on text held in memory, then COsCfg::GetSpecialFolder on files written
// beneath a temporary directory. The parser is given the home folder, /h/me, as an argument, so
// the table needs no environment; the fixture points HOME and XDG_CONFIG_HOME at the temporary
// directory before the folder test. A missing key and a refused line look alike to the parser's
// caller: false, with an empty string in the buffer. The folder test expects the same default
// folder in both cases.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

const char kKey[] = "XDG_DESKTOP_DIR";

TEST(UserDirs, ParsesAsTheShellWould) {
  struct Case {
    const char* what;
    // A std::string rather than a char pointer, so that the case with a NUL inside keeps the bytes
    // after it. Its length is given by hand there: 24 covers the 23 characters and the literal's
    // own closing NUL.
    std::string text;
    const char* expected;  // empty: not found
  };
  const Case cases[] = {
      {"the tool's own form", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/h/me/Desktop"},
      {"with braces", "XDG_DESKTOP_DIR=\"${HOME}/Schreibtisch\"\n", "/h/me/Schreibtisch"},
      {"absolute", "XDG_DESKTOP_DIR=\"/data/desk\"\n", "/data/desk"},
      {"unquoted", "XDG_DESKTOP_DIR=$HOME/Desk\n", "/h/me/Desk"},
      {"single quotes keep $HOME", "XDG_DESKTOP_DIR='/a/$HOME'\n", "/a/$HOME"},
      {"escapes in double quotes", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\\\\c\\$d\\x\"\n", "/h/me/a\"b\\c$d\\x"},
      {"escaped blank unquoted", "XDG_DESKTOP_DIR=$HOME/My\\ Desk\n", "/h/me/My Desk"},
      {"blank inside quotes", "XDG_DESKTOP_DIR=\"$HOME/My Desk\"\n", "/h/me/My Desk"},
      {"leading tilde", "XDG_DESKTOP_DIR=~/Desk\n", "/h/me/Desk"},
      {"lone dollar", "XDG_DESKTOP_DIR=\"/a$\"\n", "/a$"},
      {"comments, blanks, CR, export", "# c\n\n  export XDG_DESKTOP_DIR=\"/x\"  # note\r\n", "/x"},
      {"other keys ignored", "XDG_DOWNLOAD_DIR=\"/dl\"\nXDG_DESKTOP_DIRS=\"/no\"\n", ""},
      {"the last one counts", "XDG_DESKTOP_DIR=\"/one\"\nXDG_DESKTOP_DIR=\"/two\"\n", "/two"},
      {"no final newline", "XDG_DESKTOP_DIR=\"/end\"", "/end"},
      {"hash inside a word", "XDG_DESKTOP_DIR=/a#b\n", "/a#b"},
      {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "/h/me/"},
      // Refused: a shell would run or expand something else, or the value is no absolute path.
      {"empty", "XDG_DESKTOP_DIR=\"\"\n", ""},
      {"relative", "XDG_DESKTOP_DIR=\"Desk\"\n", ""},
      {"other variable", "XDG_DESKTOP_DIR=\"$USER/Desk\"\n", ""},
      {"longer name", "XDG_DESKTOP_DIR=\"$HOMEDIR/x\"\n", ""},
      {"other braces", "XDG_DESKTOP_DIR=\"${HOME:-/x}\"\n", ""},
      {"command substitution", "XDG_DESKTOP_DIR=\"$(id)\"\n", ""},
      {"back quotes", "XDG_DESKTOP_DIR=\"`id`\"\n", ""},
      {"second command", "XDG_DESKTOP_DIR=/a; rm x\n", ""},
      {"assignment for a command", "XDG_DESKTOP_DIR=/a cmd\n", ""},
      {"pipe", "XDG_DESKTOP_DIR=/a|cmd\n", ""},
      {"unterminated quote", "XDG_DESKTOP_DIR=\"/a\n/b\"\n", ""},
      {"continued line", "XDG_DESKTOP_DIR=/a\\\n/b\n", ""},
      {"another user's home", "XDG_DESKTOP_DIR=~root/x\n", ""},
      {"special parameter", "XDG_DESKTOP_DIR=\"/a$1\"\n", ""},
      {"a refused later line cancels", "XDG_DESKTOP_DIR=\"/one\"\nXDG_DESKTOP_DIR=\"$(id)\"\n", ""},
      {"a good later line wins", "XDG_DESKTOP_DIR=\"$(id)\"\nXDG_DESKTOP_DIR=\"/two\"\n", "/two"},
      {"nul byte", std::string("XDG_DESKTOP_DIR=\"/a\0b\"\n", 24), ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that a parser which returns false without clearing the buffer fails
    // the string comparison below.
    char out[64] = "junk";
    bool bl = OsCfgUserDirsParse(c.text.data(), c.text.size(), kKey, "/h/me", out, sizeof out);
    EXPECT_EQ(c.expected[0] != '\0', bl) << c.what;
    EXPECT_STREQ(c.expected, out) << c.what;
  }
}

TEST(UserDirs, BoundsAndBadArguments) {
  // The call further down that passes 20 bytes ends in the middle of "$HOME", with the closing
  // quote still to come. A parser running on to the string's NUL would find the folder and return
  // true.
  const std::string text = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  char out[14] = "junk";  // "/h/me/Desktop" needs 14
  EXPECT_TRUE(OsCfgUserDirsParse(text.data(), text.size(), kKey, "/h/me", out, sizeof out));
  EXPECT_STREQ("/h/me/Desktop", out);
  // One byte less, 13, has room for the path but not for its NUL. The call must fail and empty the
  // buffer, which still holds the path from the call before, rather than hand back a shortened
  // folder.
  EXPECT_FALSE(OsCfgUserDirsParse(text.data(), text.size(), kKey, "/h/me", out, sizeof out - 1));
  EXPECT_STREQ("", out);
  // Only the bytes given are read.
  EXPECT_FALSE(OsCfgUserDirsParse(text.data(), 20, kKey, "/h/me", out, sizeof out));
  EXPECT_FALSE(OsCfgUserDirsParse(nullptr, 0, kKey, "/h/me", out, sizeof out));
  EXPECT_FALSE(OsCfgUserDirsParse(text.data(), text.size(), "", "/h/me", out, sizeof out));
  EXPECT_FALSE(OsCfgUserDirsParse(text.data(), text.size(), kKey, "/h/me", nullptr, 0));
}

class UserDirsFileTest : public ::testing::Test {
 protected:
  // Has to stay ahead of the variables below: members are initialised in the order of declaration,
  // and two of them take their values from its path.
  TempDir m_tmp;
  ScopedEnv m_home{"HOME", m_tmp.path().c_str()};
  // Named here but not created, so the first lookups of the test find no file.
  ScopedEnv m_config{"XDG_CONFIG_HOME", (m_tmp / "config").c_str()};
  ScopedEnv m_desktop{"XDG_DESKTOP_DIR", nullptr};
  ScopedEnv m_sudo{"SUDO_USER", nullptr};

  std::string Folder(EOSSPECIALFOLDER a_e) {
    char out[512];
    COsCfg::GetSpecialFolder(out, sizeof out, a_e);
    return out;
  }
};

TEST_F(UserDirsFileTest, DesktopAndHomeFollowTheFile) {
  if (access("/usr/bin/xdg-user-dir", X_OK) != 0) GTEST_SKIP() << "the user-dir tool is not installed";
  // No file: the defaults.
  EXPECT_EQ(m_tmp.path() + "/Desktop", Folder(OS_SPECIALFOLDER_DESKTOP));
  EXPECT_EQ(m_tmp.path(), Folder(OS_SPECIALFOLDER_HOME));
  // The environment's own desktop folder, where the file names none.
  {
    ScopedEnv desktop("XDG_DESKTOP_DIR", "/env/desk");
    EXPECT_EQ("/env/desk", Folder(OS_SPECIALFOLDER_DESKTOP));
    // Home is the desktop folder's parent, not HOME: /env/desk gives /env although HOME still
    // names the temporary directory.
    EXPECT_EQ("/env", Folder(OS_SPECIALFOLDER_HOME));
  }
  ASSERT_EQ(0, mkdir((m_tmp / "config").c_str(), 0700));
  WriteFile(m_tmp / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  EXPECT_EQ(m_tmp.path() + "/Bureau", Folder(OS_SPECIALFOLDER_DESKTOP));
  EXPECT_EQ(m_tmp.path(), Folder(OS_SPECIALFOLDER_HOME));
  // The file is rewritten between lookups in one process, so a result remembered from an earlier
  // call would fail here.
  WriteFile(m_tmp / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/u/Desk\"\n");
  EXPECT_EQ("/srv/u/Desk", Folder(OS_SPECIALFOLDER_COMMONDESKTOP));
  EXPECT_EQ("/srv/u", Folder(OS_SPECIALFOLDER_COMMONHOME));
  // A refused line: the defaults again.
  WriteFile(m_tmp / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$(touch x)\"\n");
  EXPECT_EQ(m_tmp.path() + "/Desktop", Folder(OS_SPECIALFOLDER_DESKTOP));
  // Without XDG_CONFIG_HOME the file lies in ~/.config.
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ASSERT_EQ(0, mkdir((m_tmp / ".config").c_str(), 0700));
  // The refused line still lies in config/user-dirs.dirs, so this folder name can come from the
  // new file alone.
  WriteFile(m_tmp / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Skrivbord\"\n");
  EXPECT_EQ(m_tmp.path() + "/Skrivbord", Folder(OS_SPECIALFOLDER_DESKTOP));
}

}  // namespace
