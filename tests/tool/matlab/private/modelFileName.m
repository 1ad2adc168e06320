function name = modelFileName(modelFile)
% The DSP source name of a model file argument: NAME.mdl or NAME.slx in the
% working folder.
checkName(modelFile, 'the model file');
if numel(modelFile) < 5 || ~any(strcmp(modelFile(end-3:end), {'.mdl', '.slx'}))
  stopWith('the model file ''%s'' must be NAME.mdl or NAME.slx', modelFile);
end
name = modelFile(1:end-4);
end
