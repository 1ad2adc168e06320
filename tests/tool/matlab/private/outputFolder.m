function out = outputFolder(folder)
% The tool's output folder "brindle" inside the working folder. A link there
% could lead the output out of the working folder, so it is refused.
out = fullfile(folder, 'brindle');
if isLink(out)
  stopWith('%s is a symbolic link; the DSP tool writes its output only inside the working folder', out);
end
if pathExists(out) && ~isfolder(out)
  stopWith('%s exists and is not a folder', out);
end
if ~pathExists(out)
  [ok, message] = mkdir(folder, 'brindle');
  if ~ok
    stopWith('cannot create %s: %s', out, message);
  end
end
end
