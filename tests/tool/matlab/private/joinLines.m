function text = joinLines(lines)
% One text of the lines, each ending in a line feed.
text = [strjoin(lines(:).', char(10)) char(10)];
end
