function yes = pathExists(path)
% True for anything at the path, a dangling link included.
if exist('OCTAVE_VERSION', 'builtin')
  [~, err] = lstat(path);
  yes = err == 0;
else
  yes = exist(path, 'file') ~= 0 || java.nio.file.Files.isSymbolicLink(java.io.File(path).toPath());
end
end
