// The DSP source manager driving the DSP tool stand-in: creating, importing,
// opening, generating and resetting a source, the folders it refuses before it
// touches anything, the tool's simulation list run as Tcl in the suite's
// interpreter, a stop by the user, and the composite file's hand-overs.
#include "dsp/HDSDspMgr.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspUtils.h"
#include "platform/ar/HARPartMgr.h"
#include "platform/ar/HDARPart.h"
#include "platform/msg/HEX.h"
#include "platform/tcl/task_manager.h"
#include "tests/dsp/CompositeTemplate.h"
#include "tests/dsp/HousekeepingFixture.h"
#include "tests/dsp/ToolFixture.h"
#include "tests/support/MountJail.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using tooltest::canonical;
using dsptest::compositeTemplate;
using tooltest::present;

// Every project in this file starts on this part. A generation records it as the source's own
// part.
const char* const kPart = "qd7l585tbga1157-3";

// Every model handed to the manager has this text, so a copied model is checked by comparing its
// text with this one.
std::string exampleModel() { return readFileText(std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/fir_lowpass.mdl"); }

// What a refused call threw: its identifier ("%s" for a composed text) and its text.
struct Thrown {
  std::string id;
  std::vector<std::string> args;
  std::string text;
};

// Runs `call` and reports any HEXAll it throws. A missing message leaves id and args empty. When
// nothing is thrown all three fields are empty, so an empty text stands for a call that succeeded
// or ended quietly. Other exception types pass through.
Thrown thrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const HEXAll& e) {
    const auto& m = e.getMessage();
    return {m ? m->getId() : std::string(), m ? m->getArgs() : std::vector<std::string>{}, e.getText()};
  }
  return {};
}

// A project in tmp/work/proj with the user's home folder at tmp/home; the
// status texts the job sets are recorded as they are set.
class MgrTool : public tooltest::ToolFixture {
protected:
  // `root` is the canonical temporary path, so the expected paths compare equal to the ones the
  // manager resolves. The project folder is made before it is set. The observer records each
  // status text in the order it is set.
  void SetUp() override {
    tooltest::ToolFixture::SetUp();
    root = canonical(tmp.path());
    home = root + "/home";
    proj = root + "/work/proj";
    housekeeping::writeUserFiles(tmp, "home");
    HUTFile(proj).mkDirRecursive();
    db.setProjectDir(proj);
    db.setCurrentPart(HARPartMgr::getGlobal()->getPart(kPart));
    status.setTextObserver([this](const std::string& text) { texts.push_back(text); });
  }

  // Creates a source with no model to import, on the current part, then adds the model as a
  // source. It uses EXPECT rather than ASSERT, so a failed create still goes on to addSource with
  // an empty path.
  HDSDspCompositeFile* createAndAdd(const std::string& name, const std::string& dir) {
    std::string model;
    EXPECT_TRUE(mgr.createMdlFile(name, dir, "VHDL", db.getCurrentPart(), model, status, ""));
    return addSource(model);
  }

  std::vector<std::string> simFiles() const { return filesOf(db.getFileMgr()->getFileSet("sim_1")); }

  HDSDspMgr& mgr = *HDSDspMgr::getDSPMgr();
  std::string root, home, proj;
  // This is built when the fixture is constructed, before SetUp fills `root`, so it computes the
  // same canonical path itself. HOME points at tmp/home for the whole test.
  ScopedEnv homeVar_{"HOME", (canonical(tmp.path()) + "/home").c_str()};
  std::vector<std::string> texts;
};

TEST_F(MgrTool, CreateAndImportRefuseBeforeTouchingAnything) {
  // An .slx of the same name already in the folder blocks creating "filt" there, with @39-102@.
  tmp.write("work/taken/filt.slx", "the user's model\n");
  // The project folder also holds a model named pmodel. The "model first" case expects @39-102@,
  // not @39-203@, so the model check runs before the folder check.
  tmp.write("work/proj/pmodel.slx", "the user's model\n");
  // A link named linked.mdl that points at a folder still counts as an existing model of that
  // name.
  fs::create_symlink(root + "/home/Documents", tmp.file("work/linked.mdl"));
  housekeeping::writeUserFiles(tmp, "work/mine");
  // work/old looks like an earlier source: it has a composite file and output under brindle. A
  // model inside that folder would be emptied away, so taking a model from there is refused with
  // @39-283@.
  tmp.write("work/old/filt.bxml", "<Root/>\n");
  const std::string inside = tmp.write("work/old/brindle/lowpass.mdl", exampleModel());
  const std::string linkInside = root + "/work/old/brindle/link.mdl";
  // The two links cover both directions. One lies inside the folder and points out; the other lies
  // outside and points in. Both are refused, so the link's place and the place it leads to are
  // each checked.
  fs::create_symlink(root + "/models/lowpass.slx", linkInside);
  const std::string model = tmp.write("models/lowpass.slx", exampleModel());
  const std::string linkOutside = root + "/models/old.mdl";
  fs::create_symlink(inside, linkOutside);
  // This path does not exist and holds printf directives. The composed message must show it
  // verbatim.
  const std::string missing = root + "/models/100%s %d.mdl";
  const std::string fresh = root + "/work/fresh";
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string id;
    std::vector<std::string> args;  // or the whole text of a composed error
  };
  // Each call gets no part, and its output string starts non-empty.
  const auto create = [&](std::string n, std::string d, std::string import = "") {
    return [this, n, d, import] {
      std::string out = "not cleared";
      mgr.createMdlFile(n, d, "VHDL", nullptr, out, status, import);
    };
  };
  const auto import = [&](std::string n, std::string d, std::string m) {
    return [this, n, d, m]() mutable { mgr.importDSPSource(nullptr, n, d, m, status); };
  };
  const std::vector<Case> cases = {
      {"no name", create("", fresh), "%s", {"No name specified for the creation of the MDL project.\n"}},
      {"bad name", create("../filt", fresh), "@39-204@%s", {"../filt"}},
      {"existing .slx", create("filt", root + "/work/taken"), "@39-102@%s", {"filt"}},
      {"a link at the model's name", create("linked", root + "/work"), "@39-102@%s", {"linked"}},
      {"the model first, then the folder", create("pmodel", proj), "@39-102@%s", {"pmodel"}},
      {"the project's folder", create("filt", proj), "@39-203@%s", {proj}},
      {"a folder holding it", create("filt", root + "/work"), "@39-203@%s", {root + "/work"}},
      {"home", create("filt", home), "@39-202@%s", {home}},
      {"the user's folder", create("filt", root + "/work/mine"), "@39-205@%s%s",
       {root + "/work/mine", "filt.bxml"}},
      {"a missing model to import", create("filt", fresh, missing), "%s", {"can not find mdl file: " + missing + "\n"}},
      {"a model to import inside the folder", create("filt", root + "/work/old", inside), "@39-283@%s%s",
       {inside, root + "/work/old"}},
      {"import: missing model", import("filt", fresh, missing), "%s", {"can not find mdl file: " + missing + "\n"}},
      {"import: existing model", import("filt", root + "/work/taken", model), "@39-102@%s", {"filt"}},
      {"import: home", import("filt", home, model), "@39-202@%s", {home}},
      {"import: the user's folder", import("filt", root + "/work/mine", model), "@39-205@%s%s",
       {root + "/work/mine", "filt.bxml"}},
      {"import: a model inside the folder", import("filt", root + "/work/old", inside), "@39-283@%s%s",
       {inside, root + "/work/old"}},
      {"a link inside the folder to a model outside", create("filt", root + "/work/old", linkInside),
       "@39-283@%s%s", {linkInside, root + "/work/old"}},
      {"a link outside the folder to a model inside it", create("filt", root + "/work/old", linkOutside),
       "@39-283@%s%s", {linkOutside, root + "/work/old"}},
      {"import: a link outside the folder to a model inside it", import("filt", root + "/work/old", linkOutside),
       "@39-283@%s%s", {linkOutside, root + "/work/old"}},
  };
  // The whole tree is snapshotted once before the cases. Every case must leave it unchanged, so
  // each refusal happens before any folder is made, any model is copied or anything is deleted.
  const auto before = housekeeping::snapshot(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Thrown t = thrownBy(c.call);
    EXPECT_EQ(t.id, c.id);
    EXPECT_EQ(t.args, c.args);
    if (c.id == "%s") {
      EXPECT_EQ(t.text, c.args[0]);  // a "%" in a path stays text
    }
  }
  EXPECT_EQ(housekeeping::snapshot(root), before);
  // At most the first step was shown; no tool ran.
  for (const std::string& text : texts) EXPECT_EQ(text.rfind("Creating working directory", 0), 0u) << text;
  // Only the import's own progress messages were sent; no tool ran.
  for (const auto& m : log.messages()) EXPECT_EQ(m.getSeverity(), ComMsgMgr::MSG_INFO) << m.getId();
}

TEST_F(MgrTool, RootAndTheRealHomeAreRefusedInAJail) {
  const struct passwd* pw = ::getpwuid(::getuid());
  const std::string realHome = pw && pw->pw_dir ? pw->pw_dir : "";
  const std::string model = tmp.write("m/lowpass.mdl", exampleModel());
  // The checks run in a mount namespace. When one cannot be made, the test is skipped and the
  // reason is given.
  const MountJailOutcome outcome = runInMountNamespace(root, true, [&]() -> std::string {
    // The folders tried are the file-system root, a path that climbs out of the temporary folder,
    // and the real home from the password database when it is known and is not the root.
    std::vector<std::string> dirs = {"/", root + "/../../.."};
    if (!realHome.empty() && realHome != "/") dirs.push_back(realHome);
    // HOME is unset, so the real home has to be recognised without it.
    ScopedEnv unset("HOME", nullptr);
    for (const std::string& dir : dirs) {
      std::string name = "filt", d = dir, m = model, out;
      const Thrown create = thrownBy([&] { mgr.createMdlFile(name, d, "VHDL", nullptr, out, status, m); });
      const Thrown import = thrownBy([&] { mgr.importDSPSource(nullptr, name, d, m, status); });
      for (const Thrown& t : {create, import}) {
        // Either @39-201@ or @39-202@ is accepted. The first other answer is returned as the
        // failure text; an empty string means every folder was refused.
        if (t.id != "@39-201@%s" && t.id != "@39-202@%s") return "'" + dir + "' gave '" + t.id + "'";
      }
    }
    if (present("/filt.mdl") || present("/filt.bxml")) return "a file was written at the root";
    return std::string();
  });
  if (!outcome.ran) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.detail, "");
}

TEST_F(MgrTool, CreateEmptiesAnEarlierSourceOfTheNameAndImportsTheModel) {
  const std::string d = root + "/work/filt";
  tmp.write("work/filt/filt.bxml", "<Root/>\n");
  tmp.write("work/filt/brindle/filt.vhd", "old");
  tmp.write("work/filt/notes.txt", "keep me");
  tmp.write("outside/keep.txt", "outside");
  // The earlier source's ip entry is a link to an outside folder. Emptying the source must remove
  // the link and leave the file behind it.
  fs::create_directory_symlink(root + "/outside", d + "/ip");
  const std::string given = tmp.write("models/lowpass.mdl", exampleModel());

  // `model` starts non-empty so the test can see the call set it to the new .mdl path.
  std::string model = "not cleared";
  ASSERT_TRUE(mgr.createMdlFile("filt", d, "VHDL", db.getCurrentPart(), model, status, given));
  EXPECT_EQ(model, d + "/filt.mdl");
  EXPECT_EQ(readFileText(model), exampleModel());
  // The three steps are shown in this order: the working folder, the tool's project, then the
  // source.
  EXPECT_EQ(texts, (std::vector<std::string>{"Creating working directory for the DSP source 'filt'...",
                                             "Creating project for the DSP source...", "Creating DSP Source for filt"}));
  EXPECT_FALSE(present(d + "/brindle/filt.vhd"));
  EXPECT_FALSE(present(d + "/ip"));  // the link went, not what it points at
  EXPECT_EQ(readFileText(root + "/outside/keep.txt"), "outside");
  EXPECT_EQ(readFileText(d + "/notes.txt"), "keep me");
  EXPECT_TRUE(log.has("@39-209@%s%s"));
  EXPECT_NE(readFileText(d + "/filt.bxml").find("<Generation Name=\"SYNTHESIS\" State=\"RESET\""), std::string::npos);
  // No simulation list after a create: "sim_1" is left alone.
  EXPECT_EQ(db.getFileMgr()->getFileSet("sim_1"), nullptr);
}

// A create or import that fails or is stopped takes back what it made: the
// folders it made, the copied model, the composite file, the scripts and what the
// tool wrote, so that the same call can simply be made again. An earlier source's
// folder keeps what was in it once that source was emptied out, and a fresh
// composite file, which keeps it that source's folder for the next try.
TEST_F(MgrTool, AFailedOrStoppedCreateOrImportLeavesTheFolderAsItFoundIt) {
  // The given model is an .slx. After the retry the copy is <name>.slx, so the extension is kept.
  const std::string given = tmp.write("models/lowpass.slx", exampleModel());
  const std::string fresh = root + "/work/new/a/b";
  const std::string old = root + "/work/old";
  const auto prepareOld = [&] {
    tmp.write("work/old/filt.bxml", "<Root/>\n");
    tmp.write("work/old/brindle/filt.vhd", "old");
    tmp.write("work/old/notes.txt", "keep me");
  };
  enum How { Fault, Stop };
  struct Case {
    const char* what;
    std::string dir;
    bool import;  // through importDSPSource, else createMdlFile with the model to import
    How how;
    const char* fault;  // BRINDLE_STANDIN_FAULT
  };
  // `fresh` is three folder levels that do not exist yet, and `old` holds an earlier source.
  // Faults come from values of the fault variable; stops come from a stop requested before the
  // call.
  const Case cases[] = {
      {"create: an error in the callback", fresh, false, Fault, "error"},
      {"create: the tool fails", old, false, Fault, "exit"},
      {"create: stopped", fresh, false, Stop, nullptr},
      {"import: the tool fails", fresh, true, Fault, "exit"},
      {"import: stopped", old, true, Stop, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same tree, an empty log and a cleared state.
    fs::remove_all(root + "/work/new");
    fs::remove_all(old);
    prepareOld();
    ComMsgMgr::clearLog();
    status.setState(0);
    std::string name = "filt", dir = c.dir, model = given, out;
    bool created = false;
    const auto call = [&] {
      if (c.import) {
        mgr.importDSPSource(nullptr, name, dir, model, status);
      } else {
        created = mgr.createMdlFile(name, dir, "VHDL", nullptr, out, status, model);
      }
    };
    {
      // The fault variable is set only for the first attempt. A null value, as in the stop cases,
      // leaves it unset.
      ScopedEnv fault("BRINDLE_STANDIN_FAULT", c.fault);
      // The stop is requested before the call starts, so the call ends at its first check.
      if (c.how == Stop) status.requestStop();
      const Thrown t = thrownBy(call);
      // A fault throws with a text. A stop ends quietly: it either returns or throws with no text.
      EXPECT_EQ(t.text.empty(), c.how == Stop) << t.text;
      // The stop request is cleared so that the retry runs to the end.
      status.clearStopRequest();
    }
    EXPECT_FALSE(created);
    EXPECT_EQ(out, "");
    // @39-404@ is logged for every failed or stopped attempt.
    EXPECT_TRUE(log.has("@39-404@%s%s"));
    // For a fresh path, the whole chain from work/new down is gone, since the call made all of it.
    // For the earlier source's folder, only the template composite file and the user's note
    // remain.
    if (c.dir == fresh) {
      EXPECT_FALSE(present(root + "/work/new"));
    } else {
      EXPECT_EQ(housekeeping::listTree(old), (std::vector<std::string>{"filt.bxml", "notes.txt"}));
      EXPECT_EQ(readFileText(old + "/filt.bxml"), compositeTemplate("filt"));
      EXPECT_EQ(readFileText(old + "/notes.txt"), "keep me");
    }
    // The same call again, now that the tool works.
    status.setState(0);
    EXPECT_EQ(thrownBy(call).text, "");
    EXPECT_EQ(created, !c.import);
    EXPECT_EQ(readFileText(c.dir + "/filt.slx"), exampleModel());
  }
}

// A launcher that writes the simulation list the way the tool names it (lower
// case) and succeeds: the listed files join sim_1 as the new source's, with
// whatever a path holds; a file the user has in sim_1 already stays the user's.
TEST_F(MgrTool, CreateAddsTheToolsSimulationListToSimSet) {
  const std::string bin = root + "/bin";
  const std::string d = root + "/work/Filt";
  const std::string list = "  " + d + "/brindle/my files/b.vhd\r\n\n   \n" + d + "/brindle/{odd} $x [y].v\nbrindle/rel.vhd\n";
  // A shell script placed under KVB_BINROOT is run as the launcher. It makes one file in a folder
  // whose name has a space, one whose name has braces, a dollar sign and brackets, and one
  // relative file. It then writes the list, with CRLF, blank lines and a relative entry, under the
  // lower-case name.
  tmp.write("bin/brindle", "#!/bin/sh\nmkdir -p 'brindle/my files' && : > 'brindle/my files/b.vhd' && "
                           ": > 'brindle/{odd} $x [y].v' && : > brindle/rel.vhd && printf '%s' '" +
                               list + "' > brindle/filt.simset\n");
  ASSERT_EQ(::chmod((bin + "/brindle").c_str(), 0755), 0);
  ScopedEnv binRoot("KVB_BINROOT", bin.c_str());
  const std::string mine = tmp.write("work/mine.vhd", "");
  // The user's own file is in "sim_1", a set made with type 3, before the create. The script is
  // then extended to list that file as well.
  HADAFileSet* sim = db.getFileMgr()->createFileSet("sim_1", 3, true);
  ASSERT_NE(sim->addSrcFile(mine, HDDATypeMgr::getGlobal()->getSFTForExt("vhd")), nullptr);
  std::string model;
  const std::string withMine = "printf '%s\\n' '" + mine + "' >> brindle/filt.simset\n";
  tmp.write("bin/brindle", readFileText(bin + "/brindle") + withMine);
  ASSERT_TRUE(mgr.createMdlFile("Filt", d, "VHDL", nullptr, model, status, ""));
  ASSERT_FALSE(model.empty());
  // The user's file stays first and appears once. The tool's files follow in list order, each name
  // taken literally.
  EXPECT_EQ(simFiles(), (std::vector<std::string>{mine, d + "/brindle/my files/b.vhd", d + "/brindle/{odd} $x [y].v",
                                                  d + "/brindle/rel.vhd"}));
  EXPECT_EQ(db.getFileMgr()->getFileSet("sim_1")->getType(), 3);
  for (const auto& f : sim->getSrcFiles()) {
    // The tool's files are marked as added by the new model, while the user's file keeps an empty
    // added-by.
    EXPECT_EQ(f->getAddedBy(), f->getPath() == mine ? std::string() : model) << f->getPath();
  }
}

TEST_F(MgrTool, ImportCopiesTheModelBesideTheNameAndOpensIt) {
  const std::string given = tmp.write("m/x.slx", exampleModel());
  std::string name = "filt", dir = root + "/work/w", modelFile = given;
  mgr.importDSPSource(nullptr, name, dir, modelFile, status);
  // The copy is named after the source name with the given model's extension, and no .mdl is made.
  EXPECT_EQ(readFileText(dir + "/filt.slx"), exampleModel());
  EXPECT_FALSE(present(dir + "/filt.mdl"));
  // The import names the folder in its first status text, where the create names the source.
  EXPECT_EQ(texts, (std::vector<std::string>{"Creating working directory for the DSP source '" + dir + "'...",
                                             "Launching Tarvon Brindle ..."}));
  const std::vector<std::string> ids = log.ids();
  ASSERT_GE(ids.size(), 6u);
  // The first six log ids must come in exactly this order. The fourth message carries the copied
  // model's path.
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 6),
            (std::vector<std::string>{"@39-61@%s", "@39-63@%s", "@39-62@%s", "@39-59@%s", "@39-60@%s", "@39-80@%s"}));
  EXPECT_EQ(log.messages()[3].getArgs()[0], dir + "/filt.slx");
  // Without a project source the tool's IP cores have nowhere to go: each is refused by name.
  EXPECT_TRUE(log.has("@39-126@"));

  // A name that is no model gets no copy written through a link planted there.
  tmp.write("outside.txt", "outside");
  const std::string odd = tmp.write("m/y.MDL", exampleModel());
  std::string d2 = root + "/work/100%s";
  HUTFile(d2).mkDirRecursive();
  // The link to an outside file sits exactly where the copy of y.MDL would go, as lp.MDL, in a
  // folder whose name holds "%s".
  fs::create_symlink(root + "/outside.txt", d2 + "/lp.MDL");
  std::string lp = "lp";
  std::string oddFile = odd;
  tmp.write("work/100%s/lp.bxml", "<Root/>\n");
  const Thrown t = thrownBy([&] { mgr.importDSPSource(nullptr, lp, d2, oddFile, status); });
  // The reason is part of the message.
  EXPECT_EQ(t.text, "can not create mdl file: " + d2 + "/lp.MDL: '" + d2 + "/lp.MDL' exists already\n");
  EXPECT_EQ(readFileText(root + "/outside.txt"), "outside");
}

TEST_F(MgrTool, OpenNeedsOneOfTheModels) {
  std::string name = "filt", dir = root + "/work/s";
  const Thrown none = thrownBy([&] { mgr.openDSPSource(nullptr, name, dir, status); });
  // With no model at all, the refusal is @39-33@, naming the .mdl path, and no status text is
  // shown before it.
  EXPECT_EQ(none.id, "@39-33@%s");
  EXPECT_EQ(none.args, std::vector<std::string>{dir + "/filt.mdl"});
  EXPECT_TRUE(texts.empty());

  tmp.write("work/s/filt.slx", exampleModel());
  // With only an .slx present the open goes ahead and launches the tool. The
  // brindle/merrow_ip.tcl_ file is then expected to be present.
  mgr.openDSPSource(nullptr, name, dir, status);
  EXPECT_EQ(texts, std::vector<std::string>{"Launching Tarvon Brindle ..."});
  EXPECT_TRUE(present(dir + "/brindle/merrow_ip.tcl_"));
}

TEST_F(MgrTool, AStopEndsTheStepQuietlyAndTakesNothingIn) {
  const std::string d = root + "/work/filt";
  HDSDspCompositeFile* source = createAndAdd("filt", d);
  ASSERT_NE(source, nullptr);
  // The change events are counted before any stopped call, so the test can show later that the
  // stopped generation was recorded.
  const unsigned events = source->getChangeEventCount();
  const std::string given = tmp.write("m/lp.mdl", exampleModel());
  const std::string launching = "Launching Tarvon Brindle ...";
  struct Case {
    const char* what;
    std::string running;
    std::function<void()> call;
  };
  std::string name = "lp", dir = root + "/work/lp", model = given, filt = "filt", fd = d;
  // Each case gives the status text that marks its step as running, and stopWhileRunning stops the
  // call during that step.
  const std::vector<Case> cases = {
      {"import", launching, [&] { mgr.importDSPSource(nullptr, name, dir, model, status); }},
      {"open", launching, [&] { mgr.openDSPSource(source, filt, fd, status); }},
      {"edit", launching, [&] { mgr.launchExternalEditor(source, status); }},
      {"generate", "Generating Tarvon Brindle sub module for the DSP source 'filt'...",
       [&] { EXPECT_FALSE(mgr.generateFor(source, HDDATypes::GT_ALL, status, nullptr)); }},
      {"create", "Creating DSP Source for nx", [&] {
         std::string out = "x";
         EXPECT_FALSE(mgr.createMdlFile("nx", root + "/work/nx", "VHDL", nullptr, out, status, ""));
         EXPECT_EQ(out, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    status.setState(0);
    status.setText("");
    ComMsgMgr::clearLog();
    stopWhileRunning(c.running, c.call);
    // A stop leaves the state at interrupted, and neither @39-83@ nor @39-84@ is logged.
    EXPECT_EQ(status.getState(), HDGUIStatus::STATE_USER_INTERRUPTED);
    EXPECT_FALSE(log.has("@39-83@") || log.has("@39-84@"));
  }
  // Nothing of the tool's output is taken in; the stopped generation is recorded as one that left
  // nothing generated.
  EXPECT_GT(source->getChangeEventCount(), events);
  EXPECT_EQ(source->getNumSrcFiles(), 0u);
  for (const auto& t : source->getGenerationTargets()) EXPECT_EQ(t->getState(), HDDATypes::GS_NOT_GENERATED);
  EXPECT_TRUE(simFiles().empty());
  EXPECT_FALSE(present(d + "/brindle"));
}

TEST_F(MgrTool, GenerateRecordsTheGenerationWiresSimulationAndResetUndoesIt) {
  const std::string d = root + "/work/filt";
  HDSDspCompositeFile* source = createAndAdd("filt", d);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->getGenerationTarget("Synthesis")->getState(), HDDATypes::GS_NOT_GENERATED);

  // The database asks for a generation: one runs, since nothing is generated yet.
  texts.clear();
  // The request names Implementation only, yet one run leaves all three targets generated.
  ASSERT_TRUE(source->generateFor({"Implementation"}, status, false));
  EXPECT_EQ(texts, std::vector<std::string>{"Generating Tarvon Brindle sub module for the DSP source 'filt'..."});
  for (const char* t : {"Synthesis", "Implementation", "Simulation"}) {
    EXPECT_EQ(source->getGeneratedStateFor(t, false), HDDATypes::GS_GENERATED) << t;
  }
  EXPECT_TRUE(source->dspBxmlIsGenerated("SYNTHESIS", true));
  EXPECT_EQ(source->getOwnSubDesignPart(), kPart);
  // The generated HDL file and its stub join "sim_1" in this order.
  EXPECT_EQ(simFiles(), (std::vector<std::string>{d + "/brindle/filt.vhd", d + "/brindle/filt_stub.vhd"}));
  EXPECT_EQ(source->getNumSrcFiles(), 2u);  // the two scoped IPs

  // Generated already: the database's request runs nothing, whatever it names.
  texts.clear();
  EXPECT_TRUE(source->generateFor({"Simulation", "bogus"}, status, false));
  std::string stub;
  // The stub is on disk already, so it is returned without another run.
  EXPECT_TRUE(source->generateTopHdlSrc("", nullptr, stub, status));
  EXPECT_EQ(stub, d + "/brindle/filt_stub.vhd");
  EXPECT_TRUE(texts.empty());

  HSTVector<std::string> files;
  // The test bench's output list stays empty, while "sim_1" gains filt_tb.vhd after the two files
  // already there.
  ASSERT_TRUE(source->generateTestBench(files, status));
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(simFiles(), (std::vector<std::string>{d + "/brindle/filt.vhd", d + "/brindle/filt_stub.vhd",
                                                  d + "/brindle/filt_tb.vhd"}));

  // A model saved after the generation makes it stale; a forced generation is current again.
  struct utimbuf later {};
  // The new time is 100 seconds ahead of now. A model newer than the generation makes the
  // generation stale. Passing null times to utime later sets the model back to the current time.
  later.actime = later.modtime = std::time(nullptr) + 100;
  ASSERT_EQ(::utime((d + "/filt.mdl").c_str(), &later), 0);
  EXPECT_EQ(source->getGeneratedStateFor("Synthesis", false), HDDATypes::GS_STALE);
  ASSERT_EQ(::utime((d + "/filt.mdl").c_str(), nullptr), 0);
  // So is one for another part.
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qd7c325tfbg900-2"));
  EXPECT_TRUE(source->isPartChanged());
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart(kPart));

  // A reset asked with an unknown target first resets once; the files leave "sim_1".
  ComMsgMgr::clearLog();
  source->reset({"bogus", "Simulation", "All"}, status);
  // @39-36@ is logged only once although three names were given, and @39-58@ is logged. The model
  // is kept, the brindle output is deleted, the targets are not generated and no scoped IPs
  // remain.
  EXPECT_EQ(housekeeping::argsOf(log, "@39-36@%s").size(), 1u);
  EXPECT_TRUE(log.has("@39-58@"));
  EXPECT_TRUE(simFiles().empty());
  EXPECT_FALSE(present(d + "/brindle/filt.vhd"));
  EXPECT_TRUE(present(d + "/filt.mdl"));
  EXPECT_EQ(source->getGenerationTarget("Synthesis")->getState(), HDDATypes::GS_NOT_GENERATED);
  EXPECT_EQ(source->getNumSrcFiles(), 0u);
  ComMsgMgr::clearLog();
  // An empty list, or a list of unknown names only, resets nothing and logs nothing.
  source->reset({}, status);
  source->reset({"bogus"}, status);
  EXPECT_TRUE(log.messages().empty());

  // Missing, the stub is generated on demand; a top name the tool never writes is not found.
  status.setText("");
  texts.clear();
  std::string templ;
  // The missing template is generated on demand, with one status text.
  EXPECT_TRUE(source->generateInstantiationTemplate("", nullptr, false, templ, status));
  EXPECT_EQ(templ, d + "/brindle/filt.vho");
  EXPECT_EQ(texts.size(), 1u);
  std::string bxml = readFileText(d + "/filt.bxml");
  // 27 is the length of CompositeFileTopName="filt" (20 + 2 + 4 + 1), so the whole attribute is
  // swapped.
  bxml.replace(bxml.find("CompositeFileTopName=\"filt\""), 27, "CompositeFileTopName=\"other\"");
  tmp.write("work/filt/filt.bxml", bxml);
  // The refresh makes the composite file read the edited .bxml again.
  source->refresh(false, false);
  status.setText("");
  texts.clear();
  // The tool writes no other_stub.vhd, so the call fails after one generation run. It still
  // reports the path it looked for.
  EXPECT_FALSE(source->generateTopHdlSrc("", nullptr, stub, status));
  EXPECT_EQ(stub, d + "/brindle/other_stub.vhd");
  EXPECT_EQ(texts, std::vector<std::string>{"Generating Tarvon Brindle sub module for the DSP source 'filt'..."});
}

TEST_F(MgrTool, AResetThatCannotFindTheModelIsAnErrorAndRefreshesNothing) {
  const std::string d = root + "/work/filt";
  HDSDspCompositeFile* source = createAndAdd("filt", d);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(::unlink((d + "/filt.mdl").c_str()), 0);
  const unsigned events = source->getChangeEventCount();
  ComMsgMgr::clearLog();
  // A reset without the model throws @39-82@ and logs only @39-57@. The source gets no change
  // events.
  const Thrown t = thrownBy([&] { mgr.reset(source, HDDATypes::GT_ALL, status); });
  EXPECT_EQ(t.id, "@39-82@");
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-57@"});
  EXPECT_EQ(source->getChangeEventCount(), events);
}

TEST_F(MgrTool, AResetTakesRelativeListEntriesOutOfSimSet) {
  HDSDspCompositeFile* source = addSource(tmp.write("work/filt/filt.mdl", exampleModel()));
  ASSERT_NE(source, nullptr);
  const std::string d = root + "/work/filt";
  // The composite template marks the folder as a source's folder. The list holds one relative
  // entry and one absolute entry.
  HDSDspUtils::createBxmlFileTemplate("filt", d, "");
  tmp.write("work/filt/brindle/filt.simset", "brindle/a.vhd\n" + d + "/brindle/b.vhd\n");
  tmp.write("work/filt/brindle/a.vhd", "");
  tmp.write("work/filt/brindle/b.vhd", "");
  mgr.addSimSetFiles(source, status);
  ASSERT_EQ(simFiles(), (std::vector<std::string>{d + "/brindle/a.vhd", d + "/brindle/b.vhd"}));
  // The reset removes both entries from "sim_1", resolving the relative one against the source
  // folder, and deletes the listed file.
  mgr.reset(source, HDDATypes::GT_ALL, status);
  EXPECT_TRUE(simFiles().empty());
  EXPECT_FALSE(present(d + "/brindle/a.vhd"));
}

TEST_F(MgrTool, MatlabAvailability) {
  const std::string d = root + "/work/filt";
  HDSDspCompositeFile* source = addSource(tmp.write("work/filt/filt.mdl", exampleModel()));
  ASSERT_NE(source, nullptr);
  // The tool-root variable points at root/tool. A null source is reported as unavailable and the
  // real source as available. A PATH built by pathWith(false) then makes it unavailable, so the
  // answer depends on what PATH finds.
  ScopedEnv toolRoot("TARVON_BRINDLE", (root + "/tool").c_str());
  EXPECT_FALSE(mgr.isBrindleMatlabAvaiable(nullptr));
  EXPECT_TRUE(mgr.isBrindleMatlabAvaiable(source));
  ScopedEnv path("PATH", tooltest::pathWith(false).c_str());
  EXPECT_FALSE(mgr.isBrindleMatlabAvaiable(source));
}

}  // namespace
