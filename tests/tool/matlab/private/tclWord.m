function w = tclWord(s)
% One Tcl word that stands for s exactly, whatever it holds: braced when the
% braces protect it, otherwise every special character escaped.
special = '{}[]$"\;';
if isempty(s)
  w = '{}';
elseif ~any(s == '{' | s == '}' | s == '\' | s < 32 | s == 127)
  w = ['{' s '}'];
else
  w = '';
  for c = s
    if c == 10
      w = [w '\n']; %#ok<AGROW>
    elseif c == 13
      w = [w '\r']; %#ok<AGROW>
    elseif c == 9
      w = [w '\t']; %#ok<AGROW>
    elseif c < 32 || c == 127
      w = [w sprintf('\\x%02x', double(c))]; %#ok<AGROW>
    elseif any(c == special) || c == ' '
      w = [w '\' c]; %#ok<AGROW>
    else
      w = [w c]; %#ok<AGROW>
    end
  end
end
end
