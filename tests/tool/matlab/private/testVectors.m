function v = testVectors(model)
% Stimulus for the test bench, one entry per clock cycle after reset, and the
% expected outputs, one per valid input. It holds impulses of both extremes
% (the coefficients appear at the output), the input patterns that drive the
% sum to its largest and smallest values (a too narrow sum would wrap), steps
% and pseudo-random samples; every fifth cycle carries no valid input and a
% junk sample that the filter must ignore.
n = numel(model.taps);
hi = 2^(model.inputWidth - 1) - 1;
lo = -2^(model.inputWidth - 1);
signs = fliplr(sign(model.taps));
largest = hi * (signs >= 0) + lo * (signs < 0);
smallest = lo * (signs >= 0) + hi * (signs < 0);
random = pseudoRandom(32 + n, model.inputWidth, 1);
samples = [hi, zeros(1, n), lo, zeros(1, n), largest, smallest, largest, ...
           hi * ones(1, n), lo * ones(1, n), random];
valid = mod(0:ceil(numel(samples) * 5 / 4) + 4, 5) ~= 4;
used = find(valid, numel(samples), 'first');
valid = valid(1:used(end));
cycles = numel(valid);
data = pseudoRandom(cycles, model.inputWidth, 7);
data(valid) = samples;
v.valid = valid;
v.data = data;
v.expected = firResponse(model, samples);
end

function x = pseudoRandom(count, width, seed)
% A fixed generator (Park-Miller), so the vectors are the same on every run
% and in every language; all products stay exact in doubles.
x = zeros(1, count);
state = seed;
for i = 1:count
  state = mod(state * 16807, 2147483647);
  high = mod(state, 65536);
  state = mod(state * 16807, 2147483647);
  low = mod(state, 65536);
  x(i) = mod(high * 65536 + low, 2^width) - 2^(width - 1);
end
end
