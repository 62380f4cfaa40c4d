// -j as a script reads it: tessix run on the sample archive, its standard
// output parsed by Python's json module and compared with what Python
// itself reads from the archive's bytes (offsets and CRC-32s by zlib).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

// TESSIX_SOURCE_DIR must come from the build as a string. Both tests copy this sample into their
// own temporary folder, so no run works on the source tree's file.
const std::string kSample = std::string(TESSIX_SOURCE_DIR) + "/samples/demo.bfa";

// Runs the Python script with tessix's standard output as its input; it
// prints "ok" when every check holds.
void checkInPython(const std::string& script, const std::string& jsonLines,
                   const std::string& cwd) {
  const std::string python = test::pythonWithModule("json");
  // The skip returns from this helper only, not from the calling test. Both tests call it last, so
  // the checks on tessix itself have already run without Python.
  if (python.empty()) GTEST_SKIP() << "no python3";
  test::ProgramRun run;
  run.args = {"-c", script};
  run.input = jsonLines;
  run.cwd = cwd;
  const test::ProgramResult checked = test::runProgram(python, run);
  // A failed assert in the script ends Python with a non-zero status and its traceback on standard
  // error, shown here with the lines it was given.
  EXPECT_EQ(checked.exitStatus, 0) << checked.err << "\n" << jsonLines;
  EXPECT_EQ(checked.out, "ok\n") << checked.err;
}

TEST(JsonProgram, ListGivesEveryFieldOfTheSample) {
  test::TempDir dir;
  std::filesystem::copy_file(kSample, dir.file("demo.bfa"));
  test::ProgramRun run;
  run.args = {"-lj", "demo"};
  run.cwd = dir.path();
  const test::ProgramResult listed = test::runTessix(run);
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  // The script walks the archive by itself: a 6-byte head, 24 bytes for each directory entry, then
  // the records, each found by adding the previous record's length. With 6 images the first record
  // starts at 6 + 24 * 6 = 150 and its data 16 bytes later, at 166. Rows round up to whole bytes:
  // 5 pixels of 4 bits take (20 + 7) // 8 = 3. Python's dicts compare equal in any key order, so
  // the lists of keys are compared as well.
  checkInPython(R"py(
import json, os, struct, sys, zlib
lines = sys.stdin.read().split("\n")
assert lines[-1] == "", lines
objects = [json.loads(line) for line in lines[:-1]]
data = open("demo.bfa", "rb").read()
count, = struct.unpack_from("<H", data, 0)
files = ["SKYLINE", "LOGO", "DASHBOAR", "WHEEL", "WHEEL1", "MIRRORLE"]
assert len(objects) == count + 1, objects
record = 6 + 24 * count
for k in range(count):
    name = data[6 + 24 * k : 6 + 24 * k + 12].split(b"\0")[0]
    rec_len, = struct.unpack_from("<I", data, 6 + 24 * k + 16)
    x, line_len, y, bits = struct.unpack_from("<HHHB", data, record + 4)
    entries, = struct.unpack_from("<H", data, record + 14)
    start = record + 16
    length = entries * 4 + (x * bits + 7) // 8 * y
    expected = {"letter": chr(ord("a") + k), "name": name.decode("latin-1"), "file": files[k],
                "width": x, "height": y, "bits": bits, "palette_entries": entries,
                "data_offset": start, "data_bytes": length,
                "crc32": "%08x" % zlib.crc32(data[start : start + length])}
    assert objects[k] == expected, (objects[k], expected)
    assert list(objects[k]) == list(expected), list(objects[k])
    assert objects[k]["name"].encode("latin-1") == name
    record += rec_len
archive = {"archive": "demo.bfa", "images": 6, "bytes": os.path.getsize("demo.bfa"),
           "undo_runs": 0, "cut_short": False}
assert objects[-1] == archive and list(objects[-1]) == list(archive), objects[-1]
print("ok")
)py",
                listed.out, dir.path());
}

TEST(JsonProgram, OneImageOverwrittenWithoutAskingIsOneLine) {
  test::TempDir dir;
  std::filesystem::copy_file(kSample, dir.file("demo.bfa"));
  std::filesystem::create_directory(dir.file("out"));
  // An old file must be there for the text to end in "(overwritten)"; its 3 bytes are the size the
  // new file has to exceed below.
  test::writeFileBytes(dir.file("out/LOGO.bmp"), {'o', 'l', 'd'});
  test::ProgramRun run;
  // The letter b picks the second image, LOGO. Without -y the existing file would be refused,
  // since -j asks nothing.
  run.args = {"-a", "-ib", "-y", "-Oout", "-j", "demo"};
  run.cwd = dir.path();
  const test::ProgramResult done = test::runTessix(run);
  ASSERT_EQ(done.exitStatus, 0) << done.err;
  EXPECT_EQ(done.err, "");
  EXPECT_GT(test::readFileBytes(dir.file("out/LOGO.bmp")).size(), 3u);
  // SKYLINE is image a, so its file would appear if -ib did not limit the run.
  EXPECT_FALSE(test::fileExists(dir.file("out/SKYLINE.bmp")));
  checkInPython(R"py(
import json, sys
lines = sys.stdin.read().splitlines()
assert len(lines) == 1, lines
got = json.loads(lines[0])
expected = {"image": "LOGO", "path": "out/LOGO.bmp", "outcome": "output", "notes": [],
            "text": "Output: out/LOGO.bmp (overwritten)"
}
assert got == expected and list(got) == list(expected), got
print("ok")
)py",
                done.out, dir.path());
}

}  // namespace
}  // namespace tessix
