#include "blanktidy/run.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "blanktidy/commit.h"
#include "blanktidy/diff.h"
#include "blanktidy/files.h"
#include "blanktidy/limits.h"
#include "blanktidy/open_path.h"
#include "blanktidy/report.h"
#include "blanktidy/rules.h"
#include "blanktidy/walk.h"

namespace blanktidy {
namespace {

// Changed files are flushed and renamed in batches: each batch is what
// waited while the one before it was flushed (so that a batch grows with
// what a flush costs here), of at most this many bytes, and the workers go
// on meanwhile. They run up to kWindow files ahead of the reports.
constexpr std::uint64_t kBatchBytes = 64 << 20;
constexpr std::size_t kWindow = 4096;
// A batch waits for this many files (a flush of the file system costs about
// the same for one file as for many), unless the reports wait for it.
constexpr std::size_t kBatchFiles = 128;
// A worker takes up to this many files at a time.
constexpr std::size_t kTake = 16;
// What a job holds at most: descriptors (a directory, the file, its
// temporary file, a spool of its diff) and memory (its buffers, a piece of
// a held run, the diff's lines); and what the rest of the run keeps (the
// standard streams, the committer's and the reports' descriptors, the
// reports' memory).
constexpr std::size_t kJobDescriptors = 4;
constexpr std::uint64_t kJobMemory = 4 << 20;
constexpr std::size_t kOtherDescriptors = 16;
constexpr std::uint64_t kOtherMemory = 16 << 20;
// The threads of a walk: each holds a few directories, and their entries.
constexpr std::size_t kWalkDescriptors = 20;
constexpr std::uint64_t kWalkMemory = 4 << 20;

// Gives the calling thread a table of descriptors of its own, where what it
// opens it also closes: threads that open and close many files then do not
// all wait on the one lock of a shared table (--check of 100,000 tiny files
// spent half its time there). Where the system refuses (a sandbox), the
// table stays shared.
void own_descriptors() {
  unshare(CLONE_FILES);
}

std::size_t cpu_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

class Run {
 public:
  Run(const Options& options, std::vector<std::string> files, std::vector<char> regular)
      : options_(options),
        rules_(options),
        files_(std::move(files)),
        regular_(std::move(regular)),
        outcomes_(files_.size()),
        done_(std::make_unique<std::atomic<bool>[]>(files_.size())),
        // Not for a filter (no FILE), nor for a --diff (its reader is a
        // program), nor in a script.
        progress_(!options.files.empty() && !options.quiet && !options.diff && isatty(2)),
        summary_(options.summary) {
    tally_.files = files_.size();
  }

  int go() {
    std::size_t wanted = std::min(options_.jobs != 0 ? options_.jobs : cpu_count(), files_.size());
    // As many jobs as fit the limits on descriptors and memory, with the
    // committer as one more; where they do not all fit, the committer has
    // no helpers.
    std::size_t jobs =
        threads_that_fit(wanted + 1, kJobDescriptors, kJobMemory, kOtherDescriptors, kOtherMemory);
    if (jobs <= wanted) {
      jobs = std::max<std::size_t>(jobs - 1, 1);
      limit_commit_helpers(0);
    }
    jobs = std::min(jobs, std::max<std::size_t>(wanted, 1));
    // Workers run at most this far ahead of the reports, which bounds the
    // temporary files that exist at once.
    window_ = kWindow + jobs;
    // Each changed file holds its directory open until its batch is through
    // and each job a few more: the window keeps within the limit.
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
      std::uint64_t spare =
          limit.rlim_cur -
          std::min<std::uint64_t>(limit.rlim_cur, kOtherDescriptors + kJobDescriptors * jobs);
      window_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(spare, 2, window_));
    }
    limit_.store(window_);
    jobs_ = jobs;
    // What the reports and the committer hold, allocated before any file
    // is changed.
    queue_.reserve(window_);
    batch_.reserve(window_);
    held_.resize(window_ + 1);
    one_.reserve(1);
    std::vector<std::thread> workers;
    workers.reserve(jobs);
    std::thread committer;
    if (!options_.check && !options_.diff) {
      choose_flush();
      try {
        committer = std::thread([this] { commit_all(); });
      } catch (const std::system_error&) {
        // None: the reports commit each file themselves.
      } catch (const std::bad_alloc&) {
        // The same.
      }
    }
    // One job is done by the loop that reports, with no hand-over.
    try {
      while (jobs > 1 && workers.size() < jobs) workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for, or none: the loop below works alone.
    } catch (const std::bad_alloc&) {
      // The same.
    }
    report_all(workers.empty(), committer.joinable());
    for (std::thread& t : workers) t.join();
    if (committer.joinable()) committer.join();
    progress_.clear();
    if (reader_gone_) return status_;
    say_notes(files_.size());
    if (options_.format == Format::github && !output_failed_) {
      std::string notice = "::notice title=blanktidy::" + github_data(tally_text(options_, tally_));
      std::fputs((notice + "\n").c_str(), stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) output_failed(std::strerror(errno));
    if (summary_ && !reader_gone_) {
      std::fputs(("blanktidy: " + tally_text(options_, tally_) + "\n").c_str(), stderr);
    }
    return status_;
  }

  // Whether the reader of standard output went away: the run stopped.
  bool reader_gone() const { return reader_gone_; }

  // A message of a walk, said before the report of file i (or at the end):
  // the messages keep the order of the arguments.
  void note_before(std::size_t i, std::string message) {
    notes_.emplace_back(i, std::move(message));
  }

 private:
  // Memory that runs out ends the file alone.
  Outcome tidy(std::size_t i, DirectoryCache& directories) {
    try {
      if (files_[i] != "-") {
        return tidy_file(files_[i], options_, rules_.for_file(files_[i]), directories, regular_[i]);
      }
      std::lock_guard<std::mutex> lock(stdin_mutex_);
      return tidy_standard_input(options_, rules_.for_standard_input());
    } catch (const std::bad_alloc&) {
      return out_of_memory();
    }
  }

  // Takes files a few at a time (one lock for them), and hands each on
  // without a lock: the reports are woken only when they wait for it.
  void work() {
    // With --check alone no descriptor goes from a worker to another
    // thread (no temporary file, no text for the reports).
    if (options_.check && !options_.diff && !options_.findings()) own_descriptors();
    DirectoryCache directories;
    const std::size_t n = files_.size();
    for (;;) {
      std::size_t from, to;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (next_ >= n || stop_.load()) return;
        if (next_ >= limit_.load()) {
          room_waiters_.fetch_add(1);
          room_.wait(lock, [&] { return next_ >= n || stop_.load() || next_ < limit_.load(); });
          room_waiters_.fetch_sub(1);
          if (next_ >= n || stop_.load()) return;
        }
        // Fewer a time near the end, so that the jobs end together.
        std::size_t take = std::clamp<std::size_t>((n - next_) / (8 * jobs_), 1, kTake);
        from = next_;
        to = std::min({from + take, limit_.load(), n});
        next_ = to;
      }
      for (std::size_t i = from; i < to; ++i) {
        outcomes_[i] = tidy(i, directories);
        done_[i].store(true);
        if (awaited_.load() == i) {
          std::lock_guard<std::mutex> lock(mutex_);
          ready_.notify_one();
        }
      }
    }
  }

  // Waits until a worker has done file i. The flag is set before the worker
  // looks at awaited_, and awaited_ before the reports look at the flag, so
  // one of the two sees the other.
  void await(std::size_t i) {
    if (done_[i].load()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_.store(i);
    ready_.wait(lock, [&] { return done_[i].load(); });
    awaited_.store(kNone);
  }

  // Lets the workers start files below limit; wakes those that wait for it.
  void make_room(std::size_t limit) {
    limit_.store(limit);
    if (room_waiters_.load() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    room_.notify_all();
  }

  // Takes the outcomes in the order of the arguments, hands the changed
  // files to the committer and reports each file once it is through.
  void report_all(bool alone, bool committer) {
    DirectoryCache directories;  // when alone
    // The files taken and not yet reported, each with its place among the
    // committed ones (none when it has nothing to commit).
    constexpr std::size_t none = SIZE_MAX;
    Held held(held_);
    std::size_t queued = 0;
    std::size_t limit = window_;  // as limit_
    // Reports what is through; with wait, after the first held file's
    // commit (or all of them at the end).
    auto report_through = [&](bool wait, std::size_t next) {
      std::size_t committed;
      {
        std::unique_lock<std::mutex> lock(commit_mutex_);
        if (next == files_.size()) {
          end_ = true;
          to_commit_.notify_one();
          committed_cv_.wait(lock, [&] { return committed_ == queued; });
        } else if (wait) {
          hurry_ = true;
          to_commit_.notify_one();
          committed_cv_.wait(lock, [&] { return committed_ > held.front().second; });
          hurry_ = false;
        }
        committed = committed_;
      }
      bool reported = false;
      while (!held.empty() && (held.front().second == none || held.front().second < committed)) {
        report(held.front().first);
        held.pop_front();
        reported = true;
      }
      if (!reported) return;
      limit = (held.empty() ? next : held.front().first) + window_;
      make_room(limit);
    };
    for (std::size_t i = 0; i < files_.size() && !reader_gone_; ++i) {
      // No worker starts file i before the reports make room for it.
      while (i >= limit) report_through(true, i);
      if (alone) {
        outcomes_[i] = tidy(i, directories);
      } else {
        await(i);
      }
      Outcome& outcome = outcomes_[i];
      std::size_t place = none;
      if (outcome.state == Outcome::State::pending && !committer) {
        one_.assign(1, &outcome);
        commit(one_);
      } else if (outcome.state == Outcome::State::pending) {
        place = queued++;
        std::lock_guard<std::mutex> lock(commit_mutex_);
        queue_.push_back(&outcome);
        to_commit_.notify_one();
      }
      held.emplace_back(i, place);
      report_through(false, i + 1);
      progress_.update(i + 1);
    }
    // After the reader went away the queued files are still committed
    // (each whole); the rest are dropped with their temporary files.
    if (reader_gone_) {
      stop_.store(true);
      std::lock_guard<std::mutex> lock(mutex_);
      room_.notify_all();
    }
    report_through(true, files_.size());
  }

  // Commits what the reports hand in, in the order they come, a batch at a
  // time, until the end.
  void commit_all() {
    std::vector<Outcome*>& batch = batch_;
    std::unique_lock<std::mutex> lock(commit_mutex_);
    for (;;) {
      std::size_t enough = std::min(kBatchFiles, window_ / 2);
      to_commit_.wait(
          lock, [&] { return end_ || (!queue_.empty() && (hurry_ || queue_.size() >= enough)); });
      if (queue_.empty()) return;
      std::size_t n = 0;
      std::uint64_t bytes = 0;
      while (n < queue_.size() && (n == 0 || bytes + queue_[n]->bytes <= kBatchBytes)) {
        bytes += queue_[n++]->bytes;
      }
      batch.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      lock.unlock();
      commit(batch);
      lock.lock();
      committed_ += n;
      committed_cv_.notify_one();
    }
  }

  void say_notes(std::size_t i) {
    for (; said_ < notes_.size() && notes_[said_].first <= i; ++said_) {
      std::fputs(notes_[said_].second.c_str(), stderr);
    }
  }

  void report(std::size_t i) {
    try {
      report_outcome(i);
    } catch (const std::bad_alloc&) {
      status_ = 2;
      say(files_[i], kOutOfMemory);
    }
    outcomes_[i] = Outcome();
  }

  void report_outcome(std::size_t i) {
    Outcome& outcome = outcomes_[i];
    count(outcome);
    // Standard input's text could not reach its reader: the run ends.
    if (outcome.state == Outcome::State::failed && options_.end_by_sigpipe &&
        outcome.message == "standard output: " + describe(EPIPE)) {
      reader_gone_ = true;
    }
    if (reader_gone_) {
      outcome = Outcome();
      return;
    }
    // A file kept by a rule is named only with --verbose.
    bool named =
        outcome.out_of_memory ||
        (!outcome.message.empty() && (outcome.state != Outcome::State::kept || options_.verbose));
    if (named || outcome.state == Outcome::State::changed || said_ < notes_.size() ||
        (options_.verbose && !outcome.note.empty())) {
      progress_.clear();
    }
    say_notes(i);
    if (named) say(files_[i], outcome.out_of_memory ? kOutOfMemory : outcome.message.c_str());
    if (options_.verbose && !outcome.note.empty()) say(files_[i], outcome.note.c_str());
    if (outcome.state == Outcome::State::failed) {
      status_ = 2;
    } else if (outcome.state == Outcome::State::changed) {
      if (status_ == 0) status_ = 1;
      std::string error;
      if (outcome.text.fd >= 0) {
        // The file's diff or findings, after what stdout holds.
        if (!output_failed_ && (std::fflush(stdout) != 0 || !copy_spool(outcome.text, 1, error))) {
          output_failed(error.empty() ? describe(errno) : error);
        }
      } else if (options_.verbose && !options_.check) {
        std::fprintf(stderr, "%s: tidied\n", files_[i].c_str());
      } else if (options_.check && !output_failed_) {
        std::fputs(files_[i].c_str(), stdout);
        std::fputc(options_.null_names ? '\0' : '\n', stdout);
        if (std::ferror(stdout)) output_failed(describe(errno));
      }
    }
  }

  // Counts the outcome for the summary.
  void count(const Outcome& outcome) {
    switch (outcome.state) {
      case Outcome::State::changed:
      case Outcome::State::pending:
        ++tally_.changed;
        tally_.lines += outcome.lines;
        break;
      case Outcome::State::left_alone:
        ++(outcome.message.starts_with("symbolic link") ? tally_.links : tally_.other);
        break;
      case Outcome::State::failed:
        ++tally_.failed;
        break;
      case Outcome::State::kept:
        if (outcome.message.find(" in .gitattributes") != std::string::npos) {
          ++tally_.marked;
        } else if (outcome.message.starts_with("binary")) {
          ++tally_.binary;
        } else if (outcome.message.starts_with("sparse")) {
          ++tally_.sparse;
        } else {
          ++tally_.other;
        }
        break;
      case Outcome::State::unchanged:
        break;
    }
  }

  // "FILE: reason" in one write, or in pieces where memory runs out.
  static void say(const std::string& file, const char* reason) {
    try {
      std::string line = file + ": " + reason + "\n";
      std::fputs(line.c_str(), stderr);
    } catch (const std::bad_alloc&) {
      std::fputs(file.c_str(), stderr);
      std::fputs(": ", stderr);
      std::fputs(reason, stderr);
      std::fputc('\n', stderr);
    }
  }

  // The files the reports hold, in a ring of the window's size.
  class Held {
   public:
    explicit Held(std::vector<std::pair<std::size_t, std::size_t>>& ring) : ring_(ring) {}
    bool empty() const { return size_ == 0; }
    const std::pair<std::size_t, std::size_t>& front() const { return ring_[first_]; }
    void pop_front() {
      first_ = (first_ + 1) % ring_.size();
      --size_;
    }
    void emplace_back(std::size_t i, std::size_t place) {
      ring_[(first_ + size_++) % ring_.size()] = {i, place};
    }

   private:
    std::vector<std::pair<std::size_t, std::size_t>>& ring_;
    std::size_t first_ = 0, size_ = 0;
  };

  // Standard output failed (a full disk): said once, and nothing more is
  // written to it. A reader that went away (a closed pipe) ends the run
  // without a word, as it ends the conventional tools, unless SIGPIPE was
  // ignored when the process started.
  void output_failed(const std::string& reason) {
    if (reason == describe(EPIPE) && options_.end_by_sigpipe) {
      reader_gone_ = true;
      output_failed_ = true;
      return;
    }
    status_ = 2;
    if (output_failed_) return;
    output_failed_ = true;
    progress_.clear();
    std::fprintf(stderr, "blanktidy: Write error: %s\n", reason.c_str());
  }

  const Options& options_;
  const RuleBook rules_;  // one for the run: each directory's .editorconfig read once
  std::vector<std::string> files_;
  std::vector<char> regular_;  // whether files_[i] was a regular file a moment ago
  std::vector<Outcome> outcomes_;
  // Whether outcomes_[i] is done: set by its worker, after the outcome.
  std::unique_ptr<std::atomic<bool>[]> done_;
  static constexpr std::size_t kNone = SIZE_MAX;
  std::atomic<std::size_t> awaited_{kNone};  // the file the reports wait for
  std::mutex mutex_;
  std::condition_variable ready_;      // the awaited outcome is done
  std::condition_variable room_;       // limit_ moved on
  std::size_t next_ = 0;               // the next file for a worker: guarded by mutex_
  std::atomic<std::size_t> limit_{0};  // workers start files below it
  std::atomic<int> room_waiters_{0};   // workers waiting on room_
  std::size_t window_ = 0;
  std::size_t jobs_ = 1;
  // The changed files waiting for the committer, and how many it has
  // committed: guarded by commit_mutex_.
  std::mutex commit_mutex_;
  std::condition_variable to_commit_;     // queue_ grew, or the end came
  std::condition_variable committed_cv_;  // committed_ grew
  std::vector<Outcome*> queue_;
  std::vector<Outcome*> batch_;  // the committer's
  std::vector<std::pair<std::size_t, std::size_t>> held_;
  std::vector<Outcome*> one_;  // a file the reports commit themselves
  std::size_t committed_ = 0;
  bool end_ = false;
  bool hurry_ = false;  // the reports wait for the first file queued
  std::mutex stdin_mutex_;
  int status_ = 0;
  bool output_failed_ = false;
  std::vector<std::pair<std::size_t, std::string>> notes_;  // in the order of i
  std::size_t said_ = 0;
  std::atomic<bool> stop_{false};  // the workers take no more files
  bool reader_gone_ = false;       // standard output's reader went away
  Progress progress_;
  bool summary_;
  Tally tally_;
};

// Signals that end the run are taken by a thread of their own, which removes
// the temporary files and then ends the process by the same signal.
void watch_signals() {
  static sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    std::thread([] {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) return;
      remove_temporary_files();
      std::signal(sig, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      raise(sig);
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // no watcher: as without one
  } catch (const std::bad_alloc&) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

// What a name refers to, for telling the same name spelt two ways (a.c,
// ./a.c, sub/../a.c): its directory (reached as the files are, without
// following a link) and its last part. Two hard links are two names. A name
// whose directory cannot be opened, and one that ends in /, . or .., stands
// for itself (dev 0).
using NameKey = std::tuple<dev_t, ino_t, std::string>;

enum class Kind : char { other, directory, regular };

// Looks at names as their files would be reached: through their
// directories, opened without following a link (the last kept for the
// names after it, with its identity).
class NameLook {
 public:
  // The key of name; with kind, also what the name is (a stat).
  NameKey key(const std::string& name, Kind* kind = nullptr) {
    Parent parent;
    std::shared_ptr<Directory> dir = opened_.open(name, parent);
    struct stat st;
    if (kind != nullptr && dir != nullptr &&
        fstatat(dir->fd, parent.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      *kind = S_ISDIR(st.st_mode)                    ? Kind::directory
              : S_ISREG(st.st_mode) && !parent.slash ? Kind::regular
                                                     : Kind::other;
    }
    if (dir == nullptr || parent.slash || parent.base == "." || parent.base == "..") {
      return {0, 0, name};
    }
    if (dir != last_) {
      last_ = dir;
      id_ = fstat(dir->fd, &st) == 0 ? std::pair(st.st_dev, st.st_ino) : std::pair<dev_t, ino_t>();
    }
    if (id_.first == 0 && id_.second == 0) return {0, 0, name};
    return {id_.first, id_.second, parent.base};
  }

 private:
  DirectoryCache opened_;
  std::shared_ptr<Directory> last_;  // whose identity is id_
  std::pair<dev_t, ino_t> id_;
};

}  // namespace

namespace {

int run_files(const Options& options) {
  // A name given again is handled once, where it first comes (two jobs on one
  // file would each find it changed under them).
  std::vector<std::string> files;
  std::set<NameKey> seen;
  // A directory stands for the files of its walk; a link to one is left
  // alone like other links.
  bool walk_failed = false;
  std::vector<std::pair<std::size_t, std::string>> notes;  // the walks' messages
  // One argument names each file once: a walk gives each path once.
  const bool once = options.files.size() <= 1;
  // Whether each of files was a regular file when it was looked at.
  std::vector<char> regular;
  auto add = [&](std::string name, NameKey key, bool is_regular) {
    if (once || seen.insert(std::move(key)).second) {
      files.push_back(std::move(name));
      regular.push_back(is_regular);
    }
  };
  const std::size_t jobs = threads_that_fit(options.jobs != 0 ? options.jobs : cpu_count(),
                                            kWalkDescriptors, kWalkMemory, 64, kOtherMemory);
  // Each name looked at as its file would be, through its directories opened
  // without following a link (the last kept for the names after it): whether
  // it is a directory to walk, and what it refers to. A stat a name, so the
  // names are shared out among threads when they are many.
  const std::vector<std::string>& names = options.files;
  std::vector<Kind> kind(names.size(), Kind::other);
  std::vector<NameKey> keys(names.size());
  std::atomic<bool> out_of_memory{false};
  auto look = [&](std::size_t from, std::size_t to, bool helper) {
    if (helper) own_descriptors();
    try {
      NameLook looked;
      for (std::size_t i = from; i < to; ++i) {
        if (names[i] == "-") {
          keys[i] = {0, 0, "-"};
        } else {
          keys[i] = looked.key(names[i], &kind[i]);
        }
      }
    } catch (const std::bad_alloc&) {
      out_of_memory.store(true);
    }
  };
  {
    const std::size_t parts =
        std::clamp<std::size_t>(names.size() / 512, 1, std::max<std::size_t>(jobs, 1));
    std::vector<std::thread> threads;
    std::size_t done = 0;  // names[0, done) are taken by the threads
    try {
      for (std::size_t k = 1; k < parts; ++k) {
        std::size_t to = names.size() * k / parts;
        threads.emplace_back(look, done, to, true);
        done = to;
      }
    } catch (const std::system_error&) {
      // Fewer threads: this one looks at the rest.
    } catch (const std::bad_alloc&) {
      // The same.
    }
    look(done, names.size(), false);
    for (std::thread& t : threads) t.join();
    if (out_of_memory.load()) throw std::bad_alloc();
  }
  NameLook walked_names;  // for the keys of the walks' files
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (kind[i] != Kind::directory) {
      add(names[i], std::move(keys[i]), kind[i] == Kind::regular);
      continue;
    }
    WalkResult walked;
    walk_directory(names[i], options.excludes, jobs, walked);
    for (const std::string& error : walked.errors) {
      notes.emplace_back(files.size(), error + "\n");
      walk_failed = true;
    }
    for (std::string& file : walked.files) {
      NameKey key = once ? NameKey() : walked_names.key(file);
      add(std::move(file), std::move(key), true);
    }
  }
  if (options.files.empty()) {
    files.emplace_back("-");
    regular.push_back(false);
  }
  watch_signals();
  int status;
  bool reader_gone;
  {
    Run run(options, std::move(files), std::move(regular));
    for (auto& [i, message] : notes) run.note_before(i, std::move(message));
    status = run.go();
    reader_gone = run.reader_gone();
  }
  // Every temporary file is gone with the run's outcomes.
  if (reader_gone) end_by_sigpipe();
  return walk_failed ? 2 : status;
}

}  // namespace

int run(const Options& options) {
  raise_descriptor_limit();
  // Memory that runs out before the jobs start ends the run, with nothing
  // changed; once they run, it ends a file alone.
  try {
    return run_files(options);
  } catch (const std::bad_alloc&) {
    std::fputs("blanktidy: out of memory, nothing changed\n", stderr);
    return 2;
  }
}

}  // namespace blanktidy
