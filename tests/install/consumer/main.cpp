// A user's program on the installed library: converts a .wfv through the suite's
// entry point HDSWaConverter, then shows what loading the library set up (the DSP
// source kind's factory, the IP catalogue shipped with the installation).
//   consumer IN.wfv OUT.wdb
#include <exception>
#include <iostream>
#include <string>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/acg/HACGCatalog.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDATypes.h"
#include "waveviewer/HDSWaConverter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: consumer IN.wfv OUT.wdb" << std::endl;
    return 2;
  }
  try {
    HDSWaConverter converter(argv[1], argv[2]);
    if (converter.convert(true) != 0) return 1;
    std::cout << "converted: " << converter.getWaves().size() << " waves" << std::endl;

    HDDASrcDB db;
    HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
    HDDASrcFile* model = sources->addSrcFile(std::string(argv[2]) + ".mdl",
                                             HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP));
    const bool registered =
        model != nullptr && dynamic_cast<const HDSDspCompositeFile*>(model->getCompositeFile()) != nullptr;
    std::cout << "DSP source composite: " << (registered ? "yes" : "no") << std::endl;

    const auto catalog = HACGCatalog::get();
    std::cout << "IP catalogue: " << catalog->getFilePath() << " (" << catalog->getCores().size() << " cores)"
              << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "consumer: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
