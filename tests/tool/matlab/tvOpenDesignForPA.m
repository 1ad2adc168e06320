function tvOpenDesignForPA(varargin)
% tvOpenDesignForPA(modelFile, settings)
% Opens the model modelFile (NAME.mdl or NAME.slx in the current folder) for
% editing. In batch there is nobody to edit it, so the model stays as it is
% unless BRINDLE_STANDIN_EDIT_COEFFICIENTS gives new coefficients. Writes
% ProjectGeneration.tcl, brindle/merrow_ip.tcl and qspaintcallback.tcl.
standinRun('open', varargin);
end
