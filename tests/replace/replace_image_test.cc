// The one replace road, driven with rows of the test's own making and a
// real run's journal on a disk in memory: the order of its steps, what each
// fault at each step leaves (the archive's bytes, the journal's records, the
// outcome or the fatal text), and that the done record is durable only
// after the bytes it vouches for.
#include "replace/replace_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/image_names.h"
#include "base/fatal_error.h"
#include "gen/archive_builder.h"
#include "journal/archive_lock.h"
#include "journal/journal_reader.h"
#include "journal/run_journal.h"
#include "journal/undo_folder.h"
#include "journal/undo_folder_handle.h"
#include "support/memory_file_system.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kWidth = 5;
constexpr uint16_t kHeight = 3;
const std::string kPath = "img/A.bmp";

// The image's four palette entries, red and blue distinct; the grey one
// has a fourth byte of its own.
const Bytes kPalette = {200, 0, 10, 0, 0, 150, 0, 0, 10, 0, 200, 0, 90, 90, 90, 7};
// Its stored rows, bottom row first, one index a pixel.
const Bytes kOldPixels = {0, 1, 2, 3, 0, 1, 1, 1, 1, 1, 3, 2, 1, 0, 3};
// A plain replace's new rows and the entries it writes: entry 1 another
// colour, with a fourth byte of the file's.
const Bytes kNewPixels = {3, 3, 2, 2, 1, 0, 0, 0, 1, 2, 2, 3, 3, 0, 1};
const Bytes kNewEntries = {200, 0, 10, 0, 1, 2, 3, 9};

uint32_t colourOf(const Bytes& palette, uint8_t index) {
  const size_t at = size_t{4} * index;
  return rgbKey(palette[at], palette[at + 1], palette[at + 2]);
}

// WHO (8-bit, 5*3, four entries) and TAIL behind it, whose bytes no replace
// of A may touch.
gen::GenArchive archiveOf(const Bytes& palette, const Bytes& pixels) {
  gen::GenImage a;
  a.name = "A";
  a.xSize = kWidth;
  a.ySize = kHeight;
  a.bitsPerPixel = 8;
  a.palEntries = 4;
  a.palette = palette;
  a.pixels = pixels;
  return gen::archiveOf({a, gen::drawnImage("TAIL", 2, 2, 24, 0, 9)});
}

// Where something goes wrong in the file, and how.
struct Fault {
  enum What {
    None,
    Refuse,       // refuse(File)
    Damage,       // refuseDamaged
    Fatal,        // errExit
    LabelledOom,  // out of memory while a buffer is labelled
    BareOom,      // out of memory, nothing labelled
  } what = None;
  int pass = 1;  // 1 the read-through, 2 the writing pass
  int row = 0;   // the row, top first; kStart in start(), kFinish in finish()
};
constexpr int kStart = -2;
constexpr int kFinish = -1;

// What the rows give.
enum class Picture {
  New,      // the new picture
  Same,     // the archive's own bytes
  Missing,  // by colour: one pixel in a colour the palette lacks
};

// The rows of a file as a format would give them, top row first.
class FakeRows : public RowSource {
 public:
  FakeRows(RowContent content, Picture picture, Fault fault, bool archiveFourthBytes,
           AllocationText& memory, int& passes)
      : content_(content), fault_(fault), memory_(memory), pass_(passes) {
    pass_ = 0;
    const Bytes& stored = picture == Picture::Same ? kOldPixels : kNewPixels;
    // The file's colour table: the image's colours in another order.
    table_ = {colourOf(kPalette, 3), colourOf(kPalette, 0), colourOf(kPalette, 1),
              colourOf(kPalette, 2)};
    for (int y = kHeight - 1; y >= 0; --y) {
      const auto from = static_cast<std::ptrdiff_t>(y * kWidth);
      Bytes row(stored.begin() + from, stored.begin() + from + kWidth);
      std::vector<uint32_t> colours;
      Bytes indices;
      for (uint8_t index : row) {
        colours.push_back(colourOf(kPalette, index));
        const auto at = std::find(table_.begin(), table_.end(), colours.back());
        indices.push_back(static_cast<uint8_t>(at - table_.begin()));
      }
      stored_.push_back(row);
      colours_.push_back(colours);
      indices_.push_back(indices);
    }
    if (picture == Picture::Missing) {
      colours_[1][2] = rgbKey(1, 1, 1);
      table_[3] = rgbKey(1, 1, 1);  // index 3 of the file: what the image's blue was
    }
    palette_.count = static_cast<uint32_t>(kNewEntries.size() / 4);
    if (picture == Picture::Same) {
      std::copy(kPalette.begin(), kPalette.end(), palette_.entries.begin());
      palette_.count = 4;
    } else {
      std::copy(kNewEntries.begin(), kNewEntries.end(), palette_.entries.begin());
    }
    palette_.archiveFourthBytes = archiveFourthBytes;
    texts_.who = "fakeReplace";
    texts_.writerMemory = "fakeReplace() Mallocing the rows";
    texts_.readPalette = "fakeReplace() Reading the palette";
    texts_.palette = "fakeReplace() Writing the palette";
    texts_.line = "fakeReplace() Writing a line";
    texts_.commit = "fakeReplace() Flushing";
    texts_.changedFile = "fakeReplace() Reading file: " + kPath;
  }

  RowContent content() const override { return content_; }
  RowOrder order() const override { return RowOrder::TopDown; }
  const FilePalette& palette() const override { return palette_; }
  std::span<const uint32_t> tableColours() const override { return table_; }
  const ReplaceTexts& texts() const override { return texts_; }

  void start() override {
    ++pass_;
    row_ = 0;
    strike(kStart);
  }
  void nextStored(std::span<uint8_t> out) override {
    strike(static_cast<int>(row_));
    std::copy(stored_[row_].begin(), stored_[row_].end(), out.begin());
    ++row_;
  }
  RowView nextPixels() override {
    strike(static_cast<int>(row_));
    const size_t y = row_++;
    if (content_ == RowContent::Indices) return {indices_[y], {}};
    return {{}, colours_[y]};
  }
  void finish() override { strike(kFinish); }

 private:
  void strike(int row) {
    if (fault_.what == Fault::None || fault_.pass != pass_ || fault_.row != row) return;
    switch (fault_.what) {
      case Fault::Refuse:
        refuse(RefusalCause::File, kPath + " is not to be had");
      case Fault::Damage:
        refuseDamaged(kPath + " ends early", "fakeReplace() Reading file: %s", kPath.c_str());
      case Fault::Fatal:
        errExit("fakeReplace() Decoding file: %s", kPath.c_str());
      case Fault::LabelledOom: {
        const Allocating label(memory_, "fakeReplace() Mallocing bytesPerLine(%u)", 5U);
        throw std::bad_alloc();
      }
      case Fault::BareOom:
        throw std::bad_alloc();
      case Fault::None:
        break;
    }
  }

  RowContent content_;
  Fault fault_;
  AllocationText& memory_;
  FilePalette palette_;
  ReplaceTexts texts_;
  std::vector<uint32_t> table_;
  std::vector<Bytes> stored_;
  std::vector<Bytes> indices_;
  std::vector<std::vector<uint32_t>> colours_;
  int& pass_;  // passes begun
  size_t row_ = 0;
};

// An archive on a disk in memory, locked, with its undo folder and the
// run's journal, as a replace run has them.
class Scene {
 public:
  Scene() {
    fs.addFile("a.bfa", gen::buildArchive(archiveOf(kPalette, kOldPixels)));
    locked = std::make_unique<LockedArchive>(fs.open("a.bfa", OpenMode::Update), "a.bfa");
    bfaGetData(catalog, locked->stream());
    fixCatalogNames(catalog);
    folder = std::make_unique<UndoFolder>(fs, "a.bfa");
    journal = std::make_unique<RunJournal>(*folder, *locked, 1700000000);
    fs.settle();
  }

  // The replace of A, with the journal unless `check` or `alone`.
  ImageOutcome replace(RowContent content, bool check, Picture picture, Fault fault = {},
                       bool archiveFourthBytes = false, bool alone = false) {
    const bool keep = content != RowContent::StoredBytes;
    MemoryStream file;
    const ReplaceJob job{locked->stream(),
                         catalog,
                         0,
                         kPath,
                         Format::Bmp,
                         state,
                         keep,
                         check,
                         check || alone ? nullptr : journal.get()};
    return replaceImage(job, file,
                        [&](const ImageTarget& target, Stream&, bool asked,
                            AllocationText& memory) -> std::unique_ptr<RowSource> {
                          EXPECT_EQ(target.index, 0);
                          EXPECT_EQ(target.path, kPath);
                          EXPECT_EQ(asked, keep);
                          return std::make_unique<FakeRows>(content, picture, fault,
                                                            archiveFourthBytes, memory, passes);
                        });
  }

  Bytes archive() { return *fs.file("a.bfa"); }
  // The journal's image records: none when no journal was made.
  std::vector<JournalImage> records() {
    const auto bytes = fs.file("a.bfa.undo/" + journalFileName(1));
    if (!bytes) return {};
    MemoryStream stream(*bytes);
    const JournalReading reading = readJournal(stream);
    EXPECT_TRUE(reading.summary) << reading.problem;
    return reading.summary ? reading.summary->images : std::vector<JournalImage>{};
  }
  // Lets go of the archive and the journal, as the run's end does.
  void close() {
    journal.reset();
    folder.reset();
    locked.reset();
  }

  test::MemoryFileSystem fs;
  std::unique_ptr<LockedArchive> locked;
  BfaCatalog catalog;
  std::unique_ptr<UndoFolder> folder;
  std::unique_ptr<RunJournal> journal;
  FormatState state;
  int passes = 0;  // over the file's rows, in the last replace
};

// The archive after a by-colour replace of the new picture: its pixels by
// the image's own indices, its palette as it was.
Bytes newByColour() {
  return gen::buildArchive(archiveOf(kPalette, kNewPixels));
}

// The archive after a plain one: the new pixels, and the file's two entries
// over the image's first two.
Bytes newPlain(bool archiveFourthBytes) {
  Bytes palette = kPalette;
  for (size_t at = 0; at < kNewEntries.size(); ++at) {
    if (!archiveFourthBytes || at % 4 != 3) palette[at] = kNewEntries[at];
  }
  return gen::buildArchive(archiveOf(palette, kNewPixels));
}

enum class Journal { None, Done, PutBack };

struct Case {
  const char* name;
  RowContent content;
  bool check;
  Picture picture;
  Fault fault;
  // What the run ends with: an outcome of this kind and text, or (kind
  // unset) a fatal error of this text.
  std::optional<OutcomeKind> kind;
  std::string text;
  bool replaced;  // the archive holds the new picture; else its old bytes
  Journal journal;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const std::string kBack = " (the image's old bytes were put back)";

std::vector<Case> cases() {
  const auto plain = RowContent::StoredBytes;
  const auto indices = RowContent::Indices;
  const auto colours = RowContent::Colours;
  const auto ok = OutcomeKind::Replaced;
  const auto refused = OutcomeKind::Refused;
  const std::string replaced = "Replaced: A with " + kPath;
  const std::string unchanged = "Unchanged: A - " + kPath + " holds the archive's bytes";
  const std::string notHad = "NOT replaced: A - " + kPath + " is not to be had";
  const std::string damaged = "fakeReplace() Reading file: " + kPath;
  return {
      // Plain.
      {"Replaced", plain, false, Picture::New, {}, ok, replaced, true, Journal::Done},
      {"Checked",
       plain,
       true,
       Picture::New,
       {},
       OutcomeKind::WouldReplace,
       "Would replace: A with " + kPath + " - 12 of 15 pixels and 1 of 4 palette entries change",
       false,
       Journal::None},
      {"Unchanged",
       plain,
       false,
       Picture::Same,
       {},
       OutcomeKind::Unchanged,
       unchanged,
       false,
       Journal::None},
      {"CheckedUnchanged",
       plain,
       true,
       Picture::Same,
       {},
       OutcomeKind::Unchanged,
       unchanged,
       false,
       Journal::None},
      {"RefusedInTheReadThrough",
       plain,
       false,
       Picture::New,
       {Fault::Refuse, 1, 1},
       refused,
       notHad,
       false,
       Journal::None},
      {"RefusedAtItsEnd",
       plain,
       false,
       Picture::New,
       {Fault::Refuse, 1, kFinish},
       refused,
       notHad,
       false,
       Journal::None},
      {"DamagedEndsARealRun",
       plain,
       false,
       Picture::New,
       {Fault::Damage, 1, 2},
       std::nullopt,
       damaged,
       false,
       Journal::None},
      {"DamagedIsACheckRunsRefusal",
       plain,
       true,
       Picture::New,
       {Fault::Damage, 1, 2},
       refused,
       "NOT replaced: A - " + kPath + " ends early",
       false,
       Journal::None},
      {"FatalInTheReadThrough",
       plain,
       false,
       Picture::New,
       {Fault::Fatal, 1, 0},
       std::nullopt,
       "fakeReplace() Decoding file: " + kPath,
       false,
       Journal::None},
      {"FatalWhileWritingPutsBack",
       plain,
       false,
       Picture::New,
       {Fault::Fatal, 2, 1},
       std::nullopt,
       "fakeReplace() Decoding file: " + kPath + kBack,
       false,
       Journal::PutBack},
      {"ChangedFileWhileWritingPutsBack",
       plain,
       false,
       Picture::New,
       {Fault::Refuse, 2, 2},
       std::nullopt,
       "fakeReplace() Reading file: " + kPath + kBack,
       false,
       Journal::PutBack},
      {"DamagedWhileWritingPutsBack",
       plain,
       false,
       Picture::New,
       {Fault::Damage, 2, kFinish},
       std::nullopt,
       damaged + kBack,
       false,
       Journal::PutBack},
      {"OutOfMemoryWhileWritingPutsBack",
       plain,
       false,
       Picture::New,
       {Fault::LabelledOom, 2, kStart},
       std::nullopt,
       "fakeReplace() Mallocing bytesPerLine(5)" + kBack,
       false,
       Journal::PutBack},
      {"OutOfMemoryInTheReadThrough",
       plain,
       false,
       Picture::New,
       {Fault::LabelledOom, 1, 1},
       std::nullopt,
       "fakeReplace() Mallocing bytesPerLine(5)",
       false,
       Journal::None},
      // By colour.
      {"ReplacedByIndex", indices, false, Picture::New, {}, ok, replaced, true, Journal::Done},
      {"ReplacedByColour", colours, false, Picture::New, {}, ok, replaced, true, Journal::Done},
      {"CheckedByIndex",
       indices,
       true,
       Picture::New,
       {},
       OutcomeKind::WouldReplace,
       "Would replace: A with " + kPath + " - 12 of 15 pixels change, the palette stays",
       false,
       Journal::None},
      {"UnchangedByColour",
       colours,
       false,
       Picture::Same,
       {},
       OutcomeKind::Unchanged,
       unchanged,
       false,
       Journal::None},
      {"AColourThePaletteLacks",
       colours,
       false,
       Picture::Missing,
       {},
       refused,
       "NOT replaced: A - " + kPath +
           " has 1 pixel in colours the image's palette does not hold (first at x=2, y=1: "
           "1,1,1; nearest in the palette: index 1, 0,150,0); paint it in colours the palette "
           "holds",
       false,
       Journal::None},
      {"AnIndexWhoseColourThePaletteLacks",
       indices,
       true,
       Picture::Missing,
       {},
       refused,
       "",
       false,
       Journal::None},
      {"SeeThroughAtTheEndByColour",
       colours,
       false,
       Picture::New,
       {Fault::Refuse, 1, kFinish},
       refused,
       notHad,
       false,
       Journal::None},
      {"ChangedFileByColourPutsBack",
       indices,
       false,
       Picture::New,
       {Fault::Refuse, 2, 1},
       std::nullopt,
       "fakeReplace() Reading pixels from file: " + kPath + kBack,
       false,
       Journal::PutBack},
      {"FatalByColourPutsBack",
       colours,
       false,
       Picture::New,
       {Fault::Fatal, 2, kFinish},
       std::nullopt,
       "fakeReplace() Decoding file: " + kPath + kBack,
       false,
       Journal::PutBack},
  };
}

class ReplaceRoad : public ::testing::TestWithParam<Case> {};

TEST_P(ReplaceRoad, EachStepAndEachFaultLeavesWhatItShould) {
  const Case& c = GetParam();
  Scene s;
  const Bytes before = s.archive();
  std::optional<ImageOutcome> outcome;
  std::string fatal;
  try {
    outcome = s.replace(c.content, c.check, c.picture, c.fault);
  } catch (const FatalError& e) {
    fatal = e.what();
  }
  if (c.kind) {
    ASSERT_TRUE(outcome) << fatal;
    EXPECT_EQ(outcome->kind, *c.kind) << outcome->text;
    if (!c.text.empty()) {
      EXPECT_EQ(outcome->text, c.text);
    }
    EXPECT_EQ(outcome->check, c.check);
    EXPECT_EQ(outcome->index, 0);
  } else {
    ASSERT_FALSE(outcome) << outcome->text;
    EXPECT_EQ(fatal, c.text);
  }
  const bool plain = c.content == RowContent::StoredBytes;
  EXPECT_EQ(s.archive(), c.replaced ? (plain ? newPlain(false) : newByColour()) : before);
  // A check run reads the file once, a real run twice when it writes.
  if (c.fault.what == Fault::None) {
    EXPECT_EQ(s.passes, c.journal == Journal::Done ? 2 : 1);
  }
  const std::vector<JournalImage> kept = s.records();
  switch (c.journal) {
    case Journal::None:
      EXPECT_TRUE(kept.empty());
      EXPECT_FALSE(s.journal->made());
      break;
    case Journal::Done:
    case Journal::PutBack:
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0].index, 0);
      EXPECT_EQ(kept[0].done, c.journal == Journal::Done);
      EXPECT_FALSE(s.journal->imageOpen());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, ReplaceRoad, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ReplaceRoadFaults, OutOfMemoryWithNothingLabelledIsPutBackAndGoesOn) {
  Scene s;
  const Bytes before = s.archive();
  EXPECT_THROW(s.replace(RowContent::StoredBytes, false, Picture::New, {Fault::BareOom, 2, 1}),
               std::bad_alloc);
  EXPECT_EQ(s.archive(), before);
  ASSERT_EQ(s.records().size(), 1u);
  EXPECT_FALSE(s.records()[0].done);
  EXPECT_FALSE(s.journal->imageOpen());
}

TEST(ReplaceRoadFaults, TheArchivesOwnFourthBytesStayWhereTheFormatHasNone) {
  Scene s;
  EXPECT_EQ(s.replace(RowContent::StoredBytes, false, Picture::New, {}, true).kind,
            OutcomeKind::Replaced);
  EXPECT_EQ(s.archive(), newPlain(true));
}

TEST(ReplaceRoadFaults, WithoutAJournalTheWriteIsFlushedAndNothingKept) {
  Scene s;
  EXPECT_EQ(s.replace(RowContent::Indices, false, Picture::New, {}, false, true).kind,
            OutcomeKind::Replaced);
  EXPECT_EQ(s.archive(), newByColour());
  EXPECT_FALSE(s.journal->made());
}

TEST(ReplaceRoadFaults, OldBytesThatCantBeKeptRefuseTheImageWithNothingWritten) {
  Scene s;
  // A file where the undo folder would go: no journal can be made.
  s.fs.addFile("a.bfa.undo", {1, 2, 3});
  const Bytes before = s.archive();
  const ImageOutcome outcome = s.replace(RowContent::StoredBytes, false, Picture::New);
  EXPECT_EQ(outcome.kind, OutcomeKind::Refused);
  EXPECT_TRUE(outcome.cause == RefusalCause::OldBytes);
  EXPECT_TRUE(
      outcome.text.starts_with("NOT replaced: A - can't keep the old bytes in a.bfa.undo: "))
      << outcome.text;
  EXPECT_EQ(s.archive(), before);
  EXPECT_EQ(s.passes, 1);
}

TEST(ReplaceRoadFaults, ACommitThatFailsEndsTheRunAndSaysTheOldBytesAreLeftToTheNextRun) {
  Scene s;
  // The archive's sync fails: the commit, and the put-back's too.
  s.fs.failSyncOf("a.bfa");
  try {
    s.replace(RowContent::StoredBytes, false, Picture::New);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "fakeReplace() Flushing (the old bytes could not be put back: the next run will)");
  }
  ASSERT_EQ(s.records().size(), 1u);
  EXPECT_FALSE(s.records()[0].done);
}

TEST(ReplaceRoadFaults, ADoneRecordTheJournalDoesNotTakeEndsTheRunWithTheOldBytesBack) {
  // A disk with room for the journal but its last record.
  uint64_t whole = 0;
  {
    Scene s;
    ASSERT_EQ(s.replace(RowContent::Colours, false, Picture::New).kind, OutcomeKind::Replaced);
    whole = s.fs.file("a.bfa.undo/" + journalFileName(1))->size();
  }
  Scene s;
  const Bytes before = s.archive();
  s.fs.setSpaceLeft(whole - 1);
  try {
    s.replace(RowContent::Colours, false, Picture::New);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "fakeReplace() Writing journal: a.bfa.undo/" + journalFileName(1) + kBack);
  }
  EXPECT_EQ(s.archive(), before);
  ASSERT_EQ(s.records().size(), 1u);
  EXPECT_FALSE(s.records()[0].done);
}

// The power cut after each operation of a replace in turn: the archive
// never holds a changed byte whose old one the journal does not keep, and
// the journal never says the image is done before its new bytes are
// durable.
TEST(ReplaceRoadFaults, TheOldBytesAreDurableBeforeTheArchiveChangesAndTheDoneRecordAfter) {
  const Bytes before = Scene().archive();
  const Bytes after = newPlain(false);
  for (size_t cut = 1;; ++cut) {
    SCOPED_TRACE("power cut after operation " + std::to_string(cut));
    ASSERT_LT(cut, 100u);
    Scene s;
    s.fs.cutPowerAfter(cut, test::PowerCut::DropUnsynced);
    EXPECT_EQ(s.replace(RowContent::StoredBytes, false, Picture::New).kind, OutcomeKind::Replaced);
    const bool cutShort = s.fs.powerWasCut();
    s.close();
    s.fs.powerOn();
    const std::vector<JournalImage> kept = s.records();
    const Bytes now = s.archive();
    EXPECT_TRUE(now == before || now == after);
    if (now != before) {
      EXPECT_EQ(kept.size(), 1u) << "the archive changed with no old bytes kept";
    }
    if (!kept.empty() && kept[0].done) {
      EXPECT_EQ(now, after) << "done before the new bytes";
    }
    if (!cutShort) {
      EXPECT_EQ(now, after);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_TRUE(kept[0].done);
      break;
    }
  }
}

}  // namespace
}  // namespace tessix
