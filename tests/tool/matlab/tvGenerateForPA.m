function tvGenerateForPA(varargin)
% tvGenerateForPA(modelFile, settings)
% Generates VHDL or Verilog (settings.SynthesisLanguage) of the FIR model
% modelFile under brindle/: NAME.vhd|.v, NAME_stub.vhd|.v, NAME.vho|.veo, the
% test bench NAME_tb.vhd|.v when settings.testbench is '1', lower(NAME).simset
% and merrow_ip.tcl; then ProjectGeneration.tcl and qspaintcallback.tcl.
standinRun('generate', varargin);
end
