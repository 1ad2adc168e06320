function model = parseFirModel(text, shown)
% Reads the stand-in's text model of a FIR filter. shown names the file in
% messages. The format, one "key = value" per line, "%" or "#" starting a
% comment:
%   model = fir
%   coefficients = -3 0 19 32 19 0 -3     (blanks or commas between them)
%   input_width = 12                       (bits of the signed input, 2..32)
%   coefficient_width = 8                  (bits of each signed coefficient, 2..32)
%   output_width = 16                      (bits of the signed output, 2..64)
% Returns taps, inputWidth, coefficientWidth, outputWidth, accWidth (bits of
% the full-precision sum), lines (the text's lines) and coefficientsLine.
if ~ischar(text)
  stopWith('%s: cannot be read as text', shown);
end
bad = find(text == 0 | (text < 32 & text ~= 9 & text ~= 10 & text ~= 13), 1);
if ~isempty(bad)
  stopWith(['%s: binary data at byte %d; the DSP tool stand-in reads only its own ' ...
        'text model format ("model = fir", "coefficients = ...")'], shown, bad);
end
breaks = find(text == 10);
starts = [1, breaks + 1];
ends = [breaks - 1, numel(text)];
lines = cell(1, numel(starts));
keys = {'model', 'coefficients', 'input_width', 'coefficient_width', 'output_width'};
seen = zeros(1, numel(keys));
values = cell(1, numel(keys));
for n = 1:numel(starts)
  line = text(starts(n):ends(n));
  if ~isempty(line) && line(end) == 13
    line = line(1:end-1);
  end
  lines{n} = line;
  comment = find(line == '%' | line == '#', 1);
  if ~isempty(comment)
    line = line(1:comment-1);
  end
  line = trimSpace(line);
  if isempty(line)
    continue;
  end
  if any(line > 126)
    stopWith('%s, line %d: only ASCII is allowed outside comments', shown, n);
  end
  pair = regexp(line, '^([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*)$', 'tokens', 'once');
  if isempty(pair)
    stopWith('%s, line %d: expected "key = value", found "%s"', shown, n, line);
  end
  k = find(strcmp(lower(pair{1}), keys));
  if isempty(k)
    stopWith('%s, line %d: unknown key "%s" (the keys are %s)', shown, n, pair{1}, strjoin(keys, ', '));
  end
  if seen(k)
    stopWith('%s, line %d: %s is given again (first on line %d)', shown, n, keys{k}, seen(k));
  end
  seen(k) = n;
  values{k} = pair{2};
end
missing = find(~seen, 1);
if ~isempty(missing)
  stopWith('%s: no "%s = ..." line (the model is cut short or not a FIR model)', shown, keys{missing});
end
if ~strcmpi(values{1}, 'fir')
  stopWith('%s, line %d: model must be "fir", not "%s"', shown, seen(1), values{1});
end
model.inputWidth = integerValue(values{3}, 2, 32, shown, seen(3), 'input_width');
model.coefficientWidth = integerValue(values{4}, 2, 32, shown, seen(4), 'coefficient_width');
model.outputWidth = integerValue(values{5}, 2, 64, shown, seen(5), 'output_width');
model.taps = coefficientValues(values{2}, model.coefficientWidth, shown, seen(2));
model.accWidth = model.inputWidth + model.coefficientWidth + ceil(log2(numel(model.taps)));
% The expected outputs are computed in doubles, exact up to 53 bits.
if model.accWidth > 53
  stopWith(['%s: input_width + coefficient_width + bits for %d taps make a %d-bit sum; ' ...
        'at most 53 bits are supported'], shown, numel(model.taps), model.accWidth);
end
model.lines = lines;
model.coefficientsLine = seen(2);
end

function v = integerValue(text, lo, hi, shown, line, key)
if isempty(regexp(text, '^[+-]?[0-9]+$', 'once'))
  stopWith('%s, line %d: %s must be a whole number from %d to %d, found "%s"', shown, line, key, lo, hi, text);
end
v = str2double(text);
if v < lo || v > hi
  stopWith('%s, line %d: %s must be from %d to %d, found %s', shown, line, key, lo, hi, text);
end
end

function taps = coefficientValues(text, width, shown, line)
text = trimSpace(text);
if numel(text) >= 2 && text(1) == '[' && text(end) == ']'
  text = text(2:end-1);
end
words = regexp(trimSpace(text), '[\s,]+', 'split');
if isempty(words) || isempty(words{1})
  stopWith('%s, line %d: no coefficients', shown, line);
end
if numel(words) > 256
  stopWith('%s, line %d: %d coefficients; at most 256 are supported', shown, line, numel(words));
end
lo = -2^(width - 1);
hi = 2^(width - 1) - 1;
taps = zeros(1, numel(words));
for i = 1:numel(words)
  if isempty(regexp(words{i}, '^[+-]?[0-9]+$', 'once'))
    stopWith('%s, line %d: coefficient %d is not a whole number: "%s"', shown, line, i, words{i});
  end
  taps(i) = str2double(words{i});
  if taps(i) < lo || taps(i) > hi
    stopWith('%s, line %d: coefficient %d (%s) does not fit coefficient_width %d (%d to %d)', ...
         shown, line, i, words{i}, width, lo, hi);
  end
end
end
