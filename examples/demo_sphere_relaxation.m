function demo_sphere_relaxation(solver)
% Moment relaxations of forms whose minimum on the unit sphere is known,
% solved end to end with CSDP: each bound must match to 1e-6, and the
% moment matrix the solver returns must be the one of its moments.
if nargin < 1
  solver = 'csdp';
end
Q = [2 1 0; 1 2 1; 0 1 2];
forms = {
  'x1^4 + x2^4 + x3^4 + x4^4', 4 * eye(4), ones(4, 1), 2, 1 / 4
  '-(x1^2 x2^2 + x2^2 x3^2 + x1^2 x3^2)', [2 2 0; 0 2 2; 2 0 2], -ones(3, 1), 2, -1 / 3
  'x''Qx, Q = [2 1 0; 1 2 1; 0 1 2]', [2 0 0; 1 1 0; 0 2 0; 0 1 1; 0 0 2], [2; 2; 2; 2; 2], 1, min(eig(Q))
};
for k = 1:size(forms, 1)
  [name, E, c, d, minimum] = forms{k, :};
  [bound, X, y] = sphere_relaxation(E, c, d, solver);
  n = size(E, 2);
  S = pairweave(n, d, 'sparse');
  N = size(X, 1);
  from_moments = full(reshape(S' * y, N, N));
  gap = abs(bound - minimum);
  fprintf('%-40s degree %d: bound %.9f, minimum %.9f, |difference| %.1e\n', name, d, bound, minimum, gap);
  fprintf('%-40s moment matrix %dx%d, smallest eigenvalue %.1e\n', '', N, N, min(eig(X)));
  assert(gap < 1e-6, 'the bound is off by %g', gap);
  assert(max(abs(X(:) - from_moments(:))) < 1e-6, 'the returned moment matrix is not that of its moments');
  assert(min(eig(X)) > -1e-6, 'the moment matrix is not positive semidefinite');
end
end
