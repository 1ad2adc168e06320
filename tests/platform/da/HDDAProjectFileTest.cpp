// The project file: a save, reopen and save gives the same bytes and the same
// project; names XML cannot carry are refused before writing; a broken file is
// refused with its name and line.
#include "platform/da/HDDAProjectFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ar/HARPartMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/msg/HEX.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

// Flattens a project into comparable lines. The first line holds the part name ("-" when none),
// the language and the default library. Each set adds its name and numeric type, and each of its
// files adds path, type token, library in brackets, the four attribute flags as digits (enabled,
// synthesis, implementation, simulation) and AddedBy in angle brackets. Comparing two such vectors
// checks a reopened project field by field, with no equality operator on the database.
std::vector<std::string> describe(const HDDASrcDB& db) {
  std::vector<std::string> out;
  out.push_back(std::string(db.getCurrentPart() ? db.getCurrentPart()->getName() : "-") + " " +
                (db.isTargetLangVerilog() ? "Verilog" : "VHDL") + " " + db.getDefaultLibrary());
  for (const auto& set : db.getFileMgr()->getFileSets()) {
    out.push_back("set " + set->getName() + " " + std::to_string(set->getType()));
    for (const auto& f : set->getSrcFiles()) {
      const HDDASrcAttrs* a = f->getAttrs();
      out.push_back(f->getPath() + " " + f->getSrcFileType()->getToken() + " [" + f->getLibrary(false) + "] " +
                    std::to_string(a->isEnabled()) + std::to_string(a->isUsedInSynthesis()) +
                    std::to_string(a->isUsedInImplementation()) + std::to_string(a->isUsedInSimulation()) + " <" +
                    f->getAddedBy() + ">");
    }
  }
  return out;
}

// Builds a project whose names stress escaping: a set name with XML specials, a file with quotes,
// ampersand, angle brackets, braces and a dollar sign, one with a tab and a newline, and one
// outside the project folder. It saves the project, reopens it and saves again, then checks that
// the stored paths are relative, that the two projects describe the same, that the bytes match and
// that nothing was logged.
TEST(HDDAProjectFile, SaveReopenSaveKeepsBytesPathsAndSettings) {
  TempDir t;
  MsgLogScope log;
  HDDASrcDB db;
  // Stored paths are made relative to this folder, so "outside/lib.vhd" is expected as
  // "../outside/lib.vhd".
  db.setProjectDir(t.file("proj"));
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qd7c325tfbg900-2"));
  db.setTargetLangVerilog(true);
  db.setDefaultLibrary("my_lib");
  HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
  db.getFileMgr()->createFileSet("sim_1", 3, true);
  db.getFileMgr()->createFileSet("odd <&\"> set", 1, true);
  const std::vector<std::string> names = {"proj/src/top.vhd", "proj/src/my \"quoted\" & <odd> {$x}.v",
                                          "outside/lib.vhd", "proj/x\ty\nz.vhd"};
  // Each file is created empty. A name ending in 'v' gets type 0 and any other gets 4, so
  // "proj/x\ty\nz.vhd" gets 4. The ASSERT stops the test if any add is refused.
  for (const std::string& n : names) ASSERT_NE(sources->addSrcFile(t.write(n, ""), sft(n.back() == 'v' ? 0 : 4)), nullptr);
  // Index 1 is the quoted name: the test relies on files staying in the order they were added.
  HDDASrcFile* special = sources->getSrcFiles()[1].get();
  // A quoted library and two cleared flags on this file make the round trip show that per-file
  // settings are stored.
  special->setLibrary("lib_\"2\"");
  special->getAttrs()->setIsEnabled(false);
  special->getAttrs()->setUsedInSimulation(false);
  // Added by a source's generation: the record is relative like the path, and comes back whole.
  sources->getSrcFiles()[0]->setAddedBy(t.file("proj/dsp/filt/filt.mdl"));
  // A generator outside the project folder is stored with "..", the same way as paths.
  sources->getSrcFiles()[2]->setAddedBy(t.file("other/lp.mdl"));

  const std::string text = HDDAProjectFile::toText(db);
  EXPECT_NE(text.find("Path=\"src/top.vhd\""), std::string::npos) << text;
  EXPECT_NE(text.find("Path=\"../outside/lib.vhd\""), std::string::npos) << text;
  // The full substring pins the order Path, Type, AddedBy and the self-closing tag.
  EXPECT_NE(text.find("Path=\"src/top.vhd\" Type=\"VHDL\" AddedBy=\"dsp/filt/filt.mdl\"/>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("AddedBy=\"../other/lp.mdl\""), std::string::npos) << text;
  // The text is written inside the project folder; the reopened project is expected to report that
  // folder as its own.
  const std::string path = t.write("proj/p.dspproj", text);
  const auto back = HDDAProjectFile::read(path);
  EXPECT_EQ(back->getProjectDir(), t.file("proj"));
  EXPECT_EQ(describe(*back), describe(db));
  // Saving the reopened project must give exactly the first text, so one save and reopen changes
  // nothing.
  EXPECT_EQ(HDDAProjectFile::toText(*back), text);
  EXPECT_TRUE(log.ids().empty());
}

// A control byte and a lone high byte are refused by toText with HEXDataException before anything
// is written.
TEST(HDDAProjectFile, NamesXmlCannotCarryAreRefused) {
  for (const std::string& bad : {std::string("a\x01.vhd"), std::string("caf\xe9.vhd")}) {
    HDDASrcDB db;
    db.setProjectDir("/p");
    db.getFileMgr()->createFileSet("sources_1", 0, true)->addSrcFile("/p/" + bad, sft(4));
    EXPECT_THROW(HDDAProjectFile::toText(db), HEXDataException);
  }
  // Settings are checked as well as paths: an escape byte in the default library is refused the
  // same way.
  HDDASrcDB db;
  db.setDefaultLibrary("lib\x1b");
  EXPECT_THROW(HDDAProjectFile::toText(db), HEXDataException);
}

// Each broken text goes to its own file. The error must name that file in single quotes and
// contain the expected fragment, which usually carries the line number.
TEST(HDDAProjectFile, BrokenFilesNameTheFileAndLine) {
  const std::string head = "<?xml version=\"1.0\"?>\n<Project Version=\"1\">\n";
  const std::string settings = "<Settings TargetLanguage=\"VHDL\"/>\n";
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"", "line 1"},
      {head + settings + "<FileSet Name=\"s\" Type=\"0\">\n<File Path=\"a.vhd\" Ty", "line 4"},
      {"<Other/>\n", "root element"},
      {"<Project Version=\"2\"/>\n", "version '2'"},
      {head + "<Settings Part=\"nopart\" TargetLanguage=\"VHDL\"/>\n</Project>\n", "part 'nopart' is not known (line 3)"},
      {head + "<Settings TargetLanguage=\"C\"/>\n</Project>\n", "(line 3)"},
      {head + settings + "<FileSet Name=\"s\" Type=\"0\">\n<File Path=\"a.x\" Type=\"PDF\"/>\n</FileSet>\n</Project>\n",
       "file type 'PDF' is not known (line 5)"},
      {head + settings + "<FileSet Name=\"s\" Type=\"0\">\n<File Path=\"a.vhd\" Type=\"VHDL\"/>\n"
                         "<File Path=\"./a.vhd\" Type=\"VHDL\"/>\n</FileSet>\n</Project>\n",
       "listed twice in the file set 's' (line 6)"},
      {head + settings + "<FileSet Name=\"s\" Type=\"0\"/>\n<FileSet Name=\"s\" Type=\"1\"/>\n</Project>\n",
       "'s' is listed twice (line 5)"},
      {head + settings + "<FileSet Name=\"s\" Type=\"x\"/>\n</Project>\n", "(line 4)"},
      {head + settings + "<FileSet Name=\"s\" Type=\"0\">\n<File Path=\"a.vhd\" Type=\"VHDL\" Enabled=\"yes\"/>\n"
                         "</FileSet>\n</Project>\n",
       "expected true or false (line 5)"},
      {head + settings + "<Files/>\n</Project>\n", "unexpected element Files (line 4)"},
      {head + settings + "<FileSet Name=\"s\" Type=\"0\">\n<File Path=\"a.vhd\" Type=\"VHDL\" AddedBy=\"\"/>\n"
                         "</FileSet>\n</Project>\n",
       "AddedBy of 'a.vhd' is empty (line 5)"},
      {head + settings + "<FileSet Name=\"s\" Type=\"0\" Hidden=\"1\"/>\n</Project>\n", "unknown attribute 'Hidden'"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE Project [<!ENTITY e \"x\">]>\n<Project Version=\"1\"/>\n",
       "document type"},
  };
  TempDir t;
  MsgLogScope log;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = t.write("p" + std::to_string(i) + ".dspproj", cases[i].text);
    try {
      HDDAProjectFile::read(path);
      // Reaching this line means read accepted a broken file.
      ADD_FAILURE() << "case " << i << " was read";
    } catch (const HEXDataException& e) {
      const std::string what = e.getText();
      EXPECT_NE(what.find("'" + path + "'"), std::string::npos) << what;
      EXPECT_NE(what.find(cases[i].expected), std::string::npos) << i << ": " << what;
    }
  }
  // A file that does not exist throws the same exception type; its text is not checked.
  EXPECT_THROW(HDDAProjectFile::read(t.file("missing.dspproj")), HEXDataException);

  // A pipe, or a link to one, is refused at once: opening it would wait for a writer for ever.
  const std::string pipe = t.file("pipe.dspproj");
  // The link's target is relative, so it resolves inside the same temporary folder. For the link,
  // the error is expected to name the link's own path.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("pipe.dspproj", t.file("link.dspproj").c_str()), 0);
  for (const std::string& path : {pipe, t.file("link.dspproj")}) {
    EXPECT_TRUE(returnsWithoutBlocking(pipe, [&] {
      try {
        HDDAProjectFile::read(path);
        ADD_FAILURE() << path << " was read";
      } catch (const HEXDataException& e) {
        EXPECT_NE(e.getText().find("'" + path + "': it is a pipe (FIFO), not a regular file"), std::string::npos)
            << e.getText();
      }
    }));
  }
}

// A listed file that is absent from disk does not make the read fail: the file stays in its set.
TEST(HDDAProjectFile, AMissingListedFileStaysWithAWarning) {
  TempDir t;
  MsgLogScope log;
  const std::string path =
      t.write("p.dspproj", "<Project Version=\"1\">\n<Settings TargetLanguage=\"VHDL\"/>\n"
                           "<FileSet Name=\"sources_1\" Type=\"0\">\n<File Path=\"gone.vhd\" Type=\"VHDL\"/>\n"
                           "</FileSet>\n</Project>\n");
  const auto db = HDDAProjectFile::read(path);
  ASSERT_EQ(db->getFileMgr()->getFileSet("sources_1")->getSrcFiles().size(), 1u);
  // Exactly one message is logged, with this catalogue id.
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-282@%s%s"});
}

}  // namespace
