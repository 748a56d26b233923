// The file layer's seam (os_fs.h): folders opened from a base with their
// flags (made with an exact mode, own, new, fresh, never above a held
// base); one plain name of a held folder opened under each option (a table
// of what stands at the name: a file, a link, a FIFO, another user's file,
// a second name, a file others may write); the one replace, removal of a
// tree that holds a link out, listing, copy, bounded reads, the .ini
// reader, the system reader and the status of each answer; and, as root
// beside another user (uid 65534), his step at the seam's moments between
// a check and its use.
#include "os_fs.h"

#include <fcntl.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os_osenv.h"
#include "os_trustrace.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using trustrace::AsOther;
using trustrace::HookScope;
using trustrace::kOtherUid;
using trustrace::Moment;

// Permission bits of what stands at the path itself, the sticky, setuid and setgid bits included;
// lstat reports a link, not its target. A failed look gives (mode_t)-1, which no value masked with
// 07777 can equal, so a comparison with an expected mode fails instead of passing by chance.
mode_t ModeOf(const std::string& a_str) {
  struct stat st;
  return lstat(a_str.c_str(), &st) == 0 ? st.st_mode & 07777 : (mode_t)-1;
}

// Looks with lstat, so a link that leads nowhere still counts as there. Any failure of the look,
// not just a missing name, answers false.
bool Exists(const std::string& a_str) {
  struct stat st;
  return lstat(a_str.c_str(), &st) == 0;
}

// A held folder for the scope's life.
struct Held {
  // Either a descriptor or the negative errno the open answered, kept as it came so that a test
  // can compare it after the holder is built.
  int iFd;
  explicit Held(int a_iFd) : iFd(a_iFd) {}
  ~Held() {
    // A refused open leaves a negative number here, and there is nothing to close for it.
    if (iFd >= 0) close(iFd);
  }
  // One holder for one descriptor: a copy would close the same number twice, and the second close
  // could hit a descriptor opened in between under that number.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

TEST(OsFsOpenDir, WalksMakesAndKeepsItsFlags) {
  TempDir tmp;
  // Set outright, since the chain check looks at the mode of the folders on the way and the result
  // must not hang on how the temporary folder was made.
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  Held top(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  ASSERT_GE(top.iFd, 0);
  // Made below a held base, each folder with the exact mode asked for.
  const mode_t umaskOld = umask(077);
  // The umask of 077 is in force for this call on purpose: a plain mkdir with 01777 would come out
  // as 01777 & ~077 = 01700, so finding 01777 on both "a" and "a/b" shows that the mode is applied
  // apart from the umask, on the folder in the middle too.
  Held made(OsFsOpenDir(top.iFd, "a/b", OS_FSDIR_MAKE, 01777));
  // The umask belongs to the whole process, so it goes back before the first ASSERT that could
  // leave the test early.
  umask(umaskOld);
  ASSERT_GE(made.iFd, 0);
  EXPECT_EQ(ModeOf(tmp / "a"), 01777u);
  EXPECT_EQ(ModeOf(tmp / "a/b"), 01777u);
  // 0777 lets others write without the sticky bit; 01777, which has it, was accepted above.
  EXPECT_EQ(OsFsOpenDir(top.iFd, "x", OS_FSDIR_MAKE, 0777), -EINVAL) << "a mode that fails the rule";
  EXPECT_EQ(OsFsOpenDir(top.iFd, "..", 0, 0), -EACCES) << "never above a held base";
  EXPECT_EQ(OsFsOpenDir(top.iFd, "/etc", 0, 0), -EINVAL);
  EXPECT_EQ(OsFsOpenDir(top.iFd, "missing", 0, 0), -ENOENT);
  // "a" was made with 01777 above. The chain accepts that on the way to "a/b", but OS_FSDIR_OWN
  // asks more of the last folder and refuses it, though this user owns it.
  EXPECT_EQ(OsFsOpenDir(top.iFd, "a", OS_FSDIR_OWN, 0), -EACCES) << "a folder of his left wider";
  Held own(OsFsOpenDir(top.iFd, "own", OS_FSDIR_NEW | OS_FSDIR_OWN, 0700));
  EXPECT_GE(own.iFd, 0);
  // OS_FSDIR_NEW never settles for a folder that is there already, not even one made by the same
  // caller with the same mode.
  EXPECT_EQ(OsFsOpenDir(top.iFd, "own", OS_FSDIR_NEW, 0700), -EEXIST);
  ASSERT_EQ(0, symlink("own", (tmp / "link").c_str()));
  EXPECT_EQ(OsFsOpenDir(top.iFd, "link", OS_FSDIR_NEW, 0700), -EEXIST) << "a link has the name too";
  Held linked(OsFsOpenDir(top.iFd, "link", 0, 0));
  EXPECT_GE(linked.iFd, 0) << "a link the chain allows is followed";
  EXPECT_EQ(OsFsOpenDir(top.iFd, "link", OS_FSDIR_BELOW, 0), -ELOOP) << "but not below a held base when asked";
  // The link stands in the middle of the path here, and OS_FSDIR_MAKE is set: the refusal has to
  // come before "n" is made, or the folder would appear inside "own", where the link leads.
  EXPECT_EQ(OsFsOpenDir(top.iFd, "link/n", OS_FSDIR_BELOW | OS_FSDIR_MAKE, 0755), -ELOOP);
  EXPECT_FALSE(Exists(tmp / "own/n")) << "nothing made behind the link";
  char szMade[64];
  Held fresh(OsFsOpenDir(top.iFd, ".work", OS_FSDIR_FRESH, 0700, szMade, sizeof(szMade)));
  ASSERT_GE(fresh.iFd, 0);
  // The five characters of ".work" and six more that the call adds: 5 + 6 = 11.
  EXPECT_EQ(strlen(szMade), 11u);
  EXPECT_EQ(std::string(szMade, 5), ".work");
  EXPECT_EQ(ModeOf(tmp / szMade), 0700u);
  // The name handed back and the descriptor must mean one folder, so the inode seen through each
  // is compared.
  struct stat stHeld, stNamed;
  ASSERT_EQ(0, fstat(fresh.iFd, &stHeld));
  ASSERT_EQ(0, stat((tmp / szMade).c_str(), &stNamed));
  EXPECT_EQ(stHeld.st_ino, stNamed.st_ino);
}

TEST(OsFsOpenDir, CallerDirHoldsTheFolderAndFollowsALinkOnlyWhenAsked) {
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir((tmp / "d").c_str(), 0700));
  WriteFile(tmp / "d/f.txt", "x");
  // The link's text is relative, so it leads from the temporary folder into "d". The two opens
  // below then differ in both the folder held and the name left over.
  ASSERT_EQ(0, symlink("d/f.txt", (tmp / "l").c_str()));
  OsFsCallerDir dir;
  // Without a flag the folder that holds the link is opened and the link's own name is handed
  // back, leaving it to the next open to refuse the link.
  ASSERT_EQ(0, OsFsOpenCallerDir((tmp / "l").c_str(), 0, &dir));
  EXPECT_STREQ(dir.szName, "l");
  EXPECT_EQ(OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, 0), -ELOOP) << "a link at the name is never followed";
  // The descriptor in the struct is the test's to close, and that must happen before the next call
  // fills the same struct again.
  close(dir.iDir);
  // With OS_FSDIR_LASTLINK the link is resolved first: the folder held is now "d" and the name is
  // the target's, "f.txt", so the read below meets a regular file and no link.
  ASSERT_EQ(0, OsFsOpenCallerDir((tmp / "l").c_str(), OS_FSDIR_LASTLINK, &dir));
  EXPECT_STREQ(dir.szName, "f.txt");
  EXPECT_TRUE(dir.blTrusted);
  std::string str;
  EXPECT_EQ(OsFsReadAt(dir.iDir, dir.szName, 0, 16, &str), 1);
  close(dir.iDir);
  // A trailing slash leaves no last name to hand back, so the path is refused.
  EXPECT_EQ(OsFsOpenCallerDir((tmp.path() + "/").c_str(), 0, &dir), -EINVAL);
}

// What stands at the name, the options, and what OsFsOpenAt must answer.
struct OpenCase {
  // Labels the row in messages. The name on disk is made from the row's index instead.
  const char* szName;
  // Gets the full path. It may leave nothing there, and some rows also put a helper file beside
  // it, such as ".first" or ".target".
  std::function<void(const std::string&)> make;  // puts it at the path
  unsigned uOpts;
  // Otherwise the exact negative errno.
  int iWant;  // 0: a descriptor
  bool blNeedsRoot;
};

TEST(OsFsOpenAt, EachOptionRefusesWhatItMust) {
  // Builds the maker for a given mode. The chmod after the write is needed because the umask could
  // strip bits such as the write bit for others in 0646.
  const auto file = [](mode_t a_mode) {
    return [a_mode](const std::string& a_str) {
      WriteFile(a_str, "content");
      ASSERT_EQ(0, chmod(a_str.c_str(), a_mode));
    };
  };
  const auto other = [](const std::string& a_str) {
    WriteFile(a_str, "content");
    ASSERT_EQ(0, chown(a_str.c_str(), kOtherUid, kOtherUid));
  };
  // A hard link: the path and its ".first" neighbour are one inode with a link count of 2, which
  // is what the one-name options look at.
  const auto twoNames = [](const std::string& a_str) {
    WriteFile(a_str + ".first", "content");
    ASSERT_EQ(0, chmod((a_str + ".first").c_str(), 0644));
    ASSERT_EQ(0, link((a_str + ".first").c_str(), a_str.c_str()));
  };
  const auto symlinkTo = [](const std::string& a_str) {
    WriteFile(a_str + ".target", "content");
    ASSERT_EQ(0, symlink((a_str + ".target").c_str(), a_str.c_str()));
  };
  const auto fifo = [](const std::string& a_str) { ASSERT_EQ(0, mkfifo(a_str.c_str(), 0644)); };
  const auto none = [](const std::string&) {};
  // Rows are read in groups. The same file is opened under different options to show which one
  // refuses: two names pass plainly but fail under OS_FSFILE_TRUSTED and OS_FSFILE_ONELINK, and
  // mode 0646 fails under OS_FSFILE_TRUSTED but passes under OS_FSFILE_OURS, which still refuses
  // another user's file. A link and a FIFO are refused even with no option at all.
  const OpenCase acase[] = {
      {"plain", file(0644), 0, 0, false},
      {"trusted", file(0644), OS_FSFILE_TRUSTED, 0, false},
      {"missing", none, 0, -ENOENT, false},
      {"created", none, OS_FSFILE_CREATE, 0, false},
      {"new over a file", file(0644), OS_FSFILE_NEW, -EEXIST, false},
      {"link", symlinkTo, 0, -ELOOP, false},
      {"link, create", symlinkTo, OS_FSFILE_CREATE, -ELOOP, false},
      {"fifo", fifo, 0, -ELOOP, false},
      {"others write", file(0646), OS_FSFILE_TRUSTED, -EACCES, false},
      {"two names", twoNames, OS_FSFILE_TRUSTED, -EACCES, false},
      {"two names, one link", twoNames, OS_FSFILE_ONELINK, -EACCES, false},
      {"two names, plain", twoNames, 0, 0, false},
      {"his, own", other, OS_FSFILE_OWN, -EACCES, true},
      {"his, trusted", other, OS_FSFILE_TRUSTED, -EACCES, true},
      {"his, ours", other, OS_FSFILE_OURS, -EACCES, true},
      {"others write, ours", file(0646), OS_FSFILE_OURS, 0, false},
  };
  TempDir tmp;
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  ASSERT_GE(dir.iFd, 0);
  for (const OpenCase& c : acase) {
    // Giving a file to another user takes root. Just these rows are passed over, so the rest of
    // the table still runs for an ordinary user.
    if (c.blNeedsRoot && geteuid() != 0) {
      std::cout << "skipped (needs root): " << c.szName << "\n";
      continue;
    }
    // The reference points into the array, so the difference is the row's index: f0, f1 and so on.
    // Each row gets a name of its own, so nothing an earlier row left can stand there.
    const std::string strName = std::string("f") + std::to_string(&c - acase);
    c.make(tmp / strName);
    // O_TRUNC is asked for in every row on purpose. If the file were cut as part of the open,
    // before the checks, a refused file would already be empty, and the look at its content below
    // would show it.
    const int iFd = OsFsOpenAt(dir.iFd, strName.c_str(), O_RDWR | O_TRUNC, c.uOpts, 0600);
    if (c.iWant == 0) {
      EXPECT_GE(iFd, 0) << c.szName << " " << iFd;
    } else {
      EXPECT_EQ(iFd, c.iWant) << c.szName;
      struct stat st;
      // Looks at the entry itself, so rows with a link, a FIFO or nothing at the name are passed
      // over; ReadFile on a FIFO could wait for a writer.
      if (lstat((tmp / strName).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        EXPECT_EQ(ReadFile(tmp / strName), "content") << c.szName << ": a refused file is never cut";
      }
    }
    if (iFd >= 0) close(iFd);
  }
  // A slash or ".." makes it no plain name. Both are refused as bad arguments whether or not
  // anything stands there.
  EXPECT_EQ(OsFsOpenAt(dir.iFd, "a/b", O_RDONLY, 0), -EINVAL);
  EXPECT_EQ(OsFsOpenAt(dir.iFd, "..", O_RDONLY, 0), -EINVAL);
}

TEST(OsFsReplaceAt, ReplacesWholeAndNeverFollowsALink) {
  TempDir tmp;
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  ASSERT_GE(dir.iFd, 0);
  WriteFile(tmp / "kept", "old");
  ASSERT_EQ(0, chmod((tmp / "kept").c_str(), 0640));
  // No mode is given, so the new content takes over the 0640 of the file it replaces.
  EXPECT_EQ(OsFsReplaceAt(dir.iFd, "kept", "new", 3), 0);
  EXPECT_EQ(ReadFile(tmp / "kept"), "new");
  EXPECT_EQ(ModeOf(tmp / "kept"), 0640u) << "the old file's mode";
  EXPECT_EQ(OsFsReplaceAt(dir.iFd, "exact", "e", 1, OS_FSREPLACE_NOSYNC, 0604), 0);
  EXPECT_EQ(ModeOf(tmp / "exact"), 0604u);
  WriteFile(tmp / "target", "target");
  ASSERT_EQ(0, symlink("target", (tmp / "link").c_str()));
  // The link itself gives way to a regular file with the new content. Writing through it would
  // have changed "target" instead.
  EXPECT_EQ(OsFsReplaceAt(dir.iFd, "link", "through?", 8), 0);
  EXPECT_EQ(ReadFile(tmp / "target"), "target");
  EXPECT_EQ(ReadFile(tmp / "link"), "through?");
  // OS_FSREPLACE_NEW turns the replace into a create: an existing name is an error, and its
  // content stays.
  EXPECT_EQ(OsFsReplaceAt(dir.iFd, "kept", "x", 1, OS_FSREPLACE_NEW), -EEXIST);
  EXPECT_EQ(ReadFile(tmp / "kept"), "new");
  {
    // The inner block ends the object's life before the name is looked at, since dropping it
    // without Commit is the case under test.
    COsFsReplace replace(dir.iFd, "streamed");
    EXPECT_EQ(replace.Write("ab", 2), 0);
    EXPECT_EQ(replace.Write("cd", 2), 0);
  }  // gone without Commit: nothing at the name
  EXPECT_FALSE(Exists(tmp / "streamed"));
  // A second writer for the same name starts from nothing: after Commit the file holds "ab" and
  // none of the "abcd" that was dropped above.
  COsFsReplace replace(dir.iFd, "streamed");
  EXPECT_EQ(replace.Write("ab", 2), 0);
  EXPECT_EQ(replace.Commit(), 0);
  EXPECT_EQ(ReadFile(tmp / "streamed"), "ab");
  std::vector<OsFsEntry> vec;
  ASSERT_GE(OsFsListAt(dir.iFd, 100, &vec), 0);
  // Neither the committed replaces, nor the refused one, nor the dropped one may leave a working
  // file behind in the folder.
  for (const OsFsEntry& e : vec) EXPECT_EQ(e.strName.find(".tmp"), std::string::npos) << "left: " << e.strName;
  EXPECT_EQ(OsFsCopyAt(dir.iFd, "kept", OS_FSFILE_TRUSTED, dir.iFd, "copy"), 0);
  EXPECT_EQ(ReadFile(tmp / "copy"), "new");
  // A new link is needed, because "link" has been a regular file since the replace above.
  ASSERT_EQ(0, symlink("target", (tmp / "link2").c_str()));
  // The source is refused before the destination is touched, so "copy" keeps the content of the
  // earlier copy.
  EXPECT_EQ(OsFsCopyAt(dir.iFd, "link2", 0, dir.iFd, "copy"), -ELOOP);
  EXPECT_EQ(ReadFile(tmp / "copy"), "new");
}

TEST(OsFsRemoveAt, RemovesATreeAndNothingALinkInItLeadsTo) {
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "outside").c_str(), 0700));
  WriteFile(tmp / "outside/keep.txt", "keep");
  ASSERT_EQ(0, mkdir((tmp / "held").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "held/tree").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "held/tree/sub").c_str(), 0700));
  WriteFile(tmp / "held/tree/sub/f", "f");
  // The bait: a link inside the tree to a folder beside the held one. A removal that followed it
  // would delete keep.txt.
  ASSERT_EQ(0, symlink((tmp / "outside").c_str(), (tmp / "held/tree/out").c_str()));
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "held").c_str(), 0, 0));
  ASSERT_GE(dir.iFd, 0);
  EXPECT_EQ(OsFsRemoveAt(dir.iFd, "tree"), -ENOTEMPTY) << "a folder's tree only when asked";
  struct stat stOther;
  ASSERT_EQ(0, lstat((tmp / "outside").c_str(), &stOther));
  // The stat passed in says which object the caller means. This one describes "outside", not
  // "tree", so the call answers -ESTALE and does not go by the name alone.
  EXPECT_EQ(OsFsRemoveAt(dir.iFd, "tree", OS_FSREMOVE_TREE, &stOther), -ESTALE);
  EXPECT_EQ(OsFsRemoveAt(dir.iFd, "tree", OS_FSREMOVE_TREE), 0);
  EXPECT_FALSE(Exists(tmp / "held/tree"));
  EXPECT_EQ(ReadFile(tmp / "outside/keep.txt"), "keep");
  // A missing name counts as removed, so a caller may repeat a removal without treating the second
  // answer as an error.
  EXPECT_EQ(OsFsRemoveAt(dir.iFd, "tree"), 0) << "gone already";
  // Without options: an empty folder, and a link as itself.
  ASSERT_EQ(0, mkdir((tmp / "held/empty").c_str(), 0700));
  EXPECT_EQ(OsFsRemoveAt(dir.iFd, "empty"), 0);
  EXPECT_FALSE(Exists(tmp / "held/empty"));
  ASSERT_EQ(0, symlink((tmp / "outside").c_str(), (tmp / "held/link").c_str()));
  EXPECT_EQ(OsFsRemoveAt(dir.iFd, "link"), 0);
  EXPECT_FALSE(Exists(tmp / "held/link"));
  EXPECT_EQ(ReadFile(tmp / "outside/keep.txt"), "keep");
  WriteFile(tmp / "held/a", "a");
  // A null name means the content of the held folder. The listing through the same descriptor then
  // counts 0 entries.
  EXPECT_EQ(OsFsRemoveAt(dir.iFd, nullptr, OS_FSREMOVE_TREE), 0);
  std::vector<OsFsEntry> vec;
  EXPECT_EQ(OsFsListAt(dir.iFd, 10, &vec), 0);
  if (geteuid() == 0) {
    WriteFile(tmp / "held/his", "his");
    // Root could delete this file without trouble, so the refusal comes from OS_FSREMOVE_OWN and
    // not from the kernel's permissions.
    ASSERT_EQ(0, lchown((tmp / "held/his").c_str(), kOtherUid, kOtherUid));
    EXPECT_EQ(OsFsRemoveAt(dir.iFd, "his", OS_FSREMOVE_OWN), -EACCES);
    EXPECT_TRUE(Exists(tmp / "held/his"));
  }
}

// Where the user's own folder in a shared one lands, by what stands at its
// name and how the shared folder is kept.
TEST(OsFsOpenUserDir, TakesOnlyHisOwnFolderAndGoesHomeWhereTheSharedOneFails) {
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  // The fallback place lies under HOME. Pointing it into the temporary folder keeps the test out
  // of the real home; nothing here makes that folder, so landing there also needs it made on the
  // way.
  testsupport::ScopedEnv home("HOME", (tmp / "home").c_str());
  const std::string strName = ".user." + std::to_string(geteuid());
  const struct {
    const char* szWhat;
    mode_t modeShared;                    // the shared folder's mode
    std::function<void(const std::string&)> put;  // what stands at the name
    unsigned uFlags;
    int iWant;               // 0: held
    const char* szLands;     // where, below tmp ("~" the home place); its name follows
    bool blFresh;            // under a fresh name beside the one asked for
  } acase[] = {
      {"made when missing", 01777, [](const std::string&) {}, OS_FSDIR_MAKE, 0, "s", false},
      {"missing, not made", 01777, [](const std::string&) {}, 0, -ENOENT, "", false},
      {"a file at the name", 01777, [](const std::string& a_str) { WriteFile(a_str, "x"); }, OS_FSDIR_MAKE, 0, "s",
       true},
      {"his folder left wider", 01777, [](const std::string& a_str) { ASSERT_EQ(0, mkdir(a_str.c_str(), 0755)); },
       OS_FSDIR_MAKE, 0, "s", true},
      {"a link at the name", 01777, [&](const std::string& a_str) {
         ASSERT_EQ(0, mkdir((tmp / "his").c_str(), 0700));
         ASSERT_EQ(0, symlink((tmp / "his").c_str(), a_str.c_str()));
       },
       OS_FSDIR_MAKE, 0, "s", true},
      {"a shared folder others may write without the sticky bit", 0777, [](const std::string&) {}, OS_FSDIR_MAKE, 0,
       "~", false},
  };
  int i = 0;
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // One shared folder for each row, s0, s1 and so on, in table order. The check after the loop
    // names "s3" outright, so a row put in before "his folder left wider" shifts it.
    const std::string strShared = tmp / ("s" + std::to_string(i++));
    ASSERT_EQ(0, mkdir(strShared.c_str(), 0700));
    // mkdir is subject to the umask, which could strip the write bits that 0777 and 01777 are here
    // for.
    ASSERT_EQ(0, chmod(strShared.c_str(), c.modeShared));
    c.put(strShared + "/" + strName);
    char szPath[PATH_MAX];
    Held held(OsFsOpenUserDir(strShared.c_str(), strName.c_str(), c.uFlags, szPath, sizeof(szPath)));
    if (c.iWant) {
      EXPECT_EQ(held.iFd, c.iWant);
      continue;
    }
    ASSERT_GE(held.iFd, 0);
    // The fallback repeats the whole absolute path of the shared folder below the home place: for
    // a shared folder /t/s5 it is /t/home/.scannerlogs/t/s5. Two shared folders therefore never
    // meet in one fallback folder.
    const std::string strFolder = c.szLands[0] == '~' ? tmp / "home/.scannerlogs" + strShared : strShared;
    const std::string strPath = szPath;
    // The asked-for name must start the last part in every case that lands. With a fresh name, 7
    // characters follow it: ".user.0" has 7, so its fresh form has 14.
    EXPECT_EQ(strPath.substr(0, strFolder.size() + 1 + strName.size()), strFolder + "/" + strName);
    EXPECT_EQ(strPath.size(), strFolder.size() + 1 + strName.size() + (c.blFresh ? 7 : 0)) << strPath;
    EXPECT_EQ(ModeOf(strPath), 0700u);
    struct stat stHeld, stNamed;
    ASSERT_EQ(0, fstat(held.iFd, &stHeld));
    // Looks at the path without following a link, so the path handed back must be the held folder
    // itself and not a link to it.
    ASSERT_EQ(0, lstat(strPath.c_str(), &stNamed));
    EXPECT_EQ(stHeld.st_ino, stNamed.st_ino);
    // Stays empty when the user's folder landed in the shared one, under a fresh name too. It is
    // filled when the shared folder was given up for the home place.
    EXPECT_EQ(std::string(OsFsRefusedFolder()), c.szLands[0] == '~' ? strShared : std::string()) << "the folder passed over";
    // Every process of his takes the same folder.
    char szAgain[PATH_MAX];
    // Called again with the same arguments while the first folder is still held. For the rows with
    // a fresh name this means finding the one made before instead of making another.
    Held again(OsFsOpenUserDir(strShared.c_str(), strName.c_str(), c.uFlags, szAgain, sizeof(szAgain)));
    EXPECT_GE(again.iFd, 0);
    EXPECT_EQ(std::string(szAgain), strPath);
  }
  // Row 3 had a 0755 folder at the name. The call went to a fresh name beside it and left the old
  // folder as it was.
  EXPECT_EQ(ModeOf(tmp / ("s3/" + strName)), 0755u) << "his folder left wider is never narrowed";
}

TEST(OsFsMakeLogDir, MakesANewOwnFolderCountingTheStampOnAndGoesHomeWhereTheParentFails) {
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  testsupport::ScopedEnv home("HOME", (tmp / "home").c_str());
  ASSERT_EQ(0, mkdir((tmp / "logs").c_str(), 01777));
  char szPath[PATH_MAX];
  // The parent is given with a trailing slash here and without one below; the path handed back has
  // a single slash either way.
  Held first(OsFsMakeLogDir((tmp / "logs/").c_str(), "20261217_120000_000", szPath, sizeof(szPath)));
  ASSERT_GE(first.iFd, 0);
  EXPECT_EQ(std::string(szPath), tmp / "logs/log.20261217_120000_000");
  EXPECT_EQ(ModeOf(szPath), 0700u);
  EXPECT_STREQ(OsFsRefusedFolder(), "");
  // A name taken (by anything, a link too) is never entered: the stamp counts on.
  ASSERT_EQ(0, symlink((tmp / "home").c_str(), (tmp / "logs/log.20261217_120000_001").c_str()));
  // Same stamp as the first call: ..._000 is taken by the first folder and ..._001 by the link
  // just planted, so the count ends at ..._002.
  Held second(OsFsMakeLogDir((tmp / "logs").c_str(), "20261217_120000_000", szPath, sizeof(szPath)));
  ASSERT_GE(second.iFd, 0);
  EXPECT_EQ(std::string(szPath), tmp / "logs/log.20261217_120000_002");
  // A missing parent is an error for the caller. The home place steps in for a parent that exists
  // but fails the rule, as "open" does below.
  EXPECT_EQ(OsFsMakeLogDir((tmp / "missing").c_str(), "20261217_120000_000", szPath, sizeof(szPath)), -ENOENT);
  // The stamp must have the expected form, since the counting works on its digits.
  EXPECT_EQ(OsFsMakeLogDir((tmp / "logs").c_str(), "00", szPath, sizeof(szPath)), -EINVAL);
  // A parent others may write without the sticky bit: his own place for it.
  ASSERT_EQ(0, mkdir((tmp / "open").c_str(), 0700));
  // mkdir made it 0700; the chmod adds write access for group and others without the sticky bit,
  // whatever the umask.
  ASSERT_EQ(0, chmod((tmp / "open").c_str(), 0777));
  Held home1(OsFsMakeLogDir((tmp / "open").c_str(), "20261217_120000_000", szPath, sizeof(szPath)));
  ASSERT_GE(home1.iFd, 0);
  EXPECT_EQ(std::string(szPath), tmp / "home/.scannerlogs" + (tmp / "open/log.20261217_120000_000"));
  EXPECT_EQ(std::string(OsFsRefusedFolder()), tmp / "open") << "the folder passed over";
  EXPECT_FALSE(Exists(tmp / "open/log.20261217_120000_000"));
  struct stat stHeld, stNamed;
  ASSERT_EQ(0, fstat(home1.iFd, &stHeld));
  ASSERT_EQ(0, lstat(szPath, &stNamed));
  EXPECT_EQ(stHeld.st_ino, stNamed.st_ino);
}

TEST(OsFsOpenFreshAt, MakesANewFileUnderANameNobodyForesaw) {
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  Held top(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  ASSERT_GE(top.iFd, 0);
  char szA[64], szB[64];
  // Both calls ask for the same prefix. Each must make its own file and hand back its own name:
  // "exp" and six more characters, 3 + 6 = 9.
  Held a(OsFsOpenFreshAt(top.iFd, "exp", O_RDWR, 0600, szA, sizeof(szA)));
  Held b(OsFsOpenFreshAt(top.iFd, "exp", O_RDWR, 0600, szB, sizeof(szB)));
  ASSERT_GE(a.iFd, 0);
  ASSERT_GE(b.iFd, 0);
  EXPECT_EQ(strlen(szA), 9u);
  EXPECT_EQ(std::string(szA, 3), "exp");
  EXPECT_STRNE(szA, szB);
  EXPECT_EQ(ModeOf(tmp / szA), 0600u);
  EXPECT_EQ(write(a.iFd, "x", 1), 1);
  EXPECT_EQ(ReadFile(tmp / szA), "x");
  // Too small by two: the name takes 9 characters and a closing zero, 10 bytes, and a name cut
  // short would not lead to the file.
  char szSmall[8];
  EXPECT_EQ(OsFsOpenFreshAt(top.iFd, "exp", O_RDWR, 0600, szSmall, sizeof(szSmall)), -ENAMETOOLONG);
  EXPECT_EQ(OsFsOpenFreshAt(top.iFd, "a/b", O_RDWR, 0600, szA, sizeof(szA)), -EINVAL);
}

TEST(OsFsListAt, ListsSortedAndBounded) {
  TempDir tmp;
  // Written out of order, so that the order found below comes from the listing's sorting.
  for (const char* sz : {"c", "a", "b"}) WriteFile(tmp / sz, sz);
  ASSERT_EQ(0, symlink("a", (tmp / "d").c_str()));
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  std::vector<OsFsEntry> vec;
  // The answer is the number of entries, and the link "d" counts as one.
  ASSERT_EQ(OsFsListAt(dir.iFd, 10, &vec), 4);
  EXPECT_EQ(vec[0].strName, "a");
  EXPECT_EQ(vec[3].strName, "d");
  EXPECT_TRUE(S_ISLNK(vec[3].st.st_mode)) << "an entry as itself";
  // Four entries against a bound of two. The vector still holds two of them, so a caller must go
  // by the answer and not by a filled vector.
  EXPECT_EQ(OsFsListAt(dir.iFd, 2, &vec), -E2BIG);
  EXPECT_EQ(vec.size(), 2u);
}

TEST(OsFsRead, BoundsEveryReadAndTheSystemReaderItsTrees) {
  TempDir tmp;
  WriteFile(tmp / "ten", "0123456789");
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  std::string str;
  // The bound is inclusive: ten bytes fit a bound of 10. With 9 the read is refused outright and
  // the string emptied, so no caller takes a part for the whole.
  EXPECT_EQ(OsFsReadAt(dir.iFd, "ten", 0, 10, &str), 10);
  EXPECT_EQ(OsFsReadAt(dir.iFd, "ten", 0, 9, &str), -EFBIG);
  EXPECT_TRUE(str.empty());
  // Files under /proc commonly report a size of 0, so a reader that went by the size would come
  // back with nothing.
  EXPECT_GT(OsFsReadSystem("/proc/self/status", 1 << 20, &str), 0);
  EXPECT_NE(str.find("Pid:"), std::string::npos);
  // OS_FSSYS_LINK reads the text of the link, here the absolute path of the running program, and
  // does not open what it leads to.
  EXPECT_GT(OsFsReadSystem("/proc/self/exe", 4096, &str, OS_FSSYS_LINK), 0);
  EXPECT_EQ(str[0], '/');
  // A mask unlikely to be the one in force already, so that the answer must come from the process.
  // It is put back at once because the mask is shared by the whole process.
  const mode_t modeMask = umask(027);
  EXPECT_EQ(OsFsCreationMask(), (mode_t)027);
  umask(modeMask);
  // The file exists and was read above, so the refusal is about where it lies. The two paths below
  // begin in a permitted tree but would leave it through "..".
  EXPECT_EQ(OsFsReadSystem((tmp / "ten").c_str(), 100, &str), -EINVAL);
  EXPECT_EQ(OsFsReadSystem("/proc/../tmp/x", 100, &str), -EINVAL);
  EXPECT_EQ(OsFsReadSystem("/etc/../tmp", 100, &str), -EINVAL);
}

// The kernel's folders are listed by their paths, and only theirs.
TEST(OsFsListSystem, ListsAFolderOfTheSystemsTreesOnly) {
  TempDir tmp;
  WriteFile(tmp / "held", "x");
  Held file(open((tmp / "held").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(file.iFd, 0);
  std::vector<OsFsEntry> vec;
  ASSERT_GT(OsFsListSystem(("/proc/" + std::to_string(getpid()) + "/fd").c_str(), 1 << 16, &vec), 0);
  bool blFound = false;
  // The entries of a process's fd folder are named by descriptor number, so the open file shows up
  // under its own.
  for (const OsFsEntry& e : vec) blFound = blFound || e.strName == std::to_string(file.iFd);
  EXPECT_TRUE(blFound) << "the descriptor held open";
  EXPECT_EQ(OsFsListSystem(tmp.path().c_str(), 100, &vec), -EINVAL);
  EXPECT_EQ(OsFsListSystem("/proc/../tmp", 100, &vec), -EINVAL);
  EXPECT_EQ(OsFsListSystem("/proc/self/status", 100, &vec), -ENOTDIR);
  // At least the file opened above and the descriptor used for the listing are open, so a bound of
  // 1 is passed. One entry is left in the vector.
  EXPECT_EQ(OsFsListSystem("/proc/self/fd", 1, &vec), -E2BIG);
  EXPECT_EQ(vec.size(), 1u);
  // a process's links lead out of the kernel's trees: read, never followed
  std::string strRead;
  EXPECT_EQ(OsFsListSystem("/proc/self/cwd", 100, &vec), -ELOOP);
  EXPECT_EQ(OsFsReadSystem("/proc/self/root/etc/hostname", 100, &strRead), -ELOOP);
  // The same link twice: as a file it is refused, and with OS_FSSYS_LINK its text is handed back.
  // The kernel gives the resolved path there, so the comparison needs a temporary path with no
  // link in it.
  EXPECT_EQ(OsFsReadSystem(("/proc/self/fd/" + std::to_string(file.iFd)).c_str(), 100, &strRead), -ELOOP);
  EXPECT_GT(OsFsReadSystem(("/proc/self/fd/" + std::to_string(file.iFd)).c_str(), 4096, &strRead, OS_FSSYS_LINK), 0);
  EXPECT_EQ(strRead, tmp / "held");
  // /dev holds folders every user writes in: a link there is not listed.
  char szShm[] = "/dev/shm/qvm-listXXXXXX";
  // Skips just what follows; the checks above have run by then.
  if (!mkdtemp(szShm)) GTEST_SKIP() << "no /dev/shm to plant a link in";
  // mkdtemp makes the folder 0700, so it has to be widened to resemble a shared one.
  ASSERT_EQ(0, chmod(szShm, 01777)) << "a folder every user writes in, as /dev/shm";
  const std::string strLink = std::string(szShm) + "/link";
  ASSERT_EQ(0, symlink(tmp.path().c_str(), strLink.c_str()));
  ASSERT_EQ(0, mkdir((tmp / "below").c_str(), 0700));
  // Just a negative answer is asked for here, not a particular errno.
  EXPECT_LT(OsFsListSystem(strLink.c_str(), 100, &vec), 0);
  EXPECT_LT(OsFsReadSystem(strLink.c_str(), 100, &strRead), 0);
  EXPECT_GT(OsFsListSystem(szShm, 100, &vec), 0) << "the folder itself is listed";
  // Another user's link at an earlier name is not followed, nor is his
  // folder there taken.
  if (geteuid() == 0 && lchown(strLink.c_str(), 65534, 65534) == 0) {
    // Both "below" and "held" exist behind the link, so a refusal cannot come from a missing
    // entry. One is a folder and one a file, tried with the lister and the reader alike.
    for (const std::string& str : {strLink + "/below", strLink + "/held"}) {
      EXPECT_LT(OsFsListSystem(str.c_str(), 100, &vec), 0) << str;
      EXPECT_LT(OsFsReadSystem(str.c_str(), 100, &strRead), 0) << str;
    }
  }
  // Now the folder itself belongs to the other user, and that is refused before the link inside
  // matters: even the plain listing that worked above answers -EACCES.
  if (geteuid() == 0 && chown(szShm, 65534, 65534) == 0) {
    EXPECT_EQ(OsFsListSystem(szShm, 100, &vec), -EACCES);
    EXPECT_EQ(OsFsReadSystem((std::string(szShm) + "/link/held").c_str(), 100, &strRead), -EACCES);
  }
  // This folder lies outside the temporary one and must be cleared by hand, the link first because
  // rmdir takes an empty folder.
  unlink(strLink.c_str());
  rmdir(szShm);
}

TEST(OsFsReopenFd, ReadsTheHeldFileFromItsStartWhateverItsNameNowHolds) {
  TempDir tmp;
  WriteFile(tmp / "ten", "0123456789");
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  Held file(OsFsOpenAt(dir.iFd, "ten", O_RDONLY, 0));
  ASSERT_GE(file.iFd, 0);
  char ach[3];
  // Moves the descriptor's offset to 3. A dup would share that offset and read 7 bytes later on;
  // the reopened descriptor must read all 10.
  ASSERT_EQ(read(file.iFd, ach, sizeof(ach)), 3);
  // The name now holds another file: the held one is read all the same.
  WriteFile(tmp / "other", "other");
  // The old file has lost its name and lives on through the held descriptor alone. Opening "ten"
  // again would give "other".
  ASSERT_EQ(0, rename((tmp / "other").c_str(), (tmp / "ten").c_str()));
  Held again(OsFsReopenFd(file.iFd));
  ASSERT_GE(again.iFd, 0);
  std::string str;
  EXPECT_EQ(OsFsReadFd(again.iFd, 100, &str), 10);
  EXPECT_EQ(str, "0123456789");
  EXPECT_EQ(OsFsReopenFd(dir.iFd), -EINVAL) << "a folder is no file to read";
  EXPECT_EQ(OsFsReopenFd(-1), -EINVAL);
}

TEST(OsFsLinkAt, GivesASecondNameAndNeverFollowsALink) {
  TempDir tmp;
  WriteFile(tmp / "f", "x");
  ASSERT_EQ(0, symlink("f", (tmp / "l").c_str()));
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  ASSERT_EQ(OsFsLinkAt(dir.iFd, "f", dir.iFd, "g"), 0);
  struct stat stF, stG;
  ASSERT_EQ(OsFsStatAt(dir.iFd, "f", &stF), 0);
  ASSERT_EQ(OsFsStatAt(dir.iFd, "g", &stG), 0);
  EXPECT_EQ(stF.st_ino, stG.st_ino);
  EXPECT_EQ(stF.st_nlink, 2u);
  EXPECT_EQ(OsFsLinkAt(dir.iFd, "f", dir.iFd, "g"), -EEXIST);
  // The link gets a second name, "m", and no new name is given to "f". "m" therefore still leads
  // to "f" in the same folder, which the look through it further down relies on.
  ASSERT_EQ(OsFsLinkAt(dir.iFd, "l", dir.iFd, "m"), 0);
  ASSERT_EQ(OsFsStatAt(dir.iFd, "m", &stG), 0);
  EXPECT_TRUE(S_ISLNK(stG.st_mode)) << "the link linked as itself";
  // Both names must be plain names of their held folders; a path with ".." is refused before
  // anything is linked.
  EXPECT_EQ(OsFsLinkAt(dir.iFd, "../f", dir.iFd, "n"), -EINVAL);
  // A look through a link names the file it leads to.
  ASSERT_EQ(OsFsStatFollowAt(dir.iFd, "m", &stG), 0);
  EXPECT_EQ(stF.st_ino, stG.st_ino);
  EXPECT_EQ(OsFsStatFollowAt(dir.iFd, "a/b", &stG), -EINVAL);
}

TEST(OsFsCopyTreeAt, CopiesFilesAndFoldersAndFollowsNoLink) {
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "from").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "from/sub").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "to").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "outside").c_str(), 0700));
  WriteFile(tmp / "from/a", "one");
  WriteFile(tmp / "from/sub/b", "two");
  WriteFile(tmp / "outside/secret", "s");
  ASSERT_EQ(0, chmod((tmp / "from/a").c_str(), 0640));
  // Two links out of the tree, one to a folder and one to a file, since each kind could be
  // followed in a different way: by walking into it or by copying its content.
  ASSERT_EQ(0, symlink((tmp / "outside").c_str(), (tmp / "from/out").c_str()));
  ASSERT_EQ(0, symlink((tmp / "outside/secret").c_str(), (tmp / "from/file").c_str()));
  WriteFile(tmp / "to/a", "old");
  Held from(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "from").c_str(), 0, 0));
  Held to(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "to").c_str(), 0, 0));
  // The answer is 0 although two links were left out, so success does not mean that each entry of
  // the source has a copy.
  EXPECT_EQ(OsFsCopyTreeAt(from.iFd, to.iFd, 0, 0700), 0);
  EXPECT_EQ(ReadFile(tmp / "to/a"), "one") << "replaced";
  // The copy has the mode of the source file, not that of the old "to/a" it replaced.
  EXPECT_EQ(ModeOf(tmp / "to/a"), 0640u);
  EXPECT_EQ(ReadFile(tmp / "to/sub/b"), "two");
  EXPECT_EQ(ModeOf(tmp / "to/sub"), 0700u);
  EXPECT_FALSE(Exists(tmp / "to/out")) << "a link to a folder is passed over";
  EXPECT_FALSE(Exists(tmp / "to/file")) << "a link to a file is passed over";
  EXPECT_EQ(OsFsCopyTreeAt(-1, to.iFd, 0, 0700), -EINVAL);
}

TEST(OsFsOpenOwnDirAt, HoldsHisOwnFolderWhateverItsModeAndNothingElse) {
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "wide").c_str(), 0700));
  // Widened after mkdir, where the umask could have held the write bits back.
  ASSERT_EQ(0, chmod((tmp / "wide").c_str(), 0777));
  WriteFile(tmp / "f", "x");
  ASSERT_EQ(0, symlink("wide", (tmp / "l").c_str()));
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  EXPECT_EQ(OsFsOpenDir(dir.iFd, "wide", 0, 0), -EACCES) << "the chain refuses it";
  // The way to repair such a folder: hold it in spite of its mode, then narrow it through the
  // descriptor. fchmod answers EBADF on an O_PATH descriptor, so this has to be a full open.
  Held wide(OsFsOpenOwnDirAt(dir.iFd, "wide"));
  ASSERT_GE(wide.iFd, 0);
  ASSERT_EQ(0, fchmod(wide.iFd, 0700));
  EXPECT_EQ(ModeOf(tmp / "wide"), 0700u);
  // The link leads to a folder that was just accepted under its own name; it is the link that is
  // refused.
  EXPECT_EQ(OsFsOpenOwnDirAt(dir.iFd, "l"), -ELOOP);
  EXPECT_EQ(OsFsOpenOwnDirAt(dir.iFd, "f"), -ENOTDIR);
  EXPECT_EQ(OsFsOpenOwnDirAt(dir.iFd, "missing"), -ENOENT);
  if (geteuid() != 0) GTEST_SKIP() << "another user's folder needs root";
  ASSERT_EQ(0, mkdir((tmp / "his").c_str(), 0700));
  ASSERT_EQ(0, chown((tmp / "his").c_str(), kOtherUid, kOtherUid));
  EXPECT_EQ(OsFsOpenOwnDirAt(dir.iFd, "his"), -EACCES);
}

TEST(OsFsLiesBelow, ClimbsToTheTopByDeviceAndInode) {
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "a").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "a/b").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "c").c_str(), 0700));
  Held top(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "a").c_str(), 0, 0));
  Held below(OsFsOpenDir(top.iFd, "b", 0, 0));
  Held beside(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "c").c_str(), 0, 0));
  EXPECT_EQ(OsFsLiesBelow(below.iFd, top.iFd), 1);
  // A folder counts as lying below itself, so a caller who needs a true descendant has to rule
  // that case out first.
  EXPECT_EQ(OsFsLiesBelow(top.iFd, top.iFd), 1);
  EXPECT_EQ(OsFsLiesBelow(top.iFd, below.iFd), 0);
  EXPECT_EQ(OsFsLiesBelow(beside.iFd, top.iFd), 0);
  // Wherever its name went meanwhile.
  ASSERT_EQ(0, rename((tmp / "a/b").c_str(), (tmp / "c/b").c_str()));
  EXPECT_EQ(OsFsLiesBelow(below.iFd, top.iFd), 0);
  EXPECT_EQ(OsFsLiesBelow(below.iFd, beside.iFd), 1);
}

TEST(OsFsOpenSystem, OpensOnlyADeviceOfDev) {
  const int iFd = OsFsOpenSystem("/dev/null", O_WRONLY);
  ASSERT_GE(iFd, 0);
  EXPECT_EQ(write(iFd, "x", 1), 1);
  // The descriptor's status flags must not carry O_NONBLOCK, or writes to a slow device could fail
  // with EAGAIN; and it must close on exec, so that no child inherits it.
  EXPECT_EQ(fcntl(iFd, F_GETFL) & O_NONBLOCK, 0) << "blocking";
  EXPECT_NE(fcntl(iFd, F_GETFD) & FD_CLOEXEC, 0);
  close(iFd);
  EXPECT_EQ(OsFsOpenSystem("/etc/hostname", O_RDONLY), -EINVAL);
  EXPECT_EQ(OsFsOpenSystem("/dev/../etc/hostname", O_RDONLY), -EINVAL);
  // A device is opened, never made: O_CREAT is refused even though /dev/null exists. Otherwise a
  // mistyped name could leave a plain file in /dev.
  EXPECT_EQ(OsFsOpenSystem("/dev/null", O_WRONLY | O_CREAT), -EINVAL);
  EXPECT_EQ(OsFsOpenSystem("/dev/no-such-device", O_WRONLY), -ENOENT);
}

TEST(OsFsIni, ReadsFromADescriptorByTheCacheRules) {
  TempDir tmp;
  // One file for several rules: a byte order mark before the first section, CRLF and LF line ends
  // mixed, a blank line, one key in two spellings, and section S coming back as [s] after another
  // section.
  WriteFile(tmp / "a.ini", "\xEF\xBB\xBF[S]\r\nkey=one\r\n\r\nKEY=two\n[T]\nx=1\n[s]\nkey=three\n");
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  const int iFd = OsFsOpenAt(dir.iFd, "a.ini", O_RDONLY, OS_FSFILE_TRUSTED);
  ASSERT_GE(iFd, 0);
  OsFsIni ini;
  ASSERT_EQ(OsFsIniRead(iFd, &ini), 0);
  // The lookups below work from what was read into the struct, so the descriptor can go first.
  close(iFd);
  char sz[8];
  // Section and key match whatever their case, and the first of several lines wins: "one", with no
  // carriage return left on it.
  EXPECT_EQ(OsFsIniGet(ini, "s", "KEY", sz, sizeof(sz)), 0);
  EXPECT_STREQ(sz, "one");
  // "@1" picks a line of the section by position, counted from 0: key=one is 0 and KEY=two is 1.
  // The blank line between them does not count.
  EXPECT_EQ(OsFsIniGet(ini, "S", "@1", sz, sizeof(sz)), 0);
  EXPECT_STREQ(sz, "two");
  // Three bytes hold two characters and the closing zero. A plain lookup cuts the value without an
  // error, while OS_FSINI_SINGLE below answers -ERANGE for the same buffer.
  EXPECT_EQ(OsFsIniGet(ini, "S", "key", sz, 3), 0);
  EXPECT_STREQ(sz, "on") << "cut to fit";
  size_t sizetLines = 0;
  // Also counts the lines that carry the key: one and two in [S], three in [s], so 3. A count
  // above 1 tells the caller that the value taken is not the sole one.
  EXPECT_EQ(OsFsIniGet(ini, "S", "key", sz, sizeof(sz), OS_FSINI_SINGLE, &sizetLines), 0);
  EXPECT_EQ(sizetLines, 3u) << "every section of that name";
  EXPECT_EQ(OsFsIniGet(ini, "S", "key", sz, 3, OS_FSINI_SINGLE), -ERANGE);
  EXPECT_EQ(OsFsIniGet(ini, "T", "y", sz, sizeof(sz)), -ENOENT);
}

// A key of a trusted .ini named by its path: read only from a regular file
// of root or this user with one name that group and others cannot write,
// in a folder the chain of trust holds (a final link followed where it
// allows); a refusal names the folder, or the file's path, and the reason.
TEST(OsFsIniGetTrusted, ReadsAKeyOnlyFromATrustedFile) {
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  // The key stands in two [main] sections, so a lookup must give the first value, /x, and count 2
  // lines.
  const std::string strIni = "[main]\nroot=/x\nlong=0123456789\n[main]\nroot=/y\n";
  WriteFile(tmp / "a.ini", strIni);
  WriteFile(tmp / "open.ini", strIni);
  ASSERT_EQ(0, chmod((tmp / "open.ini").c_str(), 0666));
  WriteFile(tmp / "one.ini", strIni);
  // Either name would be refused, since the link count belongs to the file. The table asks for
  // "two.ini".
  ASSERT_EQ(0, link((tmp / "one.ini").c_str(), (tmp / "two.ini").c_str()));
  ASSERT_EQ(0, symlink("a.ini", (tmp / "link.ini").c_str()));
  ASSERT_EQ(0, mkdir((tmp / "wide").c_str(), 0700));
  // Written before the folder is widened, and in itself no different from the accepted a.ini: the
  // refusal in its row is due to the folder.
  WriteFile(tmp / "wide/a.ini", strIni);
  ASSERT_EQ(0, chmod((tmp / "wide").c_str(), 0777));
  ASSERT_EQ(0, mkfifo((tmp / "fifo.ini").c_str(), 0600));
  // Four MiB of semicolons after 15 bytes that already hold the key. The file is refused for its
  // size although the answer stands in its second line.
  WriteFile(tmp / "big.ini", "[main]\nroot=/x\n" + std::string(4u << 20, ';'));
  // Rows with -EACCES also say which path is to be reported and why; the others leave those two
  // fields empty. In the "long" row the value has 10 characters against 8 bytes, and it is
  // refused, not cut.
  const struct {
    const char* szName;
    const char* szKey;
    size_t sizetOut;
    int iWant;
    const char* szValue;
    const char* szRefused;  // "=": the file's own path
    const char* szWhy;
  } acase[] = {
      {"a.ini", "root", 16, 0, "/x", "", ""},
      {"link.ini", "root", 16, 0, "/x", "", ""},
      {"a.ini", "none", 16, -ENODATA, "", "", ""},
      {"a.ini", "long", 8, -ERANGE, "", "", ""},
      {"missing.ini", "root", 16, -ENOENT, "", "", ""},
      {"open.ini", "root", 16, -EACCES, "", "=", "the file is writable by group or others"},
      {"two.ini", "root", 16, -EACCES, "", "=", "the file has more than one name"},
      {"fifo.ini", "root", 16, -EACCES, "", "=", "not a regular file"},
      {"wide/a.ini", "root", 16, -EACCES, "", "wide",
       "a folder on the way is writable by group or others and not sticky"},
      {"big.ini", "root", 16, -EFBIG, "", "", ""},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    const std::string strPath = tmp / c.szName;
    // Filled beforehand, because on a failure the buffer must come back empty and not with old
    // text that could pass for a value.
    char sz[16] = "unchanged";
    // A count no row expects, so that a call which forgets to set it is noticed.
    size_t sizetLines = 99;
    EXPECT_EQ(OsFsIniGetTrusted(strPath.c_str(), "MAIN", c.szKey, sz, c.sizetOut, &sizetLines), c.iWant);
    EXPECT_STREQ(sz, c.szValue);
    if (!c.iWant) {
      EXPECT_EQ(sizetLines, 2u) << "every section of that name";
    }
    // The refused path and the reason are checked just for the trust refusals.
    if (c.iWant != -EACCES) continue;
    EXPECT_EQ(OsFsRefusedFolder(), std::string(c.szRefused) == "=" ? strPath : tmp / c.szRefused);
    EXPECT_STREQ(OsFsRefusedWhy(), c.szWhy);
  }
  char sz[16];
  EXPECT_EQ(OsFsIniGetTrusted("", "main", "root", sz, sizeof(sz)), -ENOENT);
  EXPECT_EQ(OsFsIniGetTrusted((tmp / "a.ini").c_str(), "main", "root", nullptr, 0), -EINVAL);
}

// A watch of a name of a held folder is the watch of the entry as itself (a
// link's, not its target's); one of a held descriptor follows the object
// wherever its name went; one object, one watch.
TEST(OsFsWatchAt, WatchesTheEntryAsItselfAndTheHeldObjectWhereverItsNameWent) {
  TempDir tmp;
  WriteFile(tmp / "f", "x");
  ASSERT_EQ(0, symlink("f", (tmp / "l").c_str()));
  Held dir(OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0));
  ASSERT_GE(dir.iFd, 0);
  // Non-blocking, so that a missing event makes the read below fail at once instead of hanging the
  // test.
  Held notify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_GE(notify.iFd, 0);
  const int wdFile = OsFsWatchAt(notify.iFd, dir.iFd, "f", IN_ATTRIB);
  ASSERT_GE(wdFile, 0);
  const int wdLink = OsFsWatchAt(notify.iFd, dir.iFd, "l", IN_ATTRIB);
  EXPECT_GE(wdLink, 0);
  EXPECT_NE(wdLink, wdFile) << "the link itself, not its target";
  // inotify keeps one watch for an inode within one instance, so asking again hands back the same
  // number. The checks below use that number to tell which object was reached.
  EXPECT_EQ(OsFsWatchAt(notify.iFd, dir.iFd, "f", IN_ATTRIB), wdFile);
  Held file(OsFsOpenAt(dir.iFd, "f", O_RDONLY, 0));
  ASSERT_GE(file.iFd, 0);
  ASSERT_EQ(0, rename((tmp / "f").c_str(), (tmp / "g").c_str()));
  // A null name means the object behind the descriptor. Getting wdFile back after the rename shows
  // that it was found without its old name, and that IN_DONT_FOLLOW in the mask does not stand in
  // the way.
  EXPECT_EQ(OsFsWatchAt(notify.iFd, file.iFd, nullptr, IN_ATTRIB | IN_DONT_FOLLOW), wdFile);
  ASSERT_EQ(0, chmod((tmp / "g").c_str(), 0640));
  // The bytes are read as an inotify_event below, so the buffer needs that struct's alignment.
  alignas(struct inotify_event) char ach[4096];
  const ssize_t n = read(notify.iFd, ach, sizeof(ach));
  ASSERT_GE(n, (ssize_t)sizeof(struct inotify_event)) << "a change is queued as it is made";
  EXPECT_EQ(reinterpret_cast<const struct inotify_event*>(ach)->wd, wdFile);
  EXPECT_EQ(OsFsWatchAt(notify.iFd, dir.iFd, "missing", IN_ATTRIB), -ENOENT);
  EXPECT_EQ(OsFsWatchAt(notify.iFd, dir.iFd, "a/b", IN_ATTRIB), -EINVAL);
  EXPECT_EQ(OsFsWatchAt(-1, dir.iFd, nullptr, IN_ATTRIB), -EINVAL);
}

TEST(OsFsStatus, OneConversionAtTheBoundary) {
  const struct {
    // A seam answer: zero or more is success, as with a count of bytes or entries, and a negative
    // number is an errno.
    long lRc;
    EOSSTS eossts;
  } acase[] = {{3, OS_STS_SUCCESS},           {0, OS_STS_SUCCESS},         {-ENOENT, OS_STS_FILENOTFOUND},
               {-EACCES, OS_STS_ACCESSDENIED}, {-ELOOP, OS_STS_ACCESSDENIED}, {-EEXIST, OS_STS_EXISTS},
               {-EINVAL, OS_STS_BADARG},       {-EFBIG, OS_STS_NOMEMORY},    {-EBUSY, OS_STS_BUSY},
               {-EIO, OS_STS_IOERROR},         {-ENOSPC, OS_STS_FAIL}};
  // -EACCES and -ELOOP end in one status, so a caller that has to tell a link from a refused file
  // must look at the answer before it is converted.
  for (const auto& c : acase) EXPECT_EQ(OsFsStatus(c.lRc), c.eossts) << c.lRc;
}

// The other user puts a link to a root-only folder in the place of a folder
// of his below the removed tree at the moment the removal has looked at
// it: the removal never enters the link, and nothing of the root-only
// folder goes.
TEST(OsFsRace, ARemovalNeverLeavesTheHeldFolderThroughALink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir((tmp / "rootonly").c_str(), 0700));
  WriteFile(tmp / "rootonly/keep.txt", "keep");
  ASSERT_EQ(0, mkdir((tmp / "logs").c_str(), 01777));
  // The umask can take write bits from the mkdir above. Without them the other user could not
  // build his tree here.
  ASSERT_EQ(0, chmod((tmp / "logs").c_str(), 01777));
  // The other user makes the tree himself, so its folders belong to him and he may rename "sub"
  // later.
  ASSERT_EQ(0, AsOther("mkdir -p \"$1/bait/sub\" && touch \"$1/bait/sub/f\"", {tmp / "logs"}));
  Held logs(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "logs").c_str(), 0, 0));
  ASSERT_GE(logs.iFd, 0);
  // The step runs when the removal reaches the "remove" point for this path: the real "sub" moves
  // aside to "sub.x" and a link to the root-only folder takes its name.
  Moment moment{"remove", tmp / "logs/bait/sub", [&] {
                  EXPECT_EQ(0, AsOther("mv \"$1\" \"$1.x\" && ln -s \"$2\" \"$1\"", {tmp / "logs/bait/sub", tmp / "rootonly"}));
                }};
  // The hook holds a pointer to the moment, so the moment is declared first and outlives it.
  HookScope hook(&moment);
  // The answer is left open, because the other user has changed the tree under way. What counts is
  // what happened to the root-only folder.
  OsFsRemoveAt(logs.iFd, "bait", OS_FSREMOVE_TREE);
  // Without this the test would pass just as well if the step had never run.
  EXPECT_EQ(moment.iRan, 1);
  EXPECT_EQ(ReadFile(tmp / "rootonly/keep.txt"), "keep");
}

// At the moment a name of a held folder is about to be opened, the other
// user puts a link to a root-only file at it: the open refuses the link and
// the file stays as it was.
TEST(OsFsRace, ALinkPutAtTheNameBeforeTheOpenIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  WriteFile(tmp / "secret", "secret");
  // The test runs as root, who can open this file in spite of 0600. If the link were followed, the
  // open would succeed and O_TRUNC would empty it, so no permission hides a mistake here.
  ASSERT_EQ(0, chmod((tmp / "secret").c_str(), 0600));
  ASSERT_EQ(0, mkdir((tmp / "shared").c_str(), 01777));
  ASSERT_EQ(0, chmod((tmp / "shared").c_str(), 01777));
  Held shared(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "shared").c_str(), 0, 0));
  ASSERT_GE(shared.iFd, 0);
  Moment moment{"open", tmp / "shared/out.txt", [&] {
                  EXPECT_EQ(0, AsOther("ln -s \"$1\" \"$2\"", {tmp / "secret", tmp / "shared/out.txt"}));
                }};
  HookScope hook(&moment);
  // Nothing stands at the name until the step runs, so without the link OS_FSFILE_CREATE would
  // simply make the file. -ELOOP shows that the link was met at the open itself.
  EXPECT_EQ(OsFsOpenAt(shared.iFd, "out.txt", O_WRONLY | O_TRUNC, OS_FSFILE_CREATE, 0600), -ELOOP);
  EXPECT_EQ(moment.iRan, 1);
  EXPECT_EQ(ReadFile(tmp / "secret"), "secret");
}

}  // namespace
