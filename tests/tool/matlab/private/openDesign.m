function [report, warnings] = openDesign(modelFile, settings)
name = modelFileName(modelFile);
s = checkSettings(settings);
model = readModelFile(s.folder, modelFile);
edit = getenv('BRINDLE_STANDIN_EDIT_COEFFICIENTS');
if isempty(edit)
  report = {sprintf('Opened the model %s (%s); it was not changed', modelFile, describeModel(model))};
else
  % Stands for a user who changed the filter in the editor: the new model is
  % checked like any other before it replaces the old one.
  lines = model.lines;
  lines{model.coefficientsLine} = ['coefficients = ' trimSpace(edit)];
  text = strjoin(lines, char(10));
  model = parseFirModel(text, [modelFile ' (edited through BRINDLE_STANDIN_EDIT_COEFFICIENTS)']);
  writeFileFresh(fullfile(s.folder, modelFile), text);
  report = {sprintf('Edited the model %s: %s, coefficients %s', modelFile, describeModel(model), ...
                    sprintf('%d ', model.taps))};
  report{1} = trimSpace(report{1});
end
id = hdlIdentifier(name);
out = outputFolder(s.folder);
writeFileFresh(fullfile(out, 'merrow_ip.tcl'), ipScriptText(model, name, id, isMalformedIpAsked()));
report{end+1} = sprintf('IP cores used: %s_mult (dsp_mult), %s_fifo (dsp_fifo)', lower(id), lower(id));
warnings = modelWarnings(model, modelFile);
writeProjectFiles(name, modelFile, s, report, warnings);
end
