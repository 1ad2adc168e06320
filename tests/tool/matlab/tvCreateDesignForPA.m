function tvCreateDesignForPA(varargin)
% tvCreateDesignForPA(name, imported, settings)
% Creates the DSP source NAME in settings.TargetDirectory (the current folder):
% a new FIR model NAME.mdl when imported is 0 (an existing NAME.mdl is kept),
% or checks the model NAME.mdl / NAME.slx already copied there when imported
% is 1. Writes ProjectGeneration.tcl and the callback qspaintcallback.tcl.
standinRun('create', varargin);
end
