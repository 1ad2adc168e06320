function writeCallback(path, report, message)
% The suite sources the callback in its Tcl interpreter and also cuts the text
% out of each "puts {...}" / "error {...}" line itself, so every line must be
% one braced Tcl word with nothing after the closing brace.
text = '';
for i = 1:numel(report)
  text = [text 'puts {' braceSafe(report{i}) '}' char(10)]; %#ok<AGROW>
end
if ~isempty(message)
  text = [text 'error {' braceSafe(message) '}' char(10)];
end
writeFileFresh(path, text);
end

function s = braceSafe(s)
% Braces and back slashes would unbalance the braced word (a back slash before
% the closing brace escapes it); line breaks would end the line early.
s(s == '{') = '(';
s(s == '}') = ')';
s(s == '\') = '/';
s(s < 32 | s == 127) = ' ';
end
