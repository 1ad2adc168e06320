function writeProjectFiles(name, modelFile, s, report)
% The files every entry point leaves in the working folder: the project
% script for the suite and the tool's log of this run.
writeFileFresh(fullfile(s.folder, 'ProjectGeneration.tcl'), projectTclText(name, modelFile, hdlIdentifier(name), s));
writeFileFresh(fullfile(s.folder, [name '_brindle.log']), joinLines(report(:).'));
end
