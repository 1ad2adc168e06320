function standinRun(action, args)
% Runs one entry point and always leaves the callback script in the current
% folder (the folder the suite launched the tool in). The suite shows every
% line of it as an error, so it carries only what the user must act on: a puts
% line per warning, and one error line when the run failed (which makes the
% suite show our reason; a crash would only give it a bare exit status). What
% was done goes to standard output and to the log, NAME_brindle.log.
delay = str2double(getenv('BRINDLE_STANDIN_SLEEP'));
if delay > 0
  pause(delay);
end
callback = fullfile(pwd, 'qspaintcallback.tcl');
if strcmp(getenv('BRINDLE_STANDIN_FAULT'), 'error')
  writeCallback(callback, {}, 'the DSP tool stand-in was told to fail (BRINDLE_STANDIN_FAULT=error)');
  return;
end
report = {};
warnings = {};
message = '';
try
  switch action
    case 'create'
      checkArgCount('tvCreateDesignForPA', '(name, imported, settings)', args, 3);
      [report, warnings] = createDesign(args{:});
    case 'open'
      checkArgCount('tvOpenDesignForPA', '(modelFile, settings)', args, 2);
      [report, warnings] = openDesign(args{:});
    case 'generate'
      checkArgCount('tvGenerateForPA', '(modelFile, settings)', args, 2);
      [report, warnings] = generateDesign(args{:});
  end
catch err
  if strncmp(err.identifier, 'brindle:', 8)
    message = err.message;
  else
    message = ['internal error of the DSP tool stand-in: ' err.message];
  end
end
for i = 1:numel(report)
  fprintf('%s\n', report{i});
end
for i = 1:numel(warnings)
  fprintf('warning: %s\n', warnings{i});
end
if ~isempty(message)
  fprintf(2, 'error: %s\n', message);
end
writeCallback(callback, warnings, message);
end

function checkArgCount(entry, signature, args, wanted)
if numel(args) ~= wanted
  stopWith('%s%s takes %d arguments, not %d', entry, signature, wanted, numel(args));
end
end
