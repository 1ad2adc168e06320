function writeProjectFiles(name, modelFile, s, report, warnings)
% The files every entry point leaves in the working folder: the project
% script for the suite and the tool's log of this run (what was done, then the
% warnings).
writeFileFresh(fullfile(s.folder, 'ProjectGeneration.tcl'), projectTclText(name, modelFile, hdlIdentifier(name), s));
logged = report(:).';
for i = 1:numel(warnings)
  logged{end+1} = ['warning: ' warnings{i}]; %#ok<AGROW>
end
writeFileFresh(fullfile(s.folder, [name '_brindle.log']), joinLines(logged));
end
