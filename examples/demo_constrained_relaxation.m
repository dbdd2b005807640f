function demo_constrained_relaxation(solver)
% Moment relaxations of polynomials that are not homogeneous, on the unit
% ball cut by a half-space a' * x <= b, solved end to end with CSDP: each
% bound must match, to 1e-6, the least value a local search finds from many
% starts, and the matrices the solver returns must be the moment and
% localizing matrices of its moments.
if nargin < 1
  solver = 'csdp';
end
problems = {
  'x1^4 + x2^4 - 3 x1^2 x2 + x1 x2 - x1', [4 0; 0 4; 2 1; 1 1; 1 0], [1; 1; -3; 1; -1], [1; 1], 0.5
  'x1^3 + x2^2 x3 - x1 x2 x3 + 2 x3^2 - x2 + x1^2 x2^2', ...
      [3 0 0; 0 2 1; 1 1 1; 0 0 2; 0 1 0; 2 2 0], [1; 1; -1; 2; -1; 1], [1; -1; 1], 0.3
};
d = 2;
for k = 1:size(problems, 1)
  [name, E, c, a, b] = problems{k, :};
  n = size(E, 2);
  ball = {[zeros(1, n); 2 * eye(n)], [1; -ones(n, 1)]};
  cut = {[zeros(1, n); eye(n)], [b; -a]};
  [bound, y, X] = constrained_relaxation(E, c, d, [ball; cut], solver);
  minimum = local_minimum(E, c, a, b);
  gap = abs(bound - minimum);
  fprintf('%-52s order %d: bound %.9f, local search %.9f, |difference| %.1e\n', name, d, bound, minimum, gap);
  assert(gap < 1e-6, 'the bound is off by %g', gap);
  % The solver's matrices are those of its moments.
  S = {pairweave(n + 1, d, 'sparse'), ...
       pairweave(n + 1, d - 1, 'sparse', [2 - sum(ball{1}, 2), ball{1}], ball{2}), ...
       pairweave(n + 1, d - 1, 'sparse', [2 - sum(cut{1}, 2), cut{1}], cut{2})};
  for j = 1:3
    N = size(X{j}, 1);
    from_moments = full(reshape(S{j}' * y, N, N));
    assert(max(abs(X{j}(:) - from_moments(:))) < 1e-6, 'matrix %d is not that of the moments', j);
    assert(min(eig(X{j})) > -1e-6, 'matrix %d is not positive semidefinite', j);
  end
end
end

% The least value of p that Octave's sqp (fmincon would serve in MATLAB)
% finds on the ball cut by a' * x <= b, from many starts in [-1, 1]^n.
function best = local_minimum(E, c, a, b)
p = @(x) c' * prod(x' .^ E, 2);
inside = @(x) [1 - x' * x; b - a' * x];
rand('seed', 1);
best = Inf;
for start = 1:40
  x0 = 2 * rand(size(E, 2), 1) - 1;
  [x, value, info] = sqp(x0, p, [], inside, [], [], 400, 1e-12);
  if any(info == [101 104]) && all(inside(x) > -1e-9)
    best = min(best, value);
  end
end
end
