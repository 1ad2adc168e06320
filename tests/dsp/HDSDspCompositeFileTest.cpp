/*
 * Tests the DSP composite file that a DSP model source gets in a project: the .bxml paths it
 * derives, the generation state it reads from .bxml lines, staleness from model times, part
 * changes and children, member add and delete, child generation and the tool settings it reports.
 * Most tests use the DspSource fixture, which owns a temporary folder, a source database with a
 * current part and one file set, and adds .mdl sources so that the project builds the composite
 * through the factory registered for the DSP kind. bxml() makes the .bxml texts these tests read
 * back. RecordingKind swaps that factory for one test so that child generation can be watched. A
 * randomized test compares HDSDspCompositeFile::matchGenerationLine with a Boost.Xpressive
 * pattern.
 */
#include "dsp/HDSDspCompositeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <boost/xpressive/xpressive_static.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ar/HARPartMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "dsp/HDSDspScopedIP.h"
#include "platform/ut/HUTFile.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Builds a .bxml text whose top name is always filt. An empty part leaves out the Part attribute
// altogether, and the tests use that for a source that follows the project's part. Members go
// verbatim inside the SOURCES collection. Only the SYNTHESIS state varies; the other two targets
// are always RESET.
std::string bxml(const std::string& part, const std::string& synthState, const std::string& members = "") {
  return "<Root MajorVersion=\"0\" MinorVersion=\"18\">\n"
         "<CompositeFile CompositeFileTopName=\"filt\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\"" +
         (part.empty() ? std::string() : " Part=\"" + part + "\"") +
         ">\n"
         "<Generation Name=\"SYNTHESIS\" State=\"" + synthState + "\" Timestamp=\"1323305398\"/>\n"
         "<Generation Name=\"IMPLEMENTATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<Generation Name=\"SIMULATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n" + members +
         "</FileCollection>\n</CompositeFile>\n</Root>\n";
}

// The part SetUp makes current, and the part written into most .bxml files, so that by default a
// source's part and the project's part agree.
const char* const kPart = "qd7l585tbga1157-3";

// A project with one design file set; DSP sources are added as the suite adds them.
class DspSource : public ::testing::Test {
protected:
  // Runs after the member initialisers, so the file set below already exists when the part is set.
  void SetUp() override { db.setCurrentPart(HARPartMgr::getGlobal()->getPart(kPart)); }

  // Adds name.mdl from the temporary folder as a DSP source. Returns null both when the set
  // refuses the source and when the composite it built is not the DSP class; callers that
  // dereference the result rely on neither happening.
  HDSDspCompositeFile* add(const std::string& name) {
    HDDASrcFile* src = set->addSrcFile(dir.file(name + ".mdl"), sft(HDDATypes::SFT_DSP));
    if (src == nullptr) return nullptr;
    return dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile());
  }

  // Declared first, so the folder is built before, and destroyed after, the database and the file
  // set below.
  TempDir dir;
  HDDASrcDB db;
  // Relies on db being declared above, because db's file manager creates this set during member
  // initialisation.
  HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, true);
  // Passed to the calls that take a status object; no test inspects it.
  HDGUIStatus status;
};

// The registration runs from the library's static initialiser; nothing here names it.
TEST_F(DspSource, ProjectBuildsTheDspCompositeThroughTheRegisteredFactory) {
  HDDASrcFile* src = set->addSrcFile(dir.file("filt.mdl"), sft(HDDATypes::SFT_DSP));
  ASSERT_NE(src, nullptr);
  auto* dsp = dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile());
  ASSERT_NE(dsp, nullptr);
  EXPECT_EQ(dsp->getParentSrcFile(), src);
  EXPECT_FALSE(dsp->canBeSetAsTop());
  // A fresh source without a .bxml file: three targets, none generated.
  ASSERT_EQ(dsp->getGenerationTargets().size(), 3u);
  // Values 0 to 2 are cast to the target enum, covering the three targets counted just above.
  for (int t = 0; t <= 2; ++t) {
    const HDDAGenerationTarget* target = dsp->getGenerationTarget(static_cast<HDDATypes::GenerationTarget>(t));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getState(), HDDATypes::GS_NOT_GENERATED);
  }
  // A source of kind 0 gets no composite file at all, so the call returns null rather than a DSP
  // composite.
  EXPECT_EQ(set->addSrcFile(dir.file("model.v"), sft(0))->getCompositeFile(), nullptr);
}

TEST(HDSDspCompositeFile, DerivedPaths) {
  // Built with no file set and no database, so only the path matters, and the file need not exist.
  HDDASrcFile src("/p/src/filt.mdl", sft(HDDATypes::SFT_DSP), nullptr, nullptr);
  HDSDspCompositeFile c(&src);
  // The .bxml sits beside the model with its extension replaced: /p/src/filt.mdl gives
  // /p/src/filt.bxml, the folder /p/src and the base name filt.
  EXPECT_EQ(c.getBxmlFileFullPath(), "/p/src/filt.bxml");
  EXPECT_EQ(c.getBxmlFileDir(), "/p/src");
  EXPECT_EQ(c.getBxmlFileBaseName(), "filt");
  std::string out;
  c.determineXMLFileLocation_(out);
  EXPECT_EQ(out, "/p/src/filt.bxml");
  std::string name, dir, model;
  // getCompositeInfo chooses the model file. With neither model on disk it reports the .slx name;
  // once filt.mdl exists, as below, it reports that file instead.
  c.getCompositeInfo(name, dir, model);
  EXPECT_EQ(name, "filt");
  EXPECT_EQ(dir, "/p/src");
  EXPECT_EQ(model, "/p/src/filt.slx");  // neither model exists

  TempDir tmp;
  // write creates an empty filt.mdl and returns its full path, so this model path now exists on
  // disk.
  HDDASrcFile real(tmp.write("filt.mdl", ""), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
  HDSDspCompositeFile withMdl(&real);
  withMdl.getCompositeInfo(name, dir, model);
  EXPECT_EQ(model, tmp.file("filt.mdl"));
}

TEST(HDSDspCompositeFile, CompositeInfoNeedsAParentWithAPath) {
  HDDASrcFile empty("", sft(HDDATypes::SFT_DSP), nullptr, nullptr);
  // Both a missing parent and a parent with an empty path make getCompositeInfo throw, each with
  // its own message id, which is compared as it stands.
  const struct {
    HDDASrcFile* src;
    const char* id;
  } cases[] = {{nullptr, "@39-47@"}, {&empty, "@39-37@"}};
  for (const auto& k : cases) {
    HDSDspCompositeFile c(k.src);
    // Without a usable parent path the .bxml path comes back empty instead of raising an error.
    EXPECT_EQ(c.getBxmlFileFullPath(), "");
    std::string name, dir, model;
    try {
      c.getCompositeInfo(name, dir, model);
      ADD_FAILURE() << "no exception for " << k.id;
    } catch (const HEXAll& e) {
      ASSERT_TRUE(e.getMessage().has_value());
      EXPECT_EQ(e.getMessage()->getId(), k.id);
      EXPECT_EQ(e.getMessage()->getCategory(), "dsp");
      EXPECT_EQ(e.getMessage()->getSeverity(), ComMsgMgr::MSG_ERROR);
    }
    // The staleness check needs the model path too, so it throws in both cases.
    EXPECT_THROW(c.isMdlFileStaled(), HEXAll);
  }
}

TEST_F(DspSource, GenerationStateFromTheBxmlLines) {
  HDSDspCompositeFile* c = add("filt");
  struct Case {
    const char* text;
    const char* target;
    bool expected;
  };
  const std::string synth = "<Generation Name=\"SYNTHESIS\" State=\"GENERATED\" Timestamp=\"1323305398\"/>";
  const std::string impl = "<Generation Name=\"IMPLEMENTATION\" State=\"RESET\" Timestamp=\"1323305398\"/>";
  // Target names are matched exactly. 'Synthesis' does not find the upper-case SYNTHESIS line, and
  // SIMULATION has no line in the file, so both read as not generated.
  const Case cases[] = {
      {"", "SYNTHESIS", true},
      {"", "IMPLEMENTATION", false},
      {"", "Synthesis", false},
      {"", "SIMULATION", false},
  };
  // The blanks and tab before the IMPLEMENTATION line check that leading whitespace is allowed.
  dir.write("filt.bxml", "<Root>\n<CompositeFile>\n" + synth + "\n  \t" + impl + "\n</CompositeFile>\n</Root>\n");
  for (const Case& k : cases) EXPECT_EQ(c->dspBxmlIsGenerated(k.target, true), k.expected) << k.target;

  // Each text is the only Generation line in its file. Surrounding blanks, a trailing carriage
  // return, blanks after '<' and an empty timestamp are all accepted. Text before '<', an explicit
  // end tag, a missing timestamp or a lower-case state all make the line not count.
  const struct {
    std::string line;
    bool expected;
  } lines[] = {
      {synth, true},
      {"   " + synth + "  \r", true},
      {"< Generation  Name=\"SYNTHESIS\" State=\"GENERATED\" Timestamp=\"\"/>", true},
      {"x" + synth, false},
      {"<Generation Name=\"SYNTHESIS\" State=\"GENERATED\" Timestamp=\"1\"></Generation>", false},
      {"<Generation Name=\"SYNTHESIS\" State=\"GENERATED\"/>", false},
      {"<Generation Name=\"SYNTHESIS\" State=\"generated\" Timestamp=\"1\"/>", false},
  };
  for (const auto& l : lines) {
    // With true as the second argument the answer comes from the file on disk, so each rewrite is
    // seen. The write-back test passes false to ask the in-memory target instead.
    dir.write("filt.bxml", "<Root>\n" + l.line + "\n</Root>\n");
    EXPECT_EQ(c->dspBxmlIsGenerated("SYNTHESIS", true), l.expected) << l.line;
  }
  // The first line of the target decides.
  dir.write("filt.bxml", impl + "\n" + synth + "\n" +
                             "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"1\"/>\n");
  // The IMPLEMENTATION line before it is passed over, and the later RESET line for SYNTHESIS is
  // never reached.
  EXPECT_TRUE(c->dspBxmlIsGenerated("SYNTHESIS", true));

  std::remove(dir.file("filt.bxml").c_str());
  // A missing .bxml reads as not generated rather than throwing.
  EXPECT_FALSE(c->dspBxmlIsGenerated("SYNTHESIS", true));
}

// A pipe at the .bxml's name, or a link to one, is refused at once by every reader of
// the file, with an error naming it, and is left as it is: a reader that opened it
// would wait for a writer for ever.
TEST_F(DspSource, APipeAtTheBxmlIsRefusedByEveryReaderWithoutBlocking) {
  HDSDspCompositeFile* c = add("filt");
  const std::string path = dir.file("filt.bxml");
  // The separate pipe named pipe serves as the link target in the second round; it is made once
  // and kept.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to a pipe" : "a pipe");
    // Clears whatever the previous round left at the .bxml path before putting a pipe, or a
    // relative link to the pipe, there.
    std::remove(path.c_str());
    ASSERT_EQ(link ? ::symlink("pipe", path.c_str()) : ::mkfifo(path.c_str(), 0600), 0);
    // For a link this is the link's target rather than the .bxml path.
    const std::string pipe = link ? dir.file("pipe") : path;
    MsgLogScope log;
    EXPECT_TRUE(returnsWithoutBlocking(pipe, [&] {
      try {
        c->refresh(false, false);
        ADD_FAILURE() << "the pipe was taken for the composite file";
      } catch (const HEXAll& e) {
        // The error names the .bxml path as given, even when that path is a link.
        EXPECT_NE(e.getText().find("'" + path + "': it is a pipe (FIFO), not a regular file"), std::string::npos)
            << e.getText();
      }
    }));
    EXPECT_TRUE(returnsWithoutBlocking(pipe, [&] { EXPECT_FALSE(c->dspBxmlIsGenerated("SYNTHESIS", true)); }));
    EXPECT_TRUE(returnsWithoutBlocking(
        pipe, [&] { HDSDspScopedIP().addScopedIPtoBxml(path, dir.file("ip/m/m.xci"), "xil_defaultlib"); }));
    // The logged ids are compared exactly and in order, and each message must name the path and
    // the word pipe.
    EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-407@%s%s", "@39-263@%s%s"}));
    for (const ComMsgMgrInstance& m : log.messages()) {
      EXPECT_NE(m.getText().find(path), std::string::npos) << m.getText();
      EXPECT_NE(m.getText().find("pipe"), std::string::npos) << m.getText();
    }
    // The path keeps its type afterwards, so none of the readers replaced or removed what was
    // there.
    EXPECT_EQ(fs::symlink_status(path).type(), link ? fs::file_type::symlink : fs::file_type::fifo);
  }
}

// The generation lines are defined by a whole-line pattern with greedy groups.
// The matcher must give exactly what a backtracking matcher of that pattern
// gives, on near-misses and odd lines as much as on good ones.
TEST(HDSDspCompositeFile, GenerationLineMatcherAgreesWithTheGreedyPattern) {
  using namespace boost::xpressive;
  // Tags 1 and 2 put the name and the state in what[1] and what[2], which the loop compares with
  // the matcher's output.
  mark_tag nameTag(1);
  mark_tag stateTag(2);
  // The +_ groups are greedy. For the name, the closing quote is the last one that still lets the
  // rest match, so a name or a state may contain quotes and blanks. The timestamp takes anything
  // up to a final '/>' that only blanks may follow.
  const sregex pattern = *_s >> '<' >> *_s >> "Generation" >> +_s >> "Name=\"" >> (nameTag = +_) >> '"' >> +_s >>
                         "State=\"" >> (stateTag = +_) >> '"' >> +_s >> "Timestamp=\"" >> *_ >> "/>" >> *_s;
  // The pieces include the fragments that end each group, so random lines shift group boundaries.
  // A non-ASCII byte pair and a vertical tab probe what counts as a blank.
  const std::vector<std::string> pieces = {"<", " ", "  ", "\t", "\r", "\"", "\" ", "/>", "/", ">", "Generation",
                                           "Name=\"", "State=\"", "Timestamp=\"", "x", "SYNTHESIS", "GENERATED",
                                           "\" State=\"", "\" Timestamp=\"", "\"/>", "\xc3\xa9", "\v"};
  // A fixed seed means every run checks the same lines.
  std::mt19937 rng(20240611);
  int mismatches = 0;
  int matched = 0;
  // Produces between 0 and most pieces, each chosen by modulo. For example, some(4) yields 0 to 4
  // pieces.
  const auto some = [&](int most) {
    std::string out;
    for (int k = static_cast<int>(rng() % (most + 1)); k > 0; --k) out += pieces[rng() % pieces.size()];
    return out;
  };
  // Stops after five mismatches, so a broken matcher does not flood the output.
  for (int n = 0; n < 40000 && mismatches < 5; ++n) {
    std::string line;
    if (n % 2 == 0) {
      // Shaped like a generation line, with noise in every part.
      line = some(1) + "<" + some(1) + "Generation Name=\"" + some(4) + "\" State=\"" + some(4) +
             "\" Timestamp=\"" + some(3) + "/>" + (n % 4 == 0 ? some(1) : std::string());
    } else {
      // Odd lines either start empty or start with a real prefix; odd n divisible by 3, such as 3,
      // 9 or 15, gives the empty start.
      line = (n % 3 == 0) ? std::string() : "<Generation Name=\"";
      line += some(12);
    }
    smatch what;
    const bool expected = regex_match(line, what, pattern);
    std::string name, state;
    const bool got = HDSDspCompositeFile::matchGenerationLine(line, name, state);
    // The groups are compared only when both sides report a match; otherwise the match result
    // alone decides.
    if (got != expected || (got && (name != what[1].str() || state != what[2].str()))) {
      ++mismatches;
      ADD_FAILURE() << "line [" << line << "]: pattern " << expected << " [" << (expected ? what[1].str() : "")
                    << "|" << (expected ? what[2].str() : "") << "], matcher " << got << " [" << name << "|" << state
                    << "]";
    }
    matched += expected ? 1 : 0;
  }
  EXPECT_GT(matched, 4000);  // the lines reach the interesting cases, not only early failures
}

TEST_F(DspSource, WrittenBxmlIsReadBackByTheLineMatcherAndTheDatabase) {
  HDSDspCompositeFile* c = add("filt");
  // This sets the in-memory state only. The false below asks that state rather than the file,
  // which has not been written yet.
  c->getGenerationTarget("Synthesis")->setState(HDDATypes::GS_GENERATED, "1700000000");
  // The IP file is never created, and adding it as a member still succeeds.
  ASSERT_TRUE(c->addSrcFile(dir.file("ip/fir0/fir0.xci"), HDDATypes::SFT_IP, status));
  EXPECT_TRUE(c->dspBxmlIsGenerated("Synthesis", false));

  const unsigned eventsBefore = c->getChangeEventCount();
  // One write raises exactly one change event, counted as the difference from the count taken
  // before.
  EXPECT_TRUE(c->writeBxmlFile(true));
  EXPECT_EQ(c->getChangeEventCount(), eventsBefore + 1);
  EXPECT_TRUE(c->dspBxmlIsGenerated("SYNTHESIS", true));
  EXPECT_FALSE(c->dspBxmlIsGenerated("IMPLEMENTATION", true));

  // refresh rebuilds the targets and members from the written file, so the checks below show that
  // writing and reading agree. That includes the fixed attributes an IP member gets.
  c->refresh(false, false);
  EXPECT_EQ(c->getGenerationTarget("Synthesis")->getState(), HDDATypes::GS_GENERATED);
  EXPECT_EQ(c->getGenerationTarget("Synthesis")->getTimestamp(), "1700000000");
  EXPECT_EQ(c->getGenerationTarget("Simulation")->getState(), HDDATypes::GS_NOT_GENERATED);
  ASSERT_EQ(c->getNumSrcFiles(), 1u);
  std::unique_ptr<HDDASrcFileIter> it(c->createSrcFileIter(nullptr, false));
  const HDDASrcFile* ip = it->next();
  EXPECT_EQ(ip->getPath(), dir.file("ip/fir0/fir0.xci"));
  EXPECT_FALSE(ip->getAttrs()->isEditable());
  EXPECT_FALSE(ip->getAttrs()->isTracked());
  EXPECT_TRUE(ip->getAttrs()->isUsedInSimulation());
}

TEST_F(DspSource, WriteFailureIsNotReportedAsSuccess) {
  // The model's folder gone does not exist, so the .bxml cannot be written there; the write throws
  // instead of returning false.
  HDDASrcFile src(dir.file("gone/filt.mdl"), sft(HDDATypes::SFT_DSP), set, nullptr);
  HDSDspCompositeFile c(&src);
  EXPECT_THROW(c.writeBxmlFile(false), HEXDataException);
}

TEST_F(DspSource, StaleModel) {
  // The .bxml is written before the source is added, so the composite reads it when it is created.
  dir.write("filt.bxml", bxml(kPart, "GENERATED"));
  const std::string model = dir.write("filt.mdl", "model");
  HDSDspCompositeFile* c = add("filt");
  // Both files first get the same modification time. Equal times are not stale; a model newer than
  // the .bxml by even one second is.
  const long t = 1700000000;

  setMTime(dir.file("filt.bxml"), t);
  setMTime(model, t);
  EXPECT_FALSE(c->isMdlFileStaled());
  EXPECT_EQ(c->getGeneratedStateFor("Synthesis", false), HDDATypes::GS_GENERATED);

  setMTime(model, t + 1);
  EXPECT_TRUE(c->isMdlFileStaled());
  // Asking for the state of a stale source also stores STALE in that target.
  EXPECT_EQ(c->getGeneratedStateFor("Synthesis", false), HDDATypes::GS_STALE);
  EXPECT_EQ(c->getGenerationTarget("Synthesis")->getState(), HDDATypes::GS_STALE);
  // A target that was never generated is reported stale but stays as it was.
  EXPECT_EQ(c->getGeneratedStateFor("Implementation", false), HDDATypes::GS_STALE);
  EXPECT_EQ(c->getGenerationTarget("Implementation")->getState(), HDDATypes::GS_NOT_GENERATED);

  // An older model is not stale. After the .bxml is removed, even a newer model is not.
  setMTime(model, t - 1);
  EXPECT_FALSE(c->isMdlFileStaled());
  std::remove(dir.file("filt.bxml").c_str());
  setMTime(model, t + 1);
  EXPECT_FALSE(c->isMdlFileStaled());  // no .bxml time to compare with
}

TEST_F(DspSource, ChangedPart) {
  dir.write("filt.bxml", bxml(kPart, "GENERATED"));
  HDSDspCompositeFile* c = add("filt");
  EXPECT_FALSE(c->isPartChanged());
  EXPECT_EQ(c->getGeneratedStateFor("Synthesis", false), HDDATypes::GS_GENERATED);

  // Changing only the project's part makes the part recorded in the .bxml differ, and that turns a
  // generated target stale.
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qd7l585tbga1157-2"));
  EXPECT_TRUE(c->isPartChanged());
  EXPECT_EQ(c->getGeneratedStateFor("Synthesis", false), HDDATypes::GS_STALE);
  EXPECT_EQ(c->getGenerationTarget("Synthesis")->getState(), HDDATypes::GS_STALE);

  // Having no current part also counts as changed.
  db.setCurrentPart(nullptr);
  EXPECT_TRUE(c->isPartChanged());

  // A source without a part of its own follows the project.
  dir.write("follow.bxml", bxml("", "GENERATED"));
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart(kPart));
  EXPECT_FALSE(add("follow")->isPartChanged());
  // A part the catalogue does not know counts as changed.
  dir.write("odd.bxml", bxml("qd0nothing", "GENERATED"));
  EXPECT_TRUE(add("odd")->isPartChanged());
  // Outside a project there is nothing to compare with.
  HDDASrcFile loose(dir.file("filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
  // The temporary composite has no project to consult.
  EXPECT_TRUE(HDSDspCompositeFile(&loose).isPartChanged());
}

TEST_F(DspSource, StaleChildMakesTheParentStale) {
  dir.write("child.bxml", bxml(kPart, "GENERATED"));
  // The parent lists child.mdl as a DSP member, so the child's own .bxml decides whether the
  // parent needs generating.
  dir.write("filt.bxml", bxml(kPart, "GENERATED", "<File Name=\"child.mdl\" Type=\"DSP\"/>\n"));
  HDSDspCompositeFile* c = add("filt");
  EXPECT_FALSE(c->needGenerateDspChildCompositeFile("Synthesis"));
  EXPECT_EQ(c->getGeneratedStateFor("Synthesis", false), HDDATypes::GS_GENERATED);

  dir.write("child.bxml", bxml(kPart, "RESET"));
  // refresh rereads the child's state; the two checks after it depend on that.
  c->refresh(false, false);
  EXPECT_TRUE(c->needGenerateDspChildCompositeFile("Synthesis"));
  EXPECT_EQ(c->getGeneratedStateFor("Synthesis", false), HDDATypes::GS_STALE);
  // The parent's own target keeps its state: only the children need generating.
  EXPECT_EQ(c->getGenerationTarget("Synthesis")->getState(), HDDATypes::GS_GENERATED);
}

// A DSP source that records what the database asks of it, so that a test sees
// which children a parent generates; put in place of the real kind for one test.
class RecordingDspSource : public HDSDspCompositeFile {
public:
  using HDSDspCompositeFile::HDSDspCompositeFile;
  // The function-local statics hold one log and one failing name shared by every instance, because
  // the factory creates these objects out of the test's reach.
  static std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
  }
  // Set this to a child's base name to make that child's generation throw.
  static std::string& failFor() {
    static std::string name;
    return name;
  }

protected:
  // Records the base name, a forced marker and the targets in order, for example 'child_a:
  // Synthesis Simulation'. It throws for the chosen name only after recording, so a failed attempt
  // is still logged.
  bool _generateFor_(const HSTVector<std::string>& targets, HDGUIStatus&, bool force) override {
    std::string call = getBxmlFileBaseName() + (force ? " forced:" : ":");
    for (const auto& t : targets) call += " " + t;
    calls().push_back(call);
    if (getBxmlFileBaseName() == failFor()) throw HEXDataException("generation of " + failFor() + " failed");
    return true;
  }
};

// Scoped registration. The constructor clears both statics and installs the recording factory for
// DSP sources. The destructor installs a factory for the real class again, so later tests get real
// composites even when an assertion ends this test early.
struct RecordingKind {
  RecordingKind() {
    RecordingDspSource::calls().clear();
    RecordingDspSource::failFor().clear();
    HDDAUtils::registerCompositeFileCtor(HDDATypes::SFT_DSP, [](HDDASrcFile* src) -> HDDACompositeFile* {
      return new RecordingDspSource(src);
    });
  }
  ~RecordingKind() {
    HDDAUtils::registerCompositeFileCtor(HDDATypes::SFT_DSP, [](HDDASrcFile* src) -> HDDACompositeFile* {
      return new HDSDspCompositeFile(src);
    });
  }
};

TEST_F(DspSource, ChildrenAreGeneratedOnceAfterScopedIps) {
  // Created before add, so the sources added here are recording ones.
  RecordingKind kind;
  dir.write("child_a.bxml", bxml(kPart, "RESET"));
  dir.write("child_b.bxml", bxml(kPart, "GENERATED"));
  // Child generation skips the VHDL member between the two children and calls the DSP members in
  // the order they are listed.
  dir.write("filt.bxml", bxml(kPart, "GENERATED",
                              "<File Name=\"child_a.mdl\" Type=\"DSP\"/>\n"
                              "<File Name=\"brindle/filt.vhd\" Type=\"VHDL\"/>\n"
                              "<File Name=\"child_b.mdl\" Type=\"DSP\"/>\n"));
  HDSDspCompositeFile* c = add("filt");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->getNumSrcFiles(), 3u);

  c->generateDspChildCompositeFiles({"All"}, status);
  EXPECT_TRUE(RecordingDspSource::calls().empty());  // no scoped IPs were made: nothing to do

  // This flag is what makes the children generate. A successful pass clears it, so the next call
  // does nothing.
  c->setGenerateScopedIP();
  c->generateDspChildCompositeFiles({"Synthesis", "Simulation"}, status);
  EXPECT_EQ(RecordingDspSource::calls(),
            (std::vector<std::string>{"child_a: Synthesis Simulation", "child_b: Synthesis Simulation"}));
  EXPECT_FALSE(c->getGenerateScopedIP());
  c->generateDspChildCompositeFiles({"All"}, status);
  EXPECT_EQ(RecordingDspSource::calls().size(), 2u);  // once only

  // A child that fails leaves the flag up, so the next generation tries again.
  RecordingDspSource::calls().clear();
  RecordingDspSource::failFor() = "child_a";
  c->setGenerateScopedIP();
  // child_a fails first, so child_b is never called and the exception reaches the caller.
  EXPECT_THROW(c->generateDspChildCompositeFiles({"All"}, status), HEXDataException);
  EXPECT_TRUE(c->getGenerateScopedIP());
  EXPECT_EQ(RecordingDspSource::calls(), std::vector<std::string>{"child_a: All"});
}

TEST_F(DspSource, SubDesignPartCannotBeSet) {
  MsgLogScope log;
  dir.write("filt.bxml", bxml(kPart, "GENERATED"));
  HDSDspCompositeFile* c = add("filt");
  // The request is refused with a warning that names the kind of source, and the part read from
  // the .bxml stays.
  c->setSubDesignPart("qd7c325tfbg900-2");
  EXPECT_EQ(c->getSubDesignPart(), kPart);
  ASSERT_EQ(log.ids(), std::vector<std::string>{"@39-156@%s"});
  EXPECT_EQ(log.messages()[0].getArgs(), std::vector<std::string>{"DSP Source"});
  EXPECT_EQ(log.messages()[0].getSeverity(), ComMsgMgr::MSG_WARNING);

  // Without a parent source the warning names '<unknown>' instead.
  HDSDspCompositeFile orphan(nullptr);
  orphan.setSubDesignPart("x");
  EXPECT_EQ(log.messages().back().getArgs(), std::vector<std::string>{"<unknown>"});
}

TEST_F(DspSource, AddAndDeleteMembers) {
  MsgLogScope log;
  HDSDspCompositeFile* c = add("filt");
  // The IP's folder also holds an HDL file, so deleting the member has to remove the whole folder,
  // not just the .xci.
  const std::string xci = dir.write("ip/fir0/fir0.xci", "ip");
  dir.write("ip/fir0/fir0.vhd", "hdl");
  ASSERT_TRUE(c->addSrcFile(xci, HDDATypes::SFT_IP, status));
  ASSERT_TRUE(c->addSrcFile(dir.write("brindle/filt.vhd", ""), HDDATypes::SFT_VHDL, status));
  EXPECT_FALSE(c->addSrcFile(xci, HDDATypes::SFT_IP, status));   // already a member
  EXPECT_FALSE(c->addSrcFile(dir.file("x.q"), static_cast<HDDATypes::SFTId>(3), status));  // unknown kind
  std::unique_ptr<HDDASrcFileIter> it(c->createSrcFileIter(nullptr, false));
  // A member records the folder of the composite's own source, not the folder the member sits in.
  EXPECT_EQ(it->next()->getRecordedDir(), dir.path());

  // Members are deleted by file name; an empty name, or a name no member has, changes nothing.
  EXPECT_FALSE(c->delSrcFile(""));
  EXPECT_FALSE(c->delSrcFile("nothing.xci"));
  EXPECT_EQ(c->getNumSrcFiles(), 2u);

  EXPECT_TRUE(c->delSrcFile("filt.vhd"));
  EXPECT_TRUE(HUTFile(dir.file("brindle/filt.vhd")).exists());  // only a scoped IP takes its folder along
  EXPECT_TRUE(c->delSrcFile("fir0.xci"));
  // The scoped IP's own folder goes, while its parent ip folder stays.
  EXPECT_FALSE(HUTFile(dir.file("ip/fir0")).exists());
  EXPECT_TRUE(HUTFile(dir.file("ip")).exists());
  EXPECT_EQ(c->getNumSrcFiles(), 0u);
  EXPECT_TRUE(log.ids().empty());
}

TEST_F(DspSource, ScopedIpOutsideTheSourceFolderIsNeverRemoved) {
  MsgLogScope log;
  TempDir outside;
  // A member whose folder lies outside the source's folder.
  const std::string foreign = outside.write("keep/keep.xci", "precious");
  // The source sits in wd. The second member's relative path climbs out and back in, so its folder
  // resolves to wd itself.
  dir.write("wd/filt.bxml", bxml(kPart, "RESET",
                                   "<File Name=\"" + foreign + "\" Type=\"IP\"/>\n"
                                   "<File Name=\"../wd/f.xci\" Type=\"IP\"/>\n"));
  dir.write("wd/f.xci", "member directly in the working folder");
  HDDASrcFile* src = set->addSrcFile(dir.file("wd/filt.mdl"), sft(HDDATypes::SFT_DSP));
  auto* c = dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile());

  // Both deletes return false, yet both members leave the composite; only their files stay, and a
  // message is logged for each.
  EXPECT_FALSE(c->delSrcFile("keep.xci"));
  EXPECT_TRUE(HUTFile(foreign).exists());
  // The folder of this one is the working folder itself.
  EXPECT_FALSE(c->delSrcFile("f.xci"));
  EXPECT_TRUE(HUTFile(dir.file("wd/filt.bxml")).exists());
  EXPECT_EQ(c->getNumSrcFiles(), 0u);
  // Kept on purpose, and said so: neither is a failure to remove.
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-206@%s%s", "@39-212@%s"}));
}

TEST_F(DspSource, ScopedIpOfASourceInARefusedFolderChangesNothing) {
  MsgLogScope log;
  dir.write("wd/filt.bxml", bxml(kPart, "RESET", "<File Name=\"ip/f/f.xci\" Type=\"IP\"/>\n"));
  dir.write("wd/ip/f/f.xci", "ip");
  // Setting the project folder to the source's own folder makes the delete throw before anything
  // changes, so the member and its file both remain.
  db.setProjectDir(dir.file("wd"));
  HDDASrcFile* src = set->addSrcFile(dir.file("wd/filt.mdl"), sft(HDDATypes::SFT_DSP));
  auto* c = dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getProjectDir(), dir.file("wd"));
  try {
    c->delSrcFile("f.xci");
    ADD_FAILURE() << "the project's own folder was taken as a working folder";
  } catch (const HEXAll& e) {
    ASSERT_TRUE(e.getMessage().has_value());
    EXPECT_EQ(e.getMessage()->getId(), "@39-203@%s");
  }
  EXPECT_EQ(c->getNumSrcFiles(), 1u);
  EXPECT_TRUE(HUTFile(dir.file("wd/ip/f/f.xci")).exists());
}

TEST_F(DspSource, RemoveSimsetFiles) {
  HDSDspCompositeFile* c = add("filt");
  HADAFileSet* sim = db.getFileMgr()->createFileSet("sim_1", 3, true);
  const std::string a = dir.write("brindle/a.vhd", "");
  const std::string b = dir.write("brindle/b.vhd", "");
  const std::string keep = dir.write("tb.vhd", "");
  // All three files are in sim_1 before any removal.
  for (const std::string& f : {a, b, keep}) sim->addSrcFile(f, sft(HDDATypes::SFT_VHDL));

  HSTVector<std::string> files{a, dir.file("not_there.vhd"), b};
  // An empty set name, or a name with no such set, leaves sim_1 untouched. In the call that does
  // apply, a listed path the set lacks is skipped without error.
  c->removeSimsetFiles("", files);
  c->removeSimsetFiles("sim_2", files);
  EXPECT_EQ(sim->getSrcFiles().size(), 3u);
  c->removeSimsetFiles("sim_1", files);
  ASSERT_EQ(sim->getSrcFiles().size(), 1u);
  EXPECT_EQ(sim->getSrcFiles()[0]->getPath(), keep);
  EXPECT_TRUE(HUTFile(a).exists());  // only taken out of the project
}

TEST_F(DspSource, ProjectSettingsForTheTool) {
  // Outside a project, the settings come out as the first expected string. Inside one, they follow
  // the current part, the target language and the synthesis-flow flag.
  HDDASrcFile loose(dir.file("filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
  HDSDspCompositeFile outside(&loose);
  std::string family, device, speed, package, tool, language, synth, impl;
  outside.getPAProjectSettings(family, device, speed, package, tool, language, synth, impl);
  EXPECT_EQ(family + "|" + device + "|" + speed + "|" + package + "|" + tool + "|" + language + "|" + synth + "|" +
                impl,
            "Lumera7|qd7l585t|-3|bga1157|KVS|VHDL|Calder Synthesis Defaults|Calder Implementation Defaults");
  EXPECT_TRUE(outside.isVHDLPAProjectTopLang());

  HDSDspCompositeFile* c = add("filt");
  // With Verilog and the other flow, the tool and both defaults strings change. With VHDL and the
  // current flow, the tool and the defaults come out as they did outside a project.
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qdlu3pffvc1517-2-e-l"));
  db.setTargetLangVerilog(true);
  db.setUsesCurrentSynthesisFlow(false);
  c->getPAProjectSettings(family, device, speed, package, tool, language, synth, impl);
  EXPECT_EQ(family + "|" + device + "|" + speed + "|" + package + "|" + tool + "|" + language + "|" + synth + "|" +
                impl,
            "lumeraus|qdlu3p|-2-e-l|ffvc1517|ZMR|VERILOG|ZMR Defaults*|OPH Defaults*");
  EXPECT_FALSE(c->isVHDLPAProjectTopLang());

  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qd7c325tfbg900-2"));
  db.setTargetLangVerilog(false);
  db.setUsesCurrentSynthesisFlow(true);
  c->getPAProjectSettings(family, device, speed, package, tool, language, synth, impl);
  EXPECT_EQ(family + "|" + device + "|" + speed + "|" + package + "|" + tool + "|" + language + "|" + synth + "|" +
                impl,
            "corvex7|qd7c325t|-2|fbg900|KVS|VHDL|Calder Synthesis Defaults|Calder Implementation Defaults");
  EXPECT_TRUE(c->isVHDLPAProjectTopLang());
}

}  // namespace
