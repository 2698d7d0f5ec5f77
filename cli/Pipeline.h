#pragma once
// How a run meets its files: the walk of the folders it is given (-r), the jobs that identify the files
// meanwhile, and the order the answers come back in, which is the walk's whatever the number of jobs. The
// run writes each answer (and renames its file) as it comes, on its own thread.

#include "cli/Cli.h"
#include "cli/Folders.h"
#include "identify/Vex.Catalogue.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// One line of output in the making: a file and what became of it, or a folder that could not be listed.
struct TItem {
  explicit TItem(TNativeString ItemPath, std::string ItemFailure = {})
      : Path(std::move(ItemPath)), Failure(std::move(ItemFailure)) {}
  TNativeString Path;
  vex::TPathKind Kind = vex::TPathKind::Unchecked;
  TFolderRef Folder; // with Name: the entry of an open folder, opened from it rather than by Path
  TNativeString Name;
  vex::TIdentity Identity;
  std::string Failure; // empty when the file was identified
};

// Where the answers go, one at a time, in the walk's order, on the run's thread. A file to be renamed
// still holds its folder (Folder, Name) when it arrives: the rename is made through it.
class TItemSink {
public:
  virtual ~TItemSink() = default;
  virtual void Emit(const TItem& Item) = 0;
};

class TPipeline;
struct TListed;

// Where the walk meets a folder: the places of its folders among their siblings, from the root given
// down. The walk meets folders in the order of their keys (names in order, a folder's own folders before
// its next sibling), which is the order the workers list them in ahead of it.
using TWalkKey = std::vector<std::uint32_t>;

// The files of a run, from paths given and from the folders walked, identified by up to Jobs threads (the
// run's own among them) and handed to the sink in the order they were met. Renames: the files are renamed
// as they arrive, so each keeps its folder open until then.
class TWalk {
public:
  TWalk(int Jobs, bool Recursive, bool Renames, const TCliLimits& Limits, TItemSink& Sink);
  TWalk(const TWalk&) = delete;
  TWalk& operator=(const TWalk&) = delete;
  // Stops the jobs, also when the run ends early (a failed write): each finishes the files in hand.
  ~TWalk();

  // A path given: a file, or with -r a folder whose files (and folders) are met in name order.
  void Visit(const TNativeString& Path);
  // A failure that is no file's (a folder that cannot be listed, a line of input skipped), in its place
  // among the lines.
  void Report(TItem Item);
  // Hands every answer still pending to the sink now.
  void Drain();

private:
  struct TFrame;

  const bool FRecursive;
  const bool FRenames;
  TItemSink& FSink;
  std::unique_ptr<TPipeline> FPipeline; // null with one job: the files are identified on this thread
  std::vector<TFrame*> FFrames;         // the folders being walked, the top first
  std::set<std::pair<std::uint64_t, std::uint64_t>> FWalked; // the folders walked so far: volume, file number
  // The most folders held open for the files waiting to be read (see AllowOpenFolders).
  std::size_t FFolderBudget = SIZE_MAX;
  std::uint32_t FRoots = 0; // folders given so far

  TItem FOne{TNativeString{}}; // with one job, the file at hand, filled in place as the jobs' items are
  void Submit(TItem Item);
  TItem& NextItem();
  void Commit();
  void Enter(const TNativeString& Folder, TListed Listed, TWalkKey Key);
  TListed ListingOf(TFrame& Frame, const TNativeString& Path);
  void PrefetchAhead();
};

} // namespace cli
