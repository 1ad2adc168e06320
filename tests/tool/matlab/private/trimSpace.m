function s = trimSpace(s)
% Drops blanks, tabs and line ends at both ends. Octave's strtrim also drops
% some bytes of text that is not valid UTF-8, which would hide them from the
% model checks.
blank = s == ' ' | s == 9 | s == 10 | s == 11 | s == 12 | s == 13;
first = find(~blank, 1, 'first');
last = find(~blank, 1, 'last');
s = s(first:last);
if isempty(s)
  s = '';
end
end
