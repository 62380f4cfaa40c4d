// How paths are joined, stripped and split on this host, and what starts
// an option group on its command line.
#include "platform/host.h"

#include <gtest/gtest.h>

namespace tessix {
namespace {

// A slash begins an absolute path on this host, so taking it for an option would make such paths
// unusable as arguments.
TEST(HostPaths, OnlyDashStartsAnOptionGroup) {
  EXPECT_TRUE(host::isOptionStart('-'));
  EXPECT_FALSE(host::isOptionStart('/'));
  EXPECT_FALSE(host::isOptionStart('\\'));
  EXPECT_FALSE(host::isOptionStart('a'));
}

// The separator is added even after a first part that already ends in one, so "/" gives two
// slashes. A backslash is an ordinary character of a name.
TEST(HostPaths, JoinsWithSlash) {
  EXPECT_EQ(host::pathSeparator(), '/');
  EXPECT_EQ(host::joinPath("maincar7", "SKY.bmp"), "maincar7/SKY.bmp");
  EXPECT_EQ(host::joinPath("/", "SKY.bmp"), "//SKY.bmp");
  EXPECT_EQ(host::joinPath("c:\\x", "A.pcx"), "c:\\x/A.pcx");
}

// Stripping stops at one remaining character, so "//" becomes "/" and not an empty path.
TEST(HostPaths, StripsTrailingSlashesButKeepsTheRoot) {
  const std::pair<std::string, std::string> cases[] = {
      {"dir", "dir"}, {"dir/", "dir"}, {"dir///", "dir"},  {"a/b/", "a/b"}, {"/", "/"},
      {"//", "/"},    {"", ""},        {"dir\\", "dir\\"}, {"/x/", "/x"},   {"./", "."},
  };
  for (const auto& [path, stripped] : cases)
    EXPECT_EQ(host::stripTrailingSeparators(path), stripped) << path;
}

// In "a/b.c/name.bfa" the last slash is at index 5, hence 6. A path ending in a slash gives its
// own length, 4 for "dir/": an empty last component.
TEST(HostPaths, LastComponentStartsAfterTheLastSlash) {
  EXPECT_EQ(host::lastComponentStart("name.bfa"), 0u);
  EXPECT_EQ(host::lastComponentStart("a/b.c/name.bfa"), 6u);
  EXPECT_EQ(host::lastComponentStart("/name"), 1u);
  EXPECT_EQ(host::lastComponentStart("dir/"), 4u);
  EXPECT_EQ(host::lastComponentStart("a\\b"), 0u);
  EXPECT_EQ(host::lastComponentStart(""), 0u);
}

TEST(HostPaths, NamesAreCaseSensitiveWithoutDeviceNames) {
  EXPECT_FALSE(host::namesIgnoreCase());
  EXPECT_FALSE(host::hasDeviceNames());
}

}  // namespace
}  // namespace tessix
