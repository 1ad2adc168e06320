function s = checkSettings(settings)
% Checks the settings structure the suite passes and returns it with the
% switches turned into logicals: s.testbench, s.batchMode, s.language ('VHDL'
% or 'VERILOG') and s.folder (the canonical target folder). The suite runs the
% tool in the target folder and reads the callback there, so any other target
% is refused rather than half honoured.
required = {'Family', 'Device', 'Speed', 'Package', 'SynthesisTool', ...
            'SynthesisLanguage', 'SynthesisStrategy', 'ImplementationStrategy', ...
            'TargetDirectory', 'BrindleSubModule'};
switches = {'batchMode', 'testbench'};
if ~isstruct(settings) || numel(settings) ~= 1
  stopWith('the settings must be one struct(...) of strings');
end
names = fieldnames(settings);
for i = 1:numel(names)
  if ~any(strcmp(names{i}, [required switches]))
    stopWith('settings: unknown field ''%s''', names{i});
  end
  if ~ischar(settings.(names{i})) || size(settings.(names{i}), 1) > 1
    stopWith('settings: the value of ''%s'' must be a string', names{i});
  end
end
for i = 1:numel(required)
  if ~isfield(settings, required{i})
    stopWith('settings: field ''%s'' is missing', required{i});
  end
end
s = settings;
for i = 1:numel(switches)
  s.(switches{i}) = isfield(settings, switches{i}) && isOne(settings.(switches{i}), switches{i});
end
isOne(settings.BrindleSubModule, 'BrindleSubModule');
s.language = upper(settings.SynthesisLanguage);
if ~any(strcmp(s.language, {'VHDL', 'VERILOG'}))
  stopWith('settings: SynthesisLanguage must be VHDL or VERILOG, not ''%s''', settings.SynthesisLanguage);
end
target = settings.TargetDirectory;
if isempty(target)
  stopWith('settings: TargetDirectory is empty');
end
s.folder = canonicalPath(target);
if isempty(s.folder) || ~isfolder(s.folder)
  stopWith('settings: TargetDirectory ''%s'' is not a folder', target);
end
here = canonicalPath(pwd);
if ~strcmp(s.folder, here)
  stopWith('settings: TargetDirectory ''%s'' is not the folder the tool runs in (''%s'')', target, here);
end
if any(s.folder < 32 | s.folder == 127)
  stopWith('the working folder ''%s'' holds a control character; the simulation list cannot name files in it', s.folder);
end
end

function yes = isOne(value, name)
switch value
  case '1'
    yes = true;
  case '0'
    yes = false;
  otherwise
    stopWith('settings: ''%s'' must be ''1'' or ''0'', not ''%s''', name, value);
end
end
