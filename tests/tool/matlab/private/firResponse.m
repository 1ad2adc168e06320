function y = firResponse(model, x)
% The filter's outputs for the input samples x, exactly as the generated HDL
% computes them: a full-precision sum of products (accWidth bits), of which
% the outputWidth most significant bits are kept (truncation, rounding towards
% minus infinity), or which is sign-extended when outputWidth is wider.
acc = conv(x(:).', model.taps);
acc = acc(1:numel(x));
shift = model.accWidth - model.outputWidth;
if shift > 0
  y = floor(acc / 2^shift);
else
  y = acc;
end
end
