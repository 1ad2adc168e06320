// Fuzz target: a DSP source's composite file (.bxml) loaded as the project loads it
// (the source's refresh, through HDDAUtils::parseCompositeXmlFile), and every line
// of it tried by the generation-line matcher. A file that is refused leaves the
// source empty. A file that loads is written again (unless the writer refuses a name
// with its error) and must load back to the same state, with every target found by
// the matcher on the written lines in the state it was loaded with.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HDDACompositeFileXMLWriter.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Everything a load fills in, as one comparable text.
// An empty description is written as the default text, so it can be left out.
std::string describe(const HDDACompositeFile& c, bool withDescription) {
  std::ostringstream s;
  s << c.getCompositeFileTopName() << '|' << c.getOwnSubDesignPart() << '|' << c.canBeSetAsTop() << '|'
    << (withDescription ? c.getDescription() : std::string()) << '\n';
  for (const auto& t : c.getGenerationTargets()) {
    s << t->getTarget() << ':' << t->getState() << ':' << t->getTimestamp() << '\n';
  }
  std::unique_ptr<HDDASrcFileIter> it(c.createSrcFileIter(nullptr, false));
  while (it->isValid()) {
    const HDDASrcFile* f = it->next();
    const HDDASrcAttrs* a = f->getAttrs();
    s << f->getPath() << '|' << f->getSrcFileType()->getId() << '|' << f->getLibrary(false) << '|' << a->isVisible()
      << a->isEditable() << a->isTracked() << a->isEnabled() << a->isUsedInSynthesis() << a->isUsedInImplementation()
      << a->isUsedInSimulation() << '|' << a->getTimestamp() << '\n';
  }
  return s.str();
}

bool isEmpty(const HDDACompositeFile& c) {
  return c.getNumSrcFiles() == 0 && c.getGenerationTargets().empty() && c.getCompositeFileTopName().empty() &&
         c.getDescription().empty() && c.getOwnSubDesignPart().empty();
}

std::unique_ptr<HDSDspCompositeFile> load(HDDASrcFile& model, bool& loaded) {
  std::unique_ptr<HDDACompositeFile> made = HDDAUtils::createCompositeFile(&model);
  auto* dsp = dynamic_cast<HDSDspCompositeFile*>(made.get());
  if (!dsp) fuzz::finding("a DSP source got no DSP composite file");
  made.release();
  std::unique_ptr<HDSDspCompositeFile> composite(dsp);
  loaded = fuzz::accepted([&] { composite->refresh(false, false); });
  return composite;
}

void matchEveryLine(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string name, state;
  for (std::string line; std::getline(in, line);) HDSDspCompositeFile::matchGenerationLine(line, name, state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  fuzz::emptyFolder("src");
  const std::string bxml = fuzz::writeInput("src/run1.bxml", data, size);
  matchEveryLine(data, size);

  HDDASrcFile model(fuzz::path("src/run1.mdl"), HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP), nullptr,
                    nullptr);
  bool loaded = false;
  const std::unique_ptr<HDSDspCompositeFile> first = load(model, loaded);
  if (!loaded) {
    if (!isEmpty(*first)) fuzz::finding("a refused composite file left a part of it loaded");
    return 0;
  }

  std::string text;
  if (!fuzz::accepted([&] { text = HDDACompositeFileXMLWriter::toText(*first, first->getBxmlFileDir(), false); })) {
    return 0;
  }
  fuzz::writeInput("src/run1.bxml", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  bool reloaded = false;
  const std::unique_ptr<HDSDspCompositeFile> second = load(model, reloaded);
  if (!reloaded) fuzz::finding("a composite file written from a loaded one cannot be loaded:\n" + text);
  const bool withDescription = !first->getDescription().empty();
  if (describe(*first, withDescription) != describe(*second, withDescription)) {
    fuzz::finding("a composite file does not load back the same:\n" + describe(*first, true) + "---\n" +
                  describe(*second, true));
  }
  for (const auto& t : second->getGenerationTargets()) {
    const std::string name = HDDATypes::getGenerationTargetName(t->getTarget());
    if (second->dspBxmlIsGenerated(name, true) != (t->getState() == HDDATypes::GS_GENERATED)) {
      fuzz::finding("the generation line of " + name + " does not give its state:\n" + text);
    }
  }
  return 0;
}
