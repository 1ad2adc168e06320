function v = testVectors(model)
% Stimulus for the test bench and the model's waves, one entry per clock cycle
% after reset, and the expected outputs, one per valid input. It holds impulses
% of both extremes (the coefficients appear at the output), the input patterns
% that drive the sum to its largest and smallest values (a too narrow sum would
% wrap), steps, pseudo-random samples and a chirp at full scale that sweeps from
% DC to half the sample rate, clipped at both extremes, so that the pass band
% and the stop band both show. Every fifth cycle carries no valid input; the
% input then holds the previous sample, which the filter must not take again.
n = numel(model.taps);
hi = 2^(model.inputWidth - 1) - 1;
lo = -2^(model.inputWidth - 1);
signs = fliplr(sign(model.taps));
largest = hi * (signs >= 0) + lo * (signs < 0);
smallest = lo * (signs >= 0) + hi * (signs < 0);
random = pseudoRandom(32 + n, model.inputWidth, 1);
samples = [hi, zeros(1, n), lo, zeros(1, n), largest, smallest, largest, ...
           hi * ones(1, n), lo * ones(1, n), random, chirp(192, hi, lo)];
valid = mod(0:ceil(numel(samples) * 5 / 4) + 4, 5) ~= 4;
used = find(valid, numel(samples), 'first');
valid = valid(1:used(end));
data = zeros(1, numel(valid));
data(valid) = samples;
for i = find(~valid)
  if i > 1
    data(i) = data(i - 1);
  end
end
v.valid = valid;
v.data = data;
v.expected = firResponse(model, samples);
end

function x = chirp(count, hi, lo)
% A linear chirp of the given number of samples, its frequency rising from 0 to
% 0.5 cycles per sample, a little louder than full scale and clipped, so that
% its peaks reach the largest and the smallest input.
k = 0:count - 1;
phase = pi * 0.5 * k .^ 2 / count;
x = min(hi, max(lo, round(1.05 * (hi + 1) * sin(phase))));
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
