function text = ipScriptText(model, name, id, malformed)
% merrow_ip.tcl: the IP cores of the suite's catalogue that the FIR model
% uses, a multiplier of the model's widths and an input FIFO, as Tcl that
% creates each core unless it exists. The suite reads it line by line: a
% create_ip line with its options in this order opens an IP, set_property and
% lappend lines with CONFIG.<parameter> give its values, a line holding only
% "}" closes it. A malformed script (for tests) lists the multiplier's options
% out of order, so no IP starts there, and gives the FIFO a depth outside its
% range.
lowerId = lower(id);
mult = [lowerId '_mult'];
fifo = [lowerId '_fifo'];
depth = 16;
while depth < 2 * numel(model.taps)
  depth = depth * 2;
end
if depth <= 64
  memory = 'Distributed';
else
  memory = 'Block';
end
if malformed
  multStart = sprintf('create_ip -version 1.2 -name dsp_mult -vendor tarvon.com -library ip -module_name %s', mult);
  depth = 5000;
else
  multStart = sprintf('create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name %s', mult);
end
property = @(key, value) sprintf('set_property -name CONFIG.%s -value {%s} -objects $ip_obj', key, value);
entry = @(key, value) sprintf('lappend fifo_config CONFIG.%s {%s}', key, value);
text = joinLines({ ...
  sprintf('# IP cores used by the DSP source %s, written by the DSP tool stand-in.', safeComment(name))
  sprintf('if {[lsearch -exact [get_ips -quiet] %s] < 0} {', mult)
  multStart
  sprintf('set ip_obj [get_ips %s]', mult)
  property('A_Width', sprintf('%d', model.inputWidth))
  property('B_Width', sprintf('%d', model.coefficientWidth))
  property('Output_Width', sprintf('%d', model.inputWidth + model.coefficientWidth))
  property('Pipeline_Stages', '1')
  property('Multiplier_Type', 'Auto')
  '}'
  sprintf('if {[lsearch -exact [get_ips -quiet] %s] < 0} {', fifo)
  sprintf('create_ip -name dsp_fifo -version 2.0 -vendor tarvon.com -library ip -module_name %s', fifo)
  sprintf('set ip_obj [get_ips %s]', fifo)
  'set fifo_config {}'
  entry('Data_Width', sprintf('%d', model.inputWidth))
  entry('Depth', sprintf('%d', depth))
  entry('Memory_Type', memory)
  'set_property -dict $fifo_config -objects $ip_obj'
  '}'}');
end

function s = safeComment(s)
% A Tcl comment ends at a line break; a back slash at its end would continue it.
s(s < 32 | s == 127 | s == '\' | s == '{' | s == '}') = '_';
end
