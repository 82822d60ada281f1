// How file handles map onto the file system here: names, descriptors and
// the choices documented in docs/files.md.
#include <windows.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "native_dir.h"
#include "process_test_support.h"

namespace {

using process_test::native_dir;
using process_test::unique_handle;
using process_test::utf16;

// The returned object owns the handle; a failed open gives one whose valid() is false. Several
// tests read GetLastError after such an object has been destroyed, so its destructor must leave
// the last error alone.
unique_handle open_file(const std::u16string &path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return unique_handle(CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

// Reads through the standard library instead of the layer under test, in binary so that "\r"
// survives. A file that cannot be opened gives an empty string.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FileNamesOnDisk, Utf16NameBecomesUtf8) {
  native_dir dir;
  // The emoji is four bytes in UTF-8 but a surrogate pair in UTF-16, so the pair has to be joined
  // into one code point and not converted unit by unit.
  std::string name = "caf\xC3\xA9-\xF0\x9F\x98\x80.txt";  // café-😀.txt
  unique_handle h = open_file(utf16(dir / name), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_TRUE(h.valid());
  struct stat st;
  EXPECT_EQ(stat((dir / name).c_str(), &st), 0) << "the UTF-8 name exists";
}

TEST(FileNamesOnDisk, UnpairedSurrogateIsAnInvalidName) {
  // NTFS would take it; a UTF-8 file system has no spelling for it.
  native_dir dir;
  std::u16string path = utf16(dir.path() + "/x");
  // A high surrogate with nothing after it. Opening and deleting must both reject the name instead
  // of replacing the unit, which could make them act on a different file.
  path += u'\xD800';
  SetLastError(0xdead);
  unique_handle h = open_file(path, GENERIC_WRITE, 0, CREATE_NEW);
  EXPECT_FALSE(h.valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  SetLastError(0xdead);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(FileNamesOnDisk, BackslashSeparatesDirectories) {
  native_dir dir;
  std::filesystem::create_directory(dir / "sub");
  // A backslash is an ordinary character in a file name here. Untranslated, this path would create
  // one oddly named file beside the directory instead of a file inside "sub".
  unique_handle h = open_file(utf16(dir.path() + "\\sub\\file.txt"), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_TRUE(h.valid());
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/file.txt"));
}

TEST(SharingOnDisk, TheFileNotTheNameIsShared) {
  native_dir dir;
  std::ofstream(dir / "real.txt") << "x";
  std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
  // Share mode 0 lets nobody else in. The second open offers sharing and comes through a symbolic
  // link, so it can only be refused if open files are tracked by identity and not by path.
  unique_handle first = open_file(utf16(dir / "real.txt"), GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_TRUE(first.valid());
  SetLastError(0xdead);
  EXPECT_FALSE(open_file(utf16(dir / "link.txt"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(FilePointerLimits, WithoutHighPartTheResultMustFitThirtyTwoBits) {
  // Documented by Windows; Wine 8 moves the pointer anyway.
  native_dir dir;
  unique_handle h = open_file(utf16(dir / "big.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  LONG high = 0;
  // With a high part given, the low part counts as unsigned bits: high 0 and low -1 make
  // 0x00000000FFFFFFFF. The result equals INVALID_SET_FILE_POINTER although the move succeeded, so
  // the value alone does not signal failure.
  ASSERT_EQ(SetFilePointer(h.get(), -1, &high, FILE_BEGIN), 0xFFFFFFFFu);  // 4 GiB - 1
  SetLastError(0xdead);
  // One byte further would be 0x100000000, which needs 33 bits and cannot be returned without a
  // high part.
  EXPECT_EQ(SetFilePointer(h.get(), 1, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  LARGE_INTEGER zero{}, now{};
  ASSERT_TRUE(SetFilePointerEx(h.get(), zero, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, 0xFFFFFFFFll) << "the pointer did not move";
}

// --- Special files at disk paths -------------------------------------------

enum class special { fifo, socket };

struct special_file_case {
  const char *what;
  special kind;
  DWORD access;
  DWORD disposition;
  bool peer_present;  // a reader of the FIFO, or a socket bound at the path
};

// Found by GoogleTest through the argument's type, so a failing case is printed as its description
// instead of raw bytes.
void PrintTo(const special_file_case &c, std::ostream *os) { *os << c.what; }

class SpecialFile : public testing::TestWithParam<special_file_case> {};

// Windows keeps pipes in their own namespace, so Windows code never waits in
// CreateFileW on a disk path for the other end of one: here such a file is
// refused at once instead of blocking in open().
TEST_P(SpecialFile, IsRefusedWithoutBlocking) {
  const special_file_case &c = GetParam();
  native_dir dir;
  const std::string path = dir / "special";
  // Stays -1 in the cases without a reader, which the final close checks.
  int peer = -1;
  if (c.kind == special::fifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A nonblocking open for reading succeeds with no writer there. With this reader present an
    // open for writing would not block either, so that case shows the refusal depends on the kind
    // of file and not on a wait.
    if (c.peer_present) peer = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } else {
    // Binding the socket is what creates the file at the path.
    peer = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds; the zeroed structure then supplies the
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  }
  // CreateFileW runs on a thread of its own so that the test can notice when it blocks. The last
  // error is kept per thread, so it is read there and handed back with the handle.
  auto opening = std::async(std::launch::async, [&] {
    SetLastError(0xdead);
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(utf16(path).c_str()), c.access, FILE_SHARE_READ, nullptr,
                           c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return std::make_pair(unique_handle(h), GetLastError());
  });
  // Without the release below, a blocked open would make opening.get() wait forever and stall the
  // whole run.
  if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << c.what << ": CreateFileW blocked";
    // Both ends at once let a blocked open of either end go on.
    close(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  }
  auto [handle, error] = opening.get();
  EXPECT_FALSE(handle.valid()) << c.what;
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << c.what;
  if (peer >= 0) close(peer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialFile,
    testing::Values(
        special_file_case{"FIFO to append to, nobody reading", special::fifo, GENERIC_WRITE, OPEN_ALWAYS, false},
        special_file_case{"FIFO to write to, a reader present", special::fifo, GENERIC_WRITE, OPEN_EXISTING, true},
        special_file_case{"FIFO to read, nobody writing", special::fifo, GENERIC_READ, OPEN_EXISTING, false},
        special_file_case{"FIFO to read and write", special::fifo, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false},
        special_file_case{"bound socket file", special::socket, GENERIC_WRITE, OPEN_ALWAYS, true}));

TEST(CharacterDevice, NullDeviceStillOpensAndSwallowsWrites) {
  // A character device is no regular file either, but it must not fall under the refusal that
  // FIFOs and sockets get.
  unique_handle h = open_file(u"/dev/null", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
  ASSERT_TRUE(h.valid());
  EXPECT_EQ(GetFileType(h.get()), static_cast<DWORD>(FILE_TYPE_CHAR));
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h.get(), "gone", 4, &n, nullptr));
  EXPECT_EQ(n, 4u);
}

TEST(CreateFileFlags, AsynchronousHandlesAreNotSupported) {
  native_dir dir;
  SetLastError(0xdead);
  EXPECT_FALSE(open_file(utf16(dir / "a.bin"), GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_OVERLAPPED).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // CREATE_NEW would have made the file, so the flag has to be rejected before anything is created
  // on disk.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bin"));
}

TEST(CreateFileFlags, DeleteOnCloseRemovesTheFile) {
  native_dir dir;
  {
    // The inner scope closes the handle at its end, which is the moment the file has to disappear.
    unique_handle h = open_file(utf16(dir / "scratch.bin"), GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_TRUE(h.valid());
    EXPECT_TRUE(std::filesystem::exists(dir / "scratch.bin"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "scratch.bin"));
}

TEST(CreateFileFlags, AppendOnlyAccessWritesAtTheEnd) {
  native_dir dir;
  std::ofstream(dir / "log.txt") << "start;";
  unique_handle h = open_file(utf16(dir / "log.txt"), FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(h.valid());
  // Moving to the start must have no effect on where the data goes. A write at offset 0 would
  // leave "more;;" instead of "start;more;".
  SetFilePointer(h.get(), 0, nullptr, FILE_BEGIN);
  DWORD n;
  ASSERT_TRUE(WriteFile(h.get(), "more;", 5, &n, nullptr));
  EXPECT_EQ(contents(dir / "log.txt"), "start;more;");
}

TEST(ConcurrentWrites, EachWriteFileCallLandsWhole) {
  // The trace log's pattern: one handle, one WriteFile per line, many threads.
  native_dir dir;
  std::string path = dir / "trace.log";
  unique_handle h = open_file(utf16(path), GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  ASSERT_TRUE(h.valid());
  constexpr int threads = 8, lines = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value, because the loop changes it while the threads are running.
    writers.emplace_back([&, t] {
      for (int i = 0; i < lines; ++i) {
        // Each thread has its own letter and line length, from 40 times "a" up to 131 times "h",
        // so a torn or overwritten line cannot pass for a whole one.
        std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                           std::string(static_cast<size_t>(40 + t * 13), static_cast<char>('a' + t)) + "\r\n";
        DWORD n;
        WriteFile(h.get(), line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
      }
    });
  }
  for (auto &w : writers) w.join();
  h.reset();

  std::istringstream in(contents(path));
  std::string line;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    // getline removes the "\n" but leaves the "\r" in place.
    std::string expected = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                           std::string(static_cast<size_t>(40 + t * 13), static_cast<char>('a' + t)) + "\r";
    ASSERT_EQ(line, expected);
    seen.insert(line);
  }
  // Every line read was whole, so 8 * 300 = 2400 distinct ones mean that none was lost or
  // overwritten.
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * lines));
}

TEST(StdHandles, StandardErrorHandleWritesToDescriptorTwo) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Keeps the real standard error to put back. Until that is done, anything written to descriptor
  // 2 goes into the pipe, so the checks wait until after it.
  int saved = dup(2);
  dup2(pipe_fds[1], 2);
  DWORD n = 0;
  BOOL ok = WriteFile(GetStdHandle(STD_ERROR_HANDLE), "to stderr", 9, &n, nullptr);
  dup2(saved, 2);
  close(saved);
  // Restoring descriptor 2 dropped the other copy of the write end. With this one closed too, the
  // read returns 0 instead of blocking if nothing was written.
  close(pipe_fds[1]);
  char buffer[32] = {};
  ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
  close(pipe_fds[0]);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "to stderr");
}

}  // namespace
