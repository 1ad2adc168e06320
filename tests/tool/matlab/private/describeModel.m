function s = describeModel(model)
s = sprintf('FIR filter of %d taps, %d-bit input, %d-bit coefficients, %d-bit output', ...
            numel(model.taps), model.inputWidth, model.coefficientWidth, model.outputWidth);
end
