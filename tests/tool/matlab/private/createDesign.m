function [report, warnings] = createDesign(name, imported, settings)
checkName(name, 'the DSP source name');
if ~(isnumeric(imported) || islogical(imported)) || ~isscalar(imported) || ~any(imported == [0 1])
  stopWith('tvCreateDesignForPA: the second argument (imported) must be 0 or 1');
end
s = checkSettings(settings);
if imported
  % The suite has copied the user's model into the working folder already.
  modelFile = [name '.mdl'];
  if ~pathExists(fullfile(s.folder, modelFile))
    modelFile = [name '.slx'];
  end
  if ~pathExists(fullfile(s.folder, modelFile))
    stopWith('the imported model %s.mdl or %s.slx is not in %s', name, name, s.folder);
  end
  model = readModelFile(s.folder, modelFile);
  report = {sprintf('Imported the model %s: %s', modelFile, describeModel(model))};
else
  modelFile = [name '.mdl'];
  if pathExists(fullfile(s.folder, modelFile))
    % Never overwrite a model: it may be the only copy of someone's work.
    model = readModelFile(s.folder, modelFile);
    report = {sprintf('Kept the existing model %s: %s', modelFile, describeModel(model))};
  else
    text = defaultModelText(name);
    model = parseFirModel(text, modelFile);
    writeFileFresh(fullfile(s.folder, modelFile), text);
    report = {sprintf('Created the model %s: %s', modelFile, describeModel(model))};
  end
end
id = hdlIdentifier(name);
if ~strcmp(id, name)
  report{end+1} = sprintf('The HDL name of %s is %s', name, id);
end
warnings = modelWarnings(model, modelFile);
writeProjectFiles(name, modelFile, s, report, warnings);
end
