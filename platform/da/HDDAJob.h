// A job that runs on a project's source (a DSP source being generated, opened,
// created or reset) while a tool it started may call back into the project. As
// long as one runs, the project refuses what would destroy what the job works
// on: closing the project, removing the source, a second job on the same
// source. One object per job, on the stack of the code that runs it.
#pragma once

class HDDACompositeFile;
class HDDASrcDB;

class HDDAJob {
public:
  // A job on `composite` (may be null) in the project `db` (may be null).
  HDDAJob(HDDACompositeFile* composite, HDDASrcDB* db);
  ~HDDAJob();
  HDDAJob(const HDDAJob&) = delete;
  HDDAJob& operator=(const HDDAJob&) = delete;

  // Whether a job runs in the project / on the composite.
  static bool isRunningIn(const HDDASrcDB* db);
  static bool isRunningOn(const HDDACompositeFile* composite);

private:
  HDDACompositeFile* composite_;
  HDDASrcDB* db_;
};
