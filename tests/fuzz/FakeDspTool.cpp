#include "tests/fuzz/FakeDspTool.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFork.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

struct State {
  FakeDspTool::Fault fault = FakeDspTool::Fault::None;
  std::string callback;
  unsigned runs = 0;
};

State& state() {
  static State s;
  return s;
}

// The MATLAB string that starts at `at` ('...' with '' for a quote); `at` is then past it.
std::string matlabString(const std::string& code, std::size_t& at) {
  std::string out;
  if (at >= code.size() || code[at] != '\'') return out;
  for (++at; at < code.size(); ++at) {
    if (code[at] != '\'') {
      out += code[at];
    } else if (at + 1 < code.size() && code[at + 1] == '\'') {
      out += '\'';
      ++at;
    } else {
      ++at;
      break;
    }
  }
  return out;
}

// The first argument of the entry point `entry`; empty when the code does not call it.
std::string firstArgument(const std::string& code, const std::string& entry) {
  std::size_t at = code.find(entry + "(");
  if (at == std::string::npos) return std::string();
  at += entry.size() + 1;
  return matlabString(code, at);
}

// The value of a field of the settings structure.
std::string setting(const std::string& code, const std::string& field) {
  std::size_t at = code.find("'" + field + "', ");
  if (at == std::string::npos) return std::string();
  at += field.size() + 4;
  return matlabString(code, at);
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ipScript(const std::string& id, bool bad) {
  const std::string mult = lower(id) + "_mult";
  const std::string fifo = lower(id) + "_fifo";
  return "create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name " + mult + "\n" +
         "set_property -name CONFIG.A_Width -value {" + (bad ? "999" : "12") + "} -objects $ip_obj\n" +
         "set_property -name CONFIG.B_Width -value {8} -objects $ip_obj\n}\n" +
         "create_ip -name dsp_fifo -version 2.0 -vendor tarvon.com -library ip -module_name " + fifo + "\n" +
         "lappend fifo_config CONFIG.Data_Width {12}\nlappend fifo_config CONFIG.Depth {32}\n}\n";
}

void finish(const fs::path& dir, const std::string& name, const std::string& message, const std::string& extra) {
  write(dir / "qspaintcallback.tcl", "puts {" + message + "}\n" + extra);
  write(dir / (name + "_brindle.log"), message + "\n");
  write(dir / "ProjectGeneration.tcl", "namespace eval ::tarvon::dsp::brindle {set source_name {" + name + "}}\n");
}

void generate(const fs::path& dir, const std::string& name, bool verilog, bool testbench, bool halfway, bool badIp) {
  const std::string id = FakeDspTool::hdlName(name);
  const std::string ext = verilog ? "v" : "vhd";
  const std::string other = verilog ? "vhd" : "v";
  const fs::path out = dir / "brindle";
  std::error_code ec;
  // Files of the other language, and a test bench this run does not make, go.
  for (const std::string& stale :
       {name + "." + other, name + "_stub." + other, name + "_tb." + other, name + (verilog ? ".vho" : ".veo")}) {
    fs::remove(out / stale, ec);
  }
  if (!testbench) fs::remove(out / (name + "_tb." + ext), ec);
  std::vector<std::string> files = {name + "." + ext, name + "_stub." + ext};
  if (testbench) files.push_back(name + "_tb." + ext);
  std::string list;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (halfway && i > 0) break;
    write(out / files[i], (verilog ? "module " : "entity ") + id + (i ? "_stub" : "") + "\n");
    list += (out / files[i]).string() + "\n";
  }
  write(out / (lower(name) + ".simset"), list);
  if (halfway) throw HEXUserInterrupt("The fake DSP tool was stopped half way.");
  write(out / (name + (verilog ? ".veo" : ".vho")), id + " template\n");
  write(out / "merrow_ip.tcl", ipScript(id, badIp));
}

int run(const std::string& dirText, const std::string& cmdLine) {
  State& s = state();
  ++s.runs;
  const FakeDspTool::Fault fault = s.fault;
  s.fault = FakeDspTool::Fault::None;
  const fs::path dir(dirText);
  if (fault == FakeDspTool::Fault::Exit) return 1;
  if (fault == FakeDspTool::Fault::Stop) throw HEXUserInterrupt("The fake DSP tool was stopped.");
  const std::string extra = fault == FakeDspTool::Fault::Callback ? s.callback + "\n" : std::string();
  const std::string created = firstArgument(cmdLine, "tvCreateDesignForPA");
  const std::string opened = firstArgument(cmdLine, "tvOpenDesignForPA");
  const std::string generated = firstArgument(cmdLine, "tvGenerateForPA");
  const std::string model = !opened.empty() ? opened : generated;
  const std::string name = !created.empty() ? created : fs::path(model).stem().string();
  if (name.empty()) return 2;
  if (fault == FakeDspTool::Fault::ErrorCallback) {
    write(dir / "qspaintcallback.tcl", "error {the fake DSP tool was told to fail}\n");
    return 0;
  }
  if (!created.empty()) {
    const bool imported = cmdLine.find("tvCreateDesignForPA(" + std::string("'")) != std::string::npos &&
                          cmdLine.find("', 1, struct(") != std::string::npos;
    if (!imported && !fs::exists(dir / (name + ".mdl"))) write(dir / (name + ".mdl"), "model = fir\n");
    finish(dir, name, "Created the model " + name + ".mdl", extra);
    return 0;
  }
  if (!fs::exists(dir / model)) {
    write(dir / "qspaintcallback.tcl", "error {no model " + model + "}\n");
    return 0;
  }
  if (!opened.empty()) {
    write(dir / "brindle" / "merrow_ip.tcl", ipScript(FakeDspTool::hdlName(name), fault == FakeDspTool::Fault::BadIPScript));
    finish(dir, name, "Opened " + model, extra);
    return 0;
  }
  const bool verilog = lower(setting(cmdLine, "SynthesisLanguage")) == "verilog";
  generate(dir, name, verilog, setting(cmdLine, "testbench") == "1", fault == FakeDspTool::Fault::StopHalfway,
           fault == FakeDspTool::Fault::BadIPScript);
  finish(dir, name, "Generated " + model, extra);
  return 0;
}

}  // namespace

void FakeDspTool::install() { HUTFork::setInProcessChild(run); }

void FakeDspTool::setFault(Fault fault) { state().fault = fault; }

void FakeDspTool::setCallback(const std::string& script) { state().callback = script; }

unsigned FakeDspTool::runs() { return state().runs; }

std::string FakeDspTool::hdlName(const std::string& name) {
  std::string id = name;
  for (char& c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return id;
}

}  // namespace fuzz
