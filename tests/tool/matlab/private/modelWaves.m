function text = modelWaves(model, id, vectors)
% The model's simulation as wave data (.wfv, text variant): the clock, the
% input and its valid flag, the output and its valid flag, one sample of each
% per clock cycle, in sample steps (no time tags). The cycles are those of the
% test bench, from its first rising clock edge: three in reset and one idle,
% then one per stimulus entry. Each sample is the value the signal has just
% after that cycle's rising edge, when the filter has taken a valid input and
% shows its output, so the outputs appear in the same cycle as their input.
% Input and output are signed fixed-point numbers with no fraction bits.
lead = 4;
cycles = numel(vectors.valid);
last = lead + cycles - 1;
dinValid = [zeros(1, lead), vectors.valid];
din = [zeros(1, lead), vectors.data];
dout = zeros(1, last + 1);
k = 0;
held = 0;
for e = lead:last
  if dinValid(e + 1)
    k = k + 1;
    held = vectors.expected(k);
  end
  dout(e + 1) = held;
end
scope = ['/' id '/'];
% name;width;fraction;signed;fixed;float;flag6;flag7;clock;colour key;clock period;last time;time scale
signal = @(name, width, signed, clock, key) sprintf('%s%s;%d;0;%d;%d;0;0;0;%d;%s;10;%d;1', ...
  scope, name, width, signed, signed, clock, key, last);
lines = {'1', '0', '0', '5', ...
  signal('clk', 1, 0, 1, 'Inf'), ...
  signal('din_valid', 1, 0, 0, '1'), ...
  signal('din', model.inputWidth, 1, 0, '1'), ...
  signal('dout_valid', 1, 0, 0, '1'), ...
  signal('dout', model.outputWidth, 1, 0, '1')};
data = cell(1, 4 * (last + 1));
for e = 0:last
  data{4 * e + 1} = sprintf('%d 1 %d', e, dinValid(e + 1));
  data{4 * e + 2} = sprintf('%d 2 %s', e, bitString(din(e + 1), model.inputWidth));
  data{4 * e + 3} = sprintf('%d 3 %d', e, dinValid(e + 1));
  data{4 * e + 4} = sprintf('%d 4 %s', e, bitString(dout(e + 1), model.outputWidth));
end
text = joinLines([lines, data]);
end
