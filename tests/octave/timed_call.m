% [outs, id, seconds] = timed_call (f, nout): f() with nout outputs, timed.
% outs holds the outputs; id is "" when f answered, else the error's
% identifier, or "(no identifier) <message>" for an error without one.
function [outs, id, seconds] = timed_call (f, nout)
  outs = cell (1, nout);
  id = "";
  t0 = tic ();
  try
    [outs{:}] = f ();
  catch e
    id = e.identifier;
    if (isempty (id))
      id = ["(no identifier) " e.message];
    end
  end
  seconds = toc (t0);
end
