function s = bitString(value, width)
% Two's complement bits of a whole number, most significant first. Values
% stay within 53 bits, so adding 2^53 to a negative one is exact; wider fields
% are filled with the sign.
if value < 0
  core = dec2bin(value + 2^53, 53);
  fill = '1';
else
  core = dec2bin(value, 53);
  fill = '0';
end
if width <= 53
  s = core(end-width+1:end);
else
  s = [repmat(fill, 1, width - 53) core];
end
end
