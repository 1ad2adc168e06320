function checkName(name, what)
% A DSP source name becomes file names in the working folder.
if ~ischar(name) || size(name, 1) > 1 || isempty(name)
  stopWith('%s must be a non-empty string', what);
end
if any(name == '/' | name == '\')
  stopWith('%s ''%s'' holds a folder separator; it must be a plain name', what, name);
end
if any(name < 32 | name == 127)
  stopWith('%s holds a control character', what);
end
if strcmp(name, '.') || strcmp(name, '..')
  stopWith('%s ''%s'' is not a usable name', what, name);
end
end
