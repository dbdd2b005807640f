% built_module (folder, name): whether module `name` is built in folder, as
% an oct-file or a MEX file; its file name ("" when it is not).
function [built, file] = built_module (folder, name)
  file = "";
  for ext = {".oct", ".mex"}
    if (exist (fullfile (folder, [name ext{1}]), "file"))
      file = [name ext{1}];
      break;
    end
  end
  built = ! isempty (file);
end
