function p = canonicalPath(path)
% The path with links and dot components resolved; empty when it does not exist.
if exist('OCTAVE_VERSION', 'builtin')
  [p, status] = canonicalize_file_name(path);
  if status ~= 0
    p = '';
  end
elseif exist(path, 'file') || exist(path, 'dir')
  p = char(java.io.File(path).getCanonicalPath());
else
  p = '';
end
end
