function s = printable(s)
% Text for an HDL comment: a simulator may refuse bytes outside printable ASCII.
s(s < 32 | s > 126) = '?';
end
