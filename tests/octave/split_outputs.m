% [call, nout] = split_outputs (code): the call of a code string and the
% number of outputs it asks for: "[a, b] = call" asks for 2, a bare call
% for 1.
function [call, nout] = split_outputs (code)
  call = code;
  nout = 1;
  parts = regexp (code, '^\[(.*)\]\s*=\s*(.*)$', "tokens", "once");
  if (! isempty (parts))
    nout = numel (strsplit (parts{1}, ","));
    call = parts{2};
  end
end
