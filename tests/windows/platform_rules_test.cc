// The Windows platform layer, in process: the DOS path rules, the command
// line read with them, the name rules, files in binary mode, and no writing
// through reparse points.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "archive/image_names.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/wide_text_windows.h"
#include "support/temp_dir.h"
#include "tessix.h"
#include "windows_test_util.h"

namespace tessix {
namespace {

using test::TempDir;
using test::winPath;

TEST(WindowsPaths, JoinsWithBackslash) {
  EXPECT_EQ(host::pathSeparator(), '\\');
  EXPECT_EQ(host::joinPath("maincar7", "SKY.bmp"), "maincar7\\SKY.bmp");
  // The backslash matters after a drive: "c:SKY.bmp" would mean a file in the drive's current
  // directory, while "c:\SKY.bmp" lies in its root. This is how a root given as "c:\" and stripped
  // to "c:" still leads to the root.
  EXPECT_EQ(host::joinPath("c:", "SKY.bmp"), "c:\\SKY.bmp");
}

TEST(WindowsPaths, StripsTrailingBackslashesOnly) {
  // Only the run of backslashes at the very end goes. In "dir\/" the slash comes last, so the
  // backslash before it stays too. Nothing is kept back for a root: "\" becomes empty.
  const std::vector<std::pair<std::string, std::string>> cases{{"c:\\", "c:"},
                                                               {"c:\\carsets\\", "c:\\carsets"},
                                                               {"c:\\carsets\\\\\\", "c:\\carsets"},
                                                               {"\\", ""},
                                                               {"\\\\", ""},
                                                               {"dir/", "dir/"},
                                                               {"dir\\/", "dir\\/"},
                                                               {"", ""},
                                                               {"maincar7", "maincar7"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(host::stripTrailingSeparators(in), out) << in;
}

TEST(WindowsPaths, LastComponentFollowsBackslashSlashOrDrive) {
  // The cut falls at the first dot inside the last component, so "c:tvr2.x.bfa" loses both
  // extensions. Dots that lead the component are passed over, which keeps "c:..tvr2" from being
  // cut to the bare drive, and "a.b\c" has no dot after its separator and stays whole.
  EXPECT_EQ(cutArchiveName("..\\car.sets\\tvr2.bfa"), "..\\car.sets\\tvr2");
  EXPECT_EQ(cutArchiveName("..\\car.sets/tvr2.bfa"), "..\\car.sets/tvr2");
  EXPECT_EQ(cutArchiveName("c:tvr2.x.bfa"), "c:tvr2");
  EXPECT_EQ(cutArchiveName("c:..tvr2.bfa"), "c:..tvr2");
  EXPECT_EQ(cutArchiveName("a.b\\c"), "a.b\\c");
  // Unlike an archive name, the program's name loses its path and is put in lower case.
  EXPECT_EQ(programName("C:\\TOOLS\\TESSIX.EXE"), "tessix");
  EXPECT_EQ(programName("..\\tessix.exe"), "tessix");
  EXPECT_EQ(programName("c:/bin/tessix"), "tessix");
  EXPECT_EQ(programName("D:TESSIX.EXE"), "tessix");
}

TEST(WindowsCommandLine, SlashStartsAnOptionGroup) {
  // "/ap" sets two options at once, and the lone "-" and "/" are skipped. After R the rest of the
  // word is the directory, with its colon and backslashes, so nothing in it is read as further
  // letters.
  const CommandLine line = parseArguments({"/ap", "-", "/", "/Rc:\\carsets\\carset1", "tvr2"});
  ASSERT_EQ(line.kind, CommandLine::Run);
  EXPECT_TRUE(line.options.optAll);
  EXPECT_EQ(line.options.format, Format::Pcx);
  EXPECT_TRUE(line.options.optReplace);
  EXPECT_EQ(line.options.rDir, "c:\\carsets\\carset1");
  EXPECT_EQ(line.options.bfaName, "tvr2");

  EXPECT_NE(parseArguments({"/x", "tvr2"}).kind, CommandLine::Run);
  // O with nothing after it in its own word is refused; the archive name that follows is not taken
  // as its directory.
  EXPECT_NE(parseArguments({"/O", "tvr2"}).kind, CommandLine::Run);
}

TEST(WindowsNames, HostRulesIgnoreCaseAndAvoidDevices) {
  BfaCatalog catalog;
  const std::vector<std::string> names{"car", "CAR", "con", "Lpt1.x", "COM0"};
  // The count has to agree with the entries filled in below, since the catalog carries it apart
  // from the names.
  catalog.mainHdr.numRecs = static_cast<uint16_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) catalog.bfaHdr[i].name = names[i];
  // The names are changed in place, and each keeps its index, so the results can be compared one
  // by one.
  fixCatalogNames(catalog);
  // CAR collides with car once case is ignored. In Lpt1.x the device name ends at the dot, so the
  // underscore goes before it; put at the end, it would still leave a device name in front of the
  // dot.
  const std::vector<std::string> fixed{"car", "CAR1", "con_", "Lpt1_.x", "COM0"};
  for (size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(catalog.bfaHdr[i].name, fixed[i]);
}

TEST(WindowsFiles, MoveEveryByteUnchanged) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  const std::string path = winPath(dir, "bytes.bin");
  // Bytes a text-mode stream would change: CR LF, LF, Ctrl-Z.
  const std::vector<uint8_t> bytes{'\r', '\n', 0x1A, '\n', 0, '\r', 0x1A, 0xFF};
  {
    auto out = fs->open(path, OpenMode::WriteTruncate);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->writeAll(bytes));
    ASSERT_TRUE(out->close());
  }
  EXPECT_EQ(test::readFileBytes(path), bytes);
  auto update = fs->open(path, OpenMode::Update);
  ASSERT_TRUE(update);
  // The size must be the full 8 bytes: a text-mode write would have put a CR before each LF and
  // made the file longer.
  EXPECT_EQ(update->size(), static_cast<int64_t>(bytes.size()));
  std::vector<uint8_t> back(bytes.size());
  ASSERT_TRUE(update->readAll(back));
  EXPECT_EQ(back, bytes);
  // Reading has left the position at the end, so without this seek the patch would be added after
  // the data instead of replacing part of it.
  ASSERT_TRUE(update->seek(2, Whence::Start));
  const uint8_t patch[] = {'\n', '\r'};
  ASSERT_TRUE(update->writeAll(patch));
  ASSERT_TRUE(update->close());
  // The patch turns 1A 0A at offsets 2 and 3 into 0A 0D. The file must still be 8 bytes long, with
  // nothing added to the LF and the bytes around the patch as they were.
  std::vector<uint8_t> patched = bytes;
  patched[2] = '\n';
  patched[3] = '\r';
  EXPECT_EQ(test::readFileBytes(path), patched);
}

TEST(WindowsFiles, OpenModesAndDirectories) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  const std::string missing = winPath(dir, "missing.bfa");
  EXPECT_FALSE(fs->open(missing, OpenMode::Update));
  EXPECT_FALSE(fs->exists(missing));  // Update never creates
  EXPECT_FALSE(fs->open(missing, OpenMode::Read));

  const std::string sub = winPath(dir, "images");
  EXPECT_FALSE(fs->isDirectory(sub));
  ASSERT_TRUE(fs->makeDirectory(sub));
  EXPECT_TRUE(fs->isDirectory(sub));
  // Making a directory that is already there counts as a failure, so a caller that accepts an
  // existing one has to ask isDirectory.
  EXPECT_FALSE(fs->makeDirectory(sub));
  EXPECT_FALSE(fs->makeDirectory(winPath(dir, "no\\such")));  // one level only
  EXPECT_FALSE(fs->open(sub, OpenMode::Read));                // a directory is no file
  EXPECT_FALSE(fs->open(sub, OpenMode::WriteTruncate));
  EXPECT_FALSE(fs->isDirectory(""));
  EXPECT_FALSE(fs->makeDirectory(""));
  EXPECT_TRUE(fs->isDirectory("c:"));  // drive c's current directory

  // Only a file on disk is a regular file: no directory, device or missing name.
  const std::string file = winPath(dir, "demo.bfa.orig");
  test::writeFileBytes(file, {1, 2});
  EXPECT_TRUE(fs->isRegularFile(file));
  for (const std::string& other :
       {sub, missing, std::string("NUL"), std::string("c:"), std::string("")}) {
    EXPECT_FALSE(fs->isRegularFile(other)) << other;
  }
}

TEST(WindowsFiles, NamesOutsideAnyCodePage) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  const std::string sub = winPath(dir, "Caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5");  // "Café € 日"
  ASSERT_TRUE(fs->makeDirectory(sub));
  EXPECT_TRUE(fs->isDirectory(sub));
  {
    // The file is left empty and is closed by its owner going out of scope, before the folder is
    // listed.
    auto out = fs->open(winPath(sub, "\xC3\xBC.bmp"), OpenMode::WriteTruncate);
    ASSERT_TRUE(out);
  }
  // The name comes back as the same UTF-8 bytes it was made with, and the entries "." and ".." are
  // left out.
  EXPECT_EQ(fs->list(sub), std::vector<std::string>{"\xC3\xBC.bmp"});
  // A folder given with a trailing backslash is listed the same way.
  EXPECT_EQ(fs->list(sub + "\\"), std::vector<std::string>{"\xC3\xBC.bmp"});
}

TEST(WindowsFiles, WritingNeverGoesThroughASymbolicLink) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  // The target holds known bytes, so that a write or a truncation through the link would show.
  const std::string target = winPath(dir, "victim.txt");
  const std::vector<uint8_t> victim{'v', 'i', 'c', 't', 'i', 'm'};
  test::writeFileBytes(target, victim);
  const std::string link = winPath(dir, "SKY.bmp");
  if (CreateSymbolicLinkW(win::toWide(link).c_str(), win::toWide(target).c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
    GTEST_SKIP()
        << "no symbolic link can be made here (it takes developer mode or the right to make links)";
  }
  // GetFileAttributesW describes the link itself and not the file it leads to, so the reparse bit
  // tells whether a real link was made.
  const DWORD attributes = GetFileAttributesW(win::toWide(link).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP()
        << "Wine shows a POSIX symbolic link as a plain file, so links are tested on POSIX only "
           "(tests/safety/links_test.cc)";
  }
  EXPECT_TRUE(fs->isLink(link));
  EXPECT_FALSE(fs->isLink(target));
  // The open has to fail before anything is truncated; the target's bytes are compared below,
  // because a null result alone would not show that.
  EXPECT_EQ(fs->open(link, OpenMode::WriteTruncate), nullptr);
  EXPECT_TRUE(fs->isLink(link)) << "the link stays as it was";
  EXPECT_EQ(test::readFileBytes(target), victim);
  EXPECT_NE(fs->open(link, OpenMode::Read), nullptr) << "reading goes through a link";
}

}  // namespace
}  // namespace tessix
