% hompoly_demo: what each module gives, checked against a direct computation.
1;
printf ("hompoly demo\n\n");
demo_dir = fileparts (mfilename ("fullpath"));
parts = dir (fullfile (demo_dir, "demo_*.m"));
for k = 1:numel (parts)
  [~, name] = fileparts (parts(k).name);
  feval (name);
  printf ("\n");
end
