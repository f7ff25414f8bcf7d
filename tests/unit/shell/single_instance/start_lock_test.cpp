/*
 * Exercises the file lock that lets one copy of the program start at a time. A table of cases puts
 * the lock path into some state, tries to acquire it with a short wait, and compares the path
 * before and after: the lock is either obtained on a private regular file, or refused with the
 * path unchanged. Competing holders are a second descriptor in this process or a forked child. The
 * single tests after the table cover waiting, release, the umask and the lock file's name.
 */
#include "shell/single_instance/start_lock.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "tests/unit/shell/single_instance/socket_fixture.hpp"

namespace tillora::shell::single_instance {
namespace {

using namespace testing_support;

constexpr std::chrono::milliseconds kShortWait{150};
constexpr uid_t kNobody = 65534;

// Takes the lock through a separate open of the file. flock ties a lock to the open file
// description, so this one conflicts with StartLock even inside the same process. The lock lasts
// as long as the returned descriptor.
UniqueFd lock_with_another_fd(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot lock " + path);
  return fd;
}

// Another copy of the program holding the lock until it is killed.
class HoldingProcess {
 public:
  // Forks a child that locks the file and then reports through a pipe. The constructor returns
  // only after that byte has arrived, so a test never starts its attempt before the lock is held.
  explicit HoldingProcess(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
      (void)!::write(ready[1], "r", 1);
      // The child never returns into the test program; its open descriptor keeps the lock until
      // the process dies.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char r = 0;
    // With the parent's write end closed, a child that exits without locking yields end of file,
    // so this read returns 0 instead of blocking.
    bool locked = ::read(ready[0], &r, 1) == 1;
    ::close(ready[0]);
    if (!locked) throw std::runtime_error("the holding process did not lock");
  }
  ~HoldingProcess() { kill(); }
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;

  // Waits for the child to be reaped, so its descriptors are closed and the lock is free on
  // return. Resetting pid_ makes a second call, such as the destructor's after an explicit kill,
  // do nothing.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// What a refused attempt must leave unchanged. Comparing the inode as well notices a file that was
// deleted and made again with the same mode and owner.
struct PathState {
  bool exists;
  mode_t mode;
  uid_t uid;
  ino_t inode;
  // Names of everything beside the path and the path itself, so a file created through a dangling
  // symlink shows up as a difference.
  std::set<std::string> directory;

  bool operator==(const PathState&) const = default;
};

PathState state_of(const std::string& path) {
  PathState state{};
  struct stat info{};
  // lstat describes a symlink itself rather than its target. For a missing path the other fields
  // stay zero, and the directory is still listed.
  state.exists = ::lstat(path.c_str(), &info) == 0;
  if (state.exists) state = {true, info.st_mode, info.st_uid, info.st_ino, {}};
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    state.directory.insert(entry.path().filename().string());
  return state;
}

enum class Expect { acquired, unusable, busy };

struct LockCase {
  const char* name;
  bool needs_root;
  // Prepares the path; what it returns keeps any holder alive during the attempt.
  std::function<std::shared_ptr<void>(const TempDir&, const std::string& path)> arrange;
  Expect expect;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class StartLockCases : public testing::TestWithParam<LockCase> {
 protected:
  // Declared before path_, whose initializer uses it.
  TempDir dir_;
  std::string path_ = dir_.file("guard.sock.lock");
};

TEST_P(StartLockCases, AcquiresOrLeavesThePathAsItIs) {
  const auto& c = GetParam();
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto holder = c.arrange(dir_, path_);
  // Taken after arrange, so the file a holder created is part of the expected state.
  auto before = state_of(path_);

  auto started = std::chrono::steady_clock::now();
  auto lock = StartLock::acquire(path_, kShortWait);
  auto waited = std::chrono::steady_clock::now() - started;

  switch (c.expect) {
    case Expect::acquired: {
      ASSERT_TRUE(lock.has_value());
      auto after = state_of(path_);
      EXPECT_TRUE(S_ISREG(after.mode));
      EXPECT_EQ(after.mode & 07777, 0600u);
      EXPECT_EQ(after.uid, ::geteuid());
      // Held: nobody else gets it now.
      UniqueFd other(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
      // A fresh open has its own file description, so this attempt fails as long as lock is alive.
      EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
      break;
    }
    case Expect::busy:
      ASSERT_FALSE(lock.has_value());
      EXPECT_EQ(lock.error(), StartLockRefusal::busy);
      // A busy lock may be reported only once the whole wait has been used up.
      EXPECT_GE(waited, kShortWait);
      EXPECT_EQ(state_of(path_), before);
      break;
    case Expect::unusable:
      ASSERT_FALSE(lock.has_value());
      EXPECT_EQ(lock.error(), StartLockRefusal::unusable);
      EXPECT_EQ(state_of(path_), before) << "a refused path is left untouched";
      break;
  }
}

std::shared_ptr<void> nothing(const TempDir&, const std::string&) { return nullptr; }

INSTANTIATE_TEST_SUITE_P(
    Cases, StartLockCases,
    testing::Values(
        LockCase{"free_with_no_file", false, nothing, Expect::acquired},
        LockCase{"free_file_left_by_an_earlier_run", false,
                 [](const TempDir&, const std::string& path) {
                   // The returned descriptor is a temporary, so the lock goes at the end of this
                   // statement while the file stays.
                   lock_with_another_fd(path);
                   return std::shared_ptr<void>();
                 },
                 Expect::acquired},
        LockCase{"own_file_open_to_others_is_narrowed", false,
                 [](const TempDir&, const std::string& path) {
                   std::ofstream(path) << "";
                   ::chmod(path.c_str(), 0666);
                   return std::shared_ptr<void>();
                 },
                 Expect::acquired},
        LockCase{"held_by_another_descriptor", false,
                 [](const TempDir&, const std::string& path) {
                   // shared_ptr<void> keeps the original deleter, so the descriptor is still
                   // closed properly when the test drops the holder.
                   return std::static_pointer_cast<void>(std::make_shared<UniqueFd>(lock_with_another_fd(path)));
                 },
                 Expect::busy},
        LockCase{"held_by_a_live_copy", false,
                 [](const TempDir&, const std::string& path) {
                   return std::static_pointer_cast<void>(std::make_shared<HoldingProcess>(path));
                 },
                 Expect::busy},
        LockCase{"left_by_a_killed_copy", false,
                 [](const TempDir&, const std::string& path) {
                   // The kernel drops the lock of a dead process, so only the file remains and
                   // must not count as held.
                   HoldingProcess(path).kill();
                   return std::shared_ptr<void>();
                 },
                 Expect::acquired},
        LockCase{"owned_by_another_user", true,
                 [](const TempDir&, const std::string& path) {
                   // The mode is set to 0600 like that of an acceptable file, which leaves the
                   // owner as the reason for refusal. Giving a file away needs root, hence
                   // needs_root.
                   std::ofstream(path) << "theirs";
                   ::chmod(path.c_str(), 0600);
                   if (::chown(path.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
                   return std::shared_ptr<void>();
                 },
                 Expect::unusable},
        LockCase{"symlink_to_an_own_file", false,
                 [](const TempDir& dir, const std::string& path) {
                   // The target would be acceptable by itself, so the refusal must come from the
                   // link.
                   std::ofstream(dir.file("target")) << "";
                   ::chmod(dir.file("target").c_str(), 0600);
                   ::symlink(dir.file("target").c_str(), path.c_str());
                   return std::shared_ptr<void>();
                 },
                 Expect::unusable},
        LockCase{"dangling_symlink", false,
                 [](const TempDir& dir, const std::string& path) {
                   ::symlink(dir.file("would-be-created").c_str(), path.c_str());
                   return std::shared_ptr<void>();
                 },
                 Expect::unusable},
        LockCase{"directory", false,
                 [](const TempDir&, const std::string& path) {
                   std::filesystem::create_directory(path);
                   return std::shared_ptr<void>();
                 },
                 Expect::unusable},
        LockCase{"fifo", false,
                 [](const TempDir&, const std::string& path) {
                   ::mkfifo(path.c_str(), 0600);
                   // Nobody opens the other end, so a plain blocking open for reading would hang
                   // here.
                   return std::shared_ptr<void>();
                 },
                 Expect::unusable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartLock, WaitsForAHolderThatLetsGo) {
  TempDir dir;
  auto path = dir.file("guard.sock.lock");
  HoldingProcess holder(path);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.kill();
  });
  // The limit is far above the 100 ms after which the holder dies, so a slow machine does not turn
  // the wait into a refusal.
  auto lock = StartLock::acquire(path, std::chrono::seconds(30));
  // Joined before holder is destroyed, so two threads never run kill() on it at once.
  release.join();
  EXPECT_TRUE(lock.has_value());
}

TEST(StartLock, ReleaseFreesTheLockAndKeepsTheFile) {
  TempDir dir;
  auto path = dir.file("guard.sock.lock");
  auto lock = StartLock::acquire(path, kShortWait);
  ASSERT_TRUE(lock.has_value());
  auto inode = state_of(path).inode;
  { auto released = std::move(*lock); }
  // The same inode means the file was not removed on release. Removing it would let a waiter lock
  // the deleted file while a newcomer locks a new one, and both would hold "the" lock.
  EXPECT_EQ(state_of(path).inode, inode);
  EXPECT_TRUE(StartLock::acquire(path, kShortWait).has_value());
}

TEST(StartLock, FileIsOwnerReadWriteWhateverTheUmask) {
  TempDir dir;
  auto path = dir.file("guard.sock.lock");
  // This mask turns a requested 0600 into 0600 & ~0277 = 0400, so passing the mode to open is not
  // enough to get owner write. It is put back before the assertions, which may leave the test
  // early.
  auto previous = ::umask(0277);
  auto lock = StartLock::acquire(path, kShortWait);
  ::umask(previous);
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(state_of(path).mode & 07777, 0600u);
}

TEST(StartLock, PathSitsBesideTheSocket) {
  EXPECT_EQ(start_lock_path("/tmp/com_tillora_desktop_si.sock"), "/tmp/com_tillora_desktop_si.sock.lock");
}

}  // namespace
}  // namespace tillora::shell::single_instance
