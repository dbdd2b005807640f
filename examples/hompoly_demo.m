function hompoly_demo()
% HOMPOLY_DEMO  What each module gives, checked against a direct computation.
%
%   hompoly_demo runs demo_exporows, demo_monorank, demo_pairweave,
%   demo_kronmask and demo_orbitmean; each prints what it computes and
%   stops with an error when a result differs from the direct computation.
fprintf('hompoly demo\n\n');
for name = {'exporows', 'monorank', 'pairweave', 'kronmask', 'orbitmean'}
  feval(['demo_' name{1}]);
  fprintf('\n');
end
end
