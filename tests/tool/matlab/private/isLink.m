function yes = isLink(path)
if exist('OCTAVE_VERSION', 'builtin')
  [info, err] = lstat(path);
  yes = err == 0 && S_ISLNK(info.mode);
else
  yes = java.nio.file.Files.isSymbolicLink(java.io.File(path).toPath());
end
end
