function warnings = modelWarnings(model, modelFile)
% What the user must act on in a model that the tool accepts all the same: the
% only texts of a successful run that go into the callback (its progress goes to
% standard output and the log). An output narrower than the input keeps fewer
% bits than the samples had.
warnings = {};
if model.outputWidth < model.inputWidth
  warnings{end+1} = sprintf(['%s: output_width %d is narrower than input_width %d; the output keeps only the ' ...
                             '%d most significant bits of the %d-bit sum'], modelFile, model.outputWidth, ...
                            model.inputWidth, model.outputWidth, model.accWidth);
end
end
