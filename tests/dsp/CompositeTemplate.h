// The composite file a new DSP source gets, byte for byte as the library writes
// it: the text the tests compare the template with.
#pragma once

#include <string>

namespace dsptest {

inline std::string compositeTemplate(const std::string& top) {
  return "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">\n"
         "<CompositeFile CompositeFileTopName=\"" +
         top +
         "\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\">\n"
         "<Description>A description of the composite file</Description>\n"
         "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<Generation Name=\"IMPLEMENTATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<Generation Name=\"SIMULATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
         "</FileCollection>\n"
         "</CompositeFile>\n"
         "</Root>\n";
}

}  // namespace dsptest
