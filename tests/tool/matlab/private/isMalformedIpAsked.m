function yes = isMalformedIpAsked()
yes = strcmp(getenv('BRINDLE_STANDIN_FAULT'), 'badip');
end
