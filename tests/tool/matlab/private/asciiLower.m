function s = asciiLower(s)
% Lower case of A-Z only, byte by byte, as the suite forms the simulation
% list's name; other bytes stay as they are.
upperCase = s >= 'A' & s <= 'Z';
s(upperCase) = char(s(upperCase) + 32);
end
