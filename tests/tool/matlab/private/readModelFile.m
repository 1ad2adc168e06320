function model = readModelFile(folder, modelFile)
% Reads and checks the model file in the working folder.
path = fullfile(folder, modelFile);
if ~pathExists(path)
  stopWith('the model file %s does not exist in %s', modelFile, folder);
end
if isfolder(path)
  stopWith('the model file %s in %s is a folder', modelFile, folder);
end
fid = fopen(path, 'r');
if fid < 0
  stopWith('cannot read the model file %s in %s', modelFile, folder);
end
text = fread(fid, Inf, 'uint8=>char').';
fclose(fid);
model = parseFirModel(text, modelFile);
end
