// The DSP tool stand-in's model waves against the HDL it generates from the same model,
// as GHDL and Icarus Verilog simulate it: identical, cycle by cycle, in both languages.
// With the HDL made wrong on purpose (one coefficient off by one), the comparison names
// the cycle at which the outputs first part, which the test works out from the model.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ut/HUTFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"
#include "waveviewer/HDSWaWaveCompare.h"

namespace {

const std::string kSource = DSPPLUGIN_SOURCE_DIR;

struct Model {
  std::vector<long long> taps;
  int inputWidth = 0, coefficientWidth = 0, outputWidth = 0;
};

// The example model's numbers, read from its text.
Model readModel(const std::string& text) {
  Model m;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('%'));
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    key.erase(key.find_last_not_of(' ') + 1);
    std::istringstream value(line.substr(eq + 1));
    if (key == "coefficients") {
      for (long long c; value >> c;) m.taps.push_back(c);
    } else if (key == "input_width") {
      value >> m.inputWidth;
    } else if (key == "coefficient_width") {
      value >> m.coefficientWidth;
    } else if (key == "output_width") {
      value >> m.outputWidth;
    }
  }
  return m;
}

// The filter's output for the valid samples so far: the sum of products at full
// precision, of which the output keeps the most significant bits.
long long filterOutput(const Model& m, const std::vector<long long>& x) {
  long long acc = 0;
  for (std::size_t j = 0; j < m.taps.size() && j < x.size(); ++j) acc += m.taps[j] * x[x.size() - 1 - j];
  const int accWidth = m.inputWidth + m.coefficientWidth + static_cast<int>(std::ceil(std::log2(m.taps.size())));
  const int shift = accWidth - m.outputWidth;
  return shift > 0 ? static_cast<long long>(std::floor(static_cast<double>(acc) / std::pow(2.0, shift))) : acc;
}

struct Ran {
  int status = 0;
  std::string out;
};

Ran run(const std::vector<std::string>& argv) {
  Ran r;
  r.status = runProgram(argv, r.out);
  return r;
}

// Generates the model `fir.mdl` of `folder` with a test bench, in `language`.
void generateFir(const std::string& folder, const std::string& language, const std::string& fault) {
  const std::string code = " cd '" + folder + "'; tvGenerateForPA('fir.mdl', struct('Family', 'Lumera7', 'Device', "
                           "'qd7l585t', 'Speed', '-3', 'Package', 'bga1157', 'SynthesisTool', 'KVS', "
                           "'SynthesisLanguage', '" + language + "', 'SynthesisStrategy', 'x', "
                           "'ImplementationStrategy', 'y', 'TargetDirectory', '" + folder +
                           "', 'testbench', '1', 'BrindleSubModule', '1'))";
  std::vector<std::string> argv = {"env", "-u", "BRINDLE_STANDIN_SLEEP", "-u", "BRINDLE_STANDIN_EDIT_COEFFICIENTS",
                                   "-u", "BRINDLE_STANDIN_FAULT"};
  if (!fault.empty()) argv.push_back("BRINDLE_STANDIN_FAULT=" + fault);
  for (const char* a : {"/tool/brindle", "-r"}) argv.push_back(a[0] == '/' ? kSource + "/tests" + a : a);
  argv.push_back(code);
  const Ran r = run(argv);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(HUTFile(folder + "/brindle/fir.wfv").isFile()) << r.out;
}

// Simulates the generated files with the test bench, dumping every signal to `vcd`.
Ran simulate(const std::string& folder, const std::string& language, const std::string& vcd) {
  const std::string b = folder + "/brindle/fir";
  if (language == "VHDL") {
    const std::string work = "--workdir=" + folder;
    for (const std::string& f : {b + ".vhd", b + "_stub.vhd", b + "_tb.vhd"}) {
      const Ran a = run({"ghdl", "-a", "--std=08", work, f});
      if (a.status != 0) return a;
    }
    const Ran e = run({"ghdl", "-e", "--std=08", work, "fir_tb"});
    if (e.status != 0) return e;
    return run({"ghdl", "-r", "--std=08", work, "fir_tb", "--vcd=" + vcd});
  }
  const Ran c = run({"iverilog", "-o", folder + "/sim.vvp", "-s", "fir_tb", b + ".v", b + "_stub.v", b + "_tb.v"});
  if (c.status != 0) return c;
  return run({"vvp", "-n", folder + "/sim.vvp", "+vcd=" + vcd});
}

std::unique_ptr<HDSWaWaveCompare> compared(const std::string& folder, const std::string& vcd) {
  HDSWaWaveCompare::Options o;
  o.clock = "clk";
  auto c = std::make_unique<HDSWaWaveCompare>(folder + "/brindle/fir.wfv", vcd, o);
  c->run();
  return c;
}

TEST(ModelAgainstHdl, TheModelsWavesAreTheSimulatedHdlsInBothLanguages) {
  TempDir tmp;
  for (const std::string language : {"VHDL", "VERILOG"}) {
    SCOPED_TRACE(language);
    const std::string d = tmp.write(language + "/fir.mdl", readFileText(kSource + "/examples/fir_lowpass.mdl"));
    const std::string folder = d.substr(0, d.rfind('/'));
    generateFir(folder, language, "");
    const Ran sim = simulate(folder, language, folder + "/hdl.vcd");
    ASSERT_EQ(sim.status, 0) << sim.out;
    EXPECT_NE(sim.out.find("PASS: fir_tb"), std::string::npos) << sim.out;
    const auto c = compared(folder, folder + "/hdl.vcd");
    EXPECT_TRUE(c->isIdentical()) << c->report();
    ASSERT_EQ(c->getResults().size(), 4u) << c->report();  // din_valid, din, dout_valid, dout; the clock is the steps
    for (const HDSWaWaveCompare::SignalResult& r : c->getResults()) {
      EXPECT_EQ(r.other, "fir_tb/" + r.ref.substr(r.ref.find('/') + 1));
      EXPECT_GT(r.samples, 300u) << r.ref;
    }
  }
}

TEST(ModelAgainstHdl, AnHdlOffByOneDiffersWhereTheModelSaysItMust) {
  TempDir tmp;
  const std::string d = tmp.write("fir.mdl", readFileText(kSource + "/examples/fir_lowpass.mdl"));
  const std::string folder = tmp.path();
  generateFir(folder, "VHDL", "hdl_off_by_one");
  const Ran sim = simulate(folder, "VHDL", folder + "/hdl.vcd");
  EXPECT_NE(sim.status, 0) << "the test bench checks against the model: " << sim.out;

  // The model's outputs against those of the same filter with its middle coefficient
  // one larger, over the model's stimulus (its din and din_valid, one sample per step).
  const Model model = readModel(readFileText(d));
  Model wrong = model;
  wrong.taps[(wrong.taps.size() + 1) / 2 - 1] += 1;
  std::istringstream wave(readFileText(folder + "/brindle/fir.wfv"));
  std::vector<int> valid;
  std::vector<long long> din;
  for (std::string line; std::getline(wave, line);) {
    std::istringstream f(line);
    long long step = 0;
    int index = 0;
    std::string bits;
    if (!(f >> step >> index >> bits) || (index != 1 && index != 2)) continue;
    long long v = std::stoll(bits, nullptr, 2);
    if (index == 2 && bits[0] == '1') v -= 1LL << bits.size();
    if (index == 1) {
      valid.push_back(static_cast<int>(v));
    } else {
      din.push_back(v);
    }
  }
  ASSERT_EQ(valid.size(), din.size());
  std::vector<long long> taken;
  long long firstStep = -1;
  for (std::size_t step = 0; step < valid.size() && firstStep < 0; ++step) {
    if (!valid[step]) continue;
    taken.push_back(din[step]);
    if (filterOutput(model, taken) != filterOutput(wrong, taken)) firstStep = static_cast<long long>(step);
  }
  ASSERT_GE(firstStep, 0);

  const auto c = compared(folder, folder + "/hdl.vcd");
  EXPECT_FALSE(c->isIdentical());
  for (const HDSWaWaveCompare::SignalResult& r : c->getResults()) {
    if (r.ref != "fir/dout") {
      EXPECT_EQ(r.outcome, HDSWaWaveCompare::Outcome::Identical) << r.ref;
      continue;
    }
    EXPECT_EQ(r.outcome, HDSWaWaveCompare::Outcome::Different);
    // The test bench's rising edges lie at 5 ns and every 10 ns after.
    EXPECT_EQ(r.at, "cycle " + std::to_string(firstStep) + " (other: " + std::to_string(5 + 10 * firstStep) + " ns)");
  }
}

}  // namespace
