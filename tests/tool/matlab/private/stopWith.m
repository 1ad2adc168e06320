function stopWith(varargin)
% Raises an error that the run reports as it is in the callback: the text is
% meant for the user, unlike the text of an unexpected Octave error.
error('brindle:input', varargin{:});
end
