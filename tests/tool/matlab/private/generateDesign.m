function [report, warnings] = generateDesign(modelFile, settings)
name = modelFileName(modelFile);
s = checkSettings(settings);
model = readModelFile(s.folder, modelFile);
id = hdlIdentifier(name);
out = outputFolder(s.folder);
vectors = testVectors(model);
bench = [];
if s.testbench
  bench = vectors;
end
% The HDL is generated from hdl, which differs from the model only under the
% fault hdl_off_by_one; the test bench and the model's waves keep the model.
hdl = model;
if isHdlFaultAsked()
  hdl = offByOne(model);
end
if strcmp(s.language, 'VHDL')
  f = vhdlFiles(hdl, id, name, modelFile, bench);
  ext = {'.vhd', '.vho'};
  stale = {'.v', '.veo'};
else
  f = verilogFiles(hdl, id, name, modelFile, bench);
  ext = {'.v', '.veo'};
  stale = {'.vhd', '.vho'};
end
% Files of an earlier generation in the other language, or an old test bench,
% would otherwise linger beside the new ones.
removeIfPresent(out, {[name stale{1}], [name '_stub' stale{1}], [name stale{2}], [name '_tb' stale{1}]});
source = fullfile(out, [name ext{1}]);
stub = fullfile(out, [name '_stub' ext{1}]);
writeFileFresh(source, f.source);
writeFileFresh(stub, f.stub);
writeFileFresh(fullfile(out, [name ext{2}]), f.template);
writeFileFresh(fullfile(out, [name '.wfv']), modelWaves(model, id, vectors));
simulation = {source, stub};
if s.testbench
  testbench = fullfile(out, [name '_tb' ext{1}]);
  writeFileFresh(testbench, f.testbench);
  simulation{end+1} = testbench;
else
  removeIfPresent(out, {[name '_tb' ext{1}]});
end
% In compile order: the filter, the wrapper that instantiates it, the test
% bench that instantiates the wrapper.
writeFileFresh(fullfile(out, [asciiLower(name) '.simset']), joinLines(simulation));
writeFileFresh(fullfile(out, 'merrow_ip.tcl'), ipScriptText(model, name, id, isMalformedIpAsked()));
languages = struct('VHDL', 'VHDL', 'VERILOG', 'Verilog');
report = {sprintf('Generated %s of %s (%s) in %s', languages.(s.language), modelFile, describeModel(model), out)};
if ~strcmp(id, name)
  report{end+1} = sprintf('The HDL name of %s is %s', name, id);
end
if s.testbench
  report{end+1} = sprintf('Test bench %s_tb checks %d outputs', id, numel(vectors.expected));
end
report{end+1} = sprintf('IP cores used: %s_mult (dsp_mult), %s_fifo (dsp_fifo)', lower(id), lower(id));
warnings = modelWarnings(model, modelFile);
writeProjectFiles(name, modelFile, s, report, warnings);
end

function yes = isHdlFaultAsked()
yes = strcmp(getenv('BRINDLE_STANDIN_FAULT'), 'hdl_off_by_one');
end

function model = offByOne(model)
% The middle coefficient one larger, or one smaller when it is the largest
% the coefficient width holds.
k = floor((numel(model.taps) + 1) / 2);
if model.taps(k) < 2^(model.coefficientWidth - 1) - 1
  model.taps(k) = model.taps(k) + 1;
else
  model.taps(k) = model.taps(k) - 1;
end
end

function removeIfPresent(folder, names)
for i = 1:numel(names)
  path = fullfile(folder, names{i});
  if pathExists(path) && ~isfolder(path)
    delete(path);
  end
end
end
