function writeFileFresh(path, text)
% Writes a file under a new name beside its target and renames it over the
% target: a run that fails half way never leaves a truncated file, and a link
% planted at the target is replaced instead of written through.
[folder, base, ext] = fileparts(path);
if isempty(folder)
  folder = '.';
end
tmp = '';
for attempt = 1:100
  candidate = fullfile(folder, sprintf('.%s%s.%08x.tmp', base, ext, floor(rand() * 2^32)));
  if ~pathExists(candidate)
    tmp = candidate;
    break;
  end
end
if isempty(tmp)
  stopWith('cannot find a free temporary name beside %s', path);
end
fid = fopen(tmp, 'w');
if fid < 0
  stopWith('cannot write %s', path);
end
count = fwrite(fid, text, 'char');
closed = fclose(fid);
if count ~= numel(text) || closed ~= 0
  deleteQuietly(tmp);
  stopWith('cannot write %s (disk full?)', path);
end
if ~renameFile(tmp, path)
  deleteQuietly(tmp);
  stopWith('cannot replace %s (is it a folder?)', path);
end
if ~isempty(getenv('BRINDLE_STANDIN_DEBUG'))
  fprintf('brindle: wrote %s\n', path);
end
end

function deleteQuietly(path)
if pathExists(path)
  delete(path);
end
end

function ok = renameFile(from, to)
if exist('OCTAVE_VERSION', 'builtin')
  ok = rename(from, to) == 0;
else
  ok = movefile(from, to, 'f');
end
end
