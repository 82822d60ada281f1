// Files through the Win32 API: dispositions, share modes, the file pointer,
// transfers and names.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "process_test_support.h"

namespace {

using process_test::is_wine;
using process_test::temp_dir;
using process_test::unique_handle;
using process_test::wstring;

// The result is wrapped unchecked, so a failed open comes back as a handle whose valid() is false.
// Callers read GetLastError right after this returns, so nothing added after CreateFileW may
// change the last error.
unique_handle open_file(const wstring &path, DWORD access, DWORD share, DWORD disposition, DWORD attributes = 0) {
  return unique_handle(CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr));
}

// ASSERT_* only returns from this helper; after a failure here the calling test still runs on,
// though it is marked as failed.
void write_text(HANDLE h, const std::string &text) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  ASSERT_EQ(written, text.size());
}

// Shares reading and writing, so it can read a file that a writer still holds open, provided that
// writer shares reading. When the open is refused it returns a marker text that none of the
// expected contents equal, and the caller's comparison fails with a readable message.
std::string read_all(const wstring &path) {
  unique_handle h = open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (!h.valid()) return "<cannot open>";
  std::string content;
  char buffer[256];
  // A read that succeeds with zero bytes is the end of the file. A failed read ends the loop too,
  // and what was gathered so far is returned.
  DWORD n = 0;
  while (ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr) && n) content.append(buffer, n);
  return content;
}

// CREATE_ALWAYS empties whatever was there before. The handle shares nothing, but it closes on
// return, so the test can open the path with any share mode afterwards.
void make_file(const wstring &path, const std::string &content) {
  unique_handle h = open_file(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_TRUE(h.valid());
  write_text(h.get(), content);
}

// Any failure of the lookup counts as absent, and a directory counts as existing.
bool exists(const wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// --- Dispositions ---------------------------------------------------------

struct disposition_case {
  const char *what;
  DWORD disposition;
  bool file_exists;
  bool opens;
  // Compared after successful opens too: CREATE_ALWAYS and OPEN_ALWAYS succeed on a present file
  // and still report ERROR_ALREADY_EXISTS.
  DWORD last_error;
  const char *content_after;  // of the file once the handle is closed; null: no file
};

class Disposition : public testing::TestWithParam<disposition_case> {};

TEST_P(Disposition, OpensCreatesOrFailsAsWindows) {
  const disposition_case &c = GetParam();
  temp_dir dir;
  wstring path = dir.file(TEXT("file.txt"));
  if (c.file_exists) make_file(path, "old");
  {
    // The seed tells a call that stores ERROR_SUCCESS from one that leaves the last error alone.
    // The inner scope matters as well: the handle shares nothing, so it must be closed before
    // read_all can open the path.
    SetLastError(0xdead);
    unique_handle h = open_file(path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h.valid(), c.opens) << c.what;
    EXPECT_EQ(GetLastError(), c.last_error) << c.what;
  }
  if (c.content_after) {
    EXPECT_EQ(read_all(path), c.content_after) << c.what;
  } else {
    EXPECT_FALSE(exists(path)) << c.what;
  }
}

// In the row "CREATE_ALWAYS, present" the file starts as "old", the open succeeds with
// ERROR_ALREADY_EXISTS, and the content is then empty; OPEN_ALWAYS differs only in keeping "old".
// The valid dispositions run from 1 to 5, so 0 and 6 are the nearest values outside, and the
// rejected call must leave the file untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, Disposition,
    testing::Values(
        disposition_case{"CREATE_NEW, absent", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        disposition_case{"CREATE_NEW, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        disposition_case{"CREATE_ALWAYS, absent", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        disposition_case{"CREATE_ALWAYS, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        disposition_case{"OPEN_EXISTING, absent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        disposition_case{"OPEN_EXISTING, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        disposition_case{"OPEN_ALWAYS, absent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        disposition_case{"OPEN_ALWAYS, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        disposition_case{"TRUNCATE_EXISTING, absent", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        disposition_case{"TRUNCATE_EXISTING, present", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        disposition_case{"disposition 0", 0, true, false, ERROR_INVALID_PARAMETER, "old"},
        disposition_case{"disposition 6", 6, true, false, ERROR_INVALID_PARAMETER, "old"}));

struct bad_name_case {
  const char *what;
  const WCHAR *relative;  // under the test's directory; null: the name is empty
  DWORD disposition;
  DWORD last_error;
};

class BadName : public testing::TestWithParam<bad_name_case> {};

TEST_P(BadName, FailsWithWindowsError) {
  const bad_name_case &c = GetParam();
  // The path is built in three ways: null gives an empty string, an empty name gives the directory
  // without its last character, and other names are appended directly. The last two rely on
  // dir.path() ending in a separator.
  temp_dir dir;
  // An empty relative name is the directory itself.
  wstring path = !c.relative ? wstring() : *c.relative ? dir.path() + c.relative : dir.path().substr(0, dir.path().size() - 1);
  SetLastError(0xdead);
  unique_handle h = open_file(path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
  EXPECT_FALSE(h.valid()) << c.what;
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so the exact value is checked
  // besides valid().
  EXPECT_EQ(h.get(), INVALID_HANDLE_VALUE) << c.what;
  EXPECT_EQ(GetLastError(), c.last_error) << c.what;
}

// The same directory gives two errors: opening it as a file is denied, while CREATE_NEW fails
// because the name is already taken. A missing parent is ERROR_PATH_NOT_FOUND for either
// disposition, unlike a missing last component.
INSTANTIATE_TEST_SUITE_P(
    Table, BadName,
    testing::Values(bad_name_case{"missing directory, open", TEXT("nodir\\x.txt"), OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
                    bad_name_case{"missing directory, create", TEXT("nodir\\x.txt"), CREATE_NEW, ERROR_PATH_NOT_FOUND},
                    bad_name_case{"empty name", nullptr, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
                    bad_name_case{"a directory", TEXT(""), OPEN_EXISTING, ERROR_ACCESS_DENIED},
                    bad_name_case{"a directory, created anew", TEXT(""), CREATE_NEW, ERROR_FILE_EXISTS}));

TEST(CreateFile, TraceFileOpeningAppendsAtTheEnd) {
  temp_dir dir;
  wstring path = dir.file(TEXT("trace.log"));
  make_file(path, "line 1\r\n");
  {
    unique_handle h = open_file(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(SetFilePointer(h.get(), 0, nullptr, FILE_END), 8u);
    write_text(h.get(), "line 2\r\n");
    // The trace's share mode lets readers in while it writes.
    EXPECT_EQ(read_all(path), "line 1\r\nline 2\r\n");
  }
}

// --- Share modes ----------------------------------------------------------

struct share_case {
  const char *what;
  DWORD first_access, first_share;
  DWORD second_access, second_share;
  bool second_opens;
};

class ShareMode : public testing::TestWithParam<share_case> {};

// Both directions are checked: the second access must be allowed by the first share mode, and the
// first access by the second share mode.
TEST_P(ShareMode, SecondOpenIsCheckedAgainstTheFirst) {
  const share_case &c = GetParam();
  temp_dir dir;
  wstring path = dir.file(TEXT("shared.txt"));
  make_file(path, "x");
  unique_handle first = open_file(path, c.first_access, c.first_share, OPEN_EXISTING);
  ASSERT_TRUE(first.valid());
  SetLastError(0xdead);
  unique_handle second = open_file(path, c.second_access, c.second_share, OPEN_EXISTING);
  EXPECT_EQ(second.valid(), c.second_opens) << c.what;
  if (!c.second_opens) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << c.what;
    // Repeating the same open after the first handle is closed shows that the conflict caused the
    // refusal, not the arguments themselves.
    first.reset();
    unique_handle third = open_file(path, c.second_access, c.second_share, OPEN_EXISTING);
    EXPECT_TRUE(third.valid()) << c.what << ": once the first handle is closed";
  }
}

// These short forms keep each row below readable as first access, first share, second access,
// second share.
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;

// In "writer, then a reader that does not share writing" the first handle shares reading, which
// admits the reader, but the reader shares only reading while a writer is already open, so it is
// refused. A handle opened with access 0 takes no part in these checks, which is why it goes
// together with an exclusive one in either order.
INSTANTIATE_TEST_SUITE_P(
    Table, ShareMode,
    testing::Values(share_case{"two readers sharing reading", R, SR, R, SR, true},
                    share_case{"reader, then a writer it does not let in", R, SR, W, SR | SW, false},
                    share_case{"writer sharing reading, then a reader sharing writing", W, SR, R, SR | SW, true},
                    share_case{"writer, then a reader that does not share writing", W, SR, R, SR, false},
                    share_case{"two writers sharing writing", W, SW, W, SW, true},
                    share_case{"exclusive handle, then one without data access", R | W, 0, 0, 0, true},
                    share_case{"exclusive handle, then a reader sharing everything", R | W, 0, R, SR | SW | SD, false},
                    share_case{"handle without data access, then an exclusive one", 0, 0, R | W, 0, true}));

TEST(DeleteFile, RefusedWhileAHandleDoesNotShareDeletion) {
  temp_dir dir;
  wstring path = dir.file(TEXT("victim.txt"));
  make_file(path, "x");
  // Sharing reading is not enough: deletion needs FILE_SHARE_DELETE from each open handle, so the
  // first DeleteFileW fails until this one is closed.
  unique_handle reader = open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  SetLastError(0xdead);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  reader.reset();
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(exists(path));
}

TEST(DeleteFile, AllowedWhenEveryHandleSharesDeletion) {
  temp_dir dir;
  wstring path = dir.file(TEXT("victim.txt"));
  make_file(path, "x");
  unique_handle reader = open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  // A deletion can stay pending while a handle is open, so the name is looked up only after the
  // last handle is closed.
  reader.reset();
  EXPECT_FALSE(exists(path));
  SetLastError(0xdead);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// --- File pointer ---------------------------------------------------------

struct pointer_case {
  const char *what;
  // Without a high part this is a signed 32-bit distance. With one it is the unsigned lower half
  // of a 64-bit distance, so -1 then means 0xFFFFFFFF.
  LONG low;
  bool with_high;
  LONG high;
  DWORD method;
  DWORD result;          // the return value
  LONG high_after;       // when with_high
  DWORD last_error;      // checked when the result is INVALID_SET_FILE_POINTER
  LONGLONG position;     // the pointer afterwards (it starts at 10)
};

class FilePointer : public testing::TestWithParam<pointer_case> {};

TEST_P(FilePointer, MovesOrFailsAsWindows) {
  const pointer_case &c = GetParam();
  temp_dir dir;
  wstring path = dir.file(TEXT("pointer.bin"));
  make_file(path, std::string(100, 'p'));
  unique_handle h = open_file(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_TRUE(h.valid());
  // Starting at 10 in a file of 100 bytes leaves room to move both ways, and shows that a failed
  // move keeps the pointer where it was instead of resetting it to 0.
  LARGE_INTEGER start;
  start.QuadPart = 10;
  ASSERT_TRUE(SetFilePointerEx(h.get(), start, nullptr, FILE_BEGIN));

  // SetFilePointer writes the new high half through this pointer, so it gets a copy and the table
  // row stays constant.
  LONG high = c.high;
  SetLastError(0xdead);
  DWORD result = SetFilePointer(h.get(), c.low, c.with_high ? &high : nullptr, c.method);
  EXPECT_EQ(result, c.result) << c.what;
  if (c.with_high) {
    EXPECT_EQ(high, c.high_after) << c.what;
  }
  // INVALID_SET_FILE_POINTER is also a legal low half of a position, so only the last error tells
  // success from failure.
  if (result == INVALID_SET_FILE_POINTER) {
    EXPECT_EQ(GetLastError(), c.last_error) << c.what;
  }

  // Moving by zero from the current position reads the pointer without changing it. The 64-bit
  // call is needed because positions in the table go beyond 4 GiB.
  LARGE_INTEGER zero, now;
  zero.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(h.get(), zero, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, c.position) << c.what;
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h.get(), &size));
  EXPECT_EQ(size.QuadPart, 100) << c.what << ": moving the pointer never changes the size";
}

// High 1 with low 5 gives 1 * 2^32 + 5 = 0x100000005. Low -1 with high 0 is the valid position
// 0xFFFFFFFF, so the return value looks like a failure but the last error is ERROR_SUCCESS. Low -1
// with high -1 is the 64-bit distance -1, which is before the start and fails. Without a high
// part, -200 from position 10 would be -190 and fails the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, FilePointer,
    testing::Values(
        pointer_case{"from the start", 42, false, 0, FILE_BEGIN, 42, 0, 0, 42},
        pointer_case{"back from the current position", -5, false, 0, FILE_CURRENT, 5, 0, 0, 5},
        pointer_case{"back from the end", -1, false, 0, FILE_END, 99, 0, 0, 99},
        pointer_case{"past the end", 10, false, 0, FILE_END, 110, 0, 0, 110},
        pointer_case{"before the start", -1, false, 0, FILE_BEGIN, INVALID_SET_FILE_POINTER, 0, ERROR_NEGATIVE_SEEK, 10},
        pointer_case{"too far back", -200, false, 0, FILE_CURRENT, INVALID_SET_FILE_POINTER, 0, ERROR_NEGATIVE_SEEK, 10},
        pointer_case{"unknown method", 0, false, 0, 3, INVALID_SET_FILE_POINTER, 0, ERROR_INVALID_PARAMETER, 10},
        pointer_case{"beyond 4 GiB with the high part", 5, true, 1, FILE_BEGIN, 5, 1, 0, 0x100000005ll},
        pointer_case{"low part that looks like failure", -1, true, 0, FILE_BEGIN, 0xFFFFFFFF, 0, ERROR_SUCCESS,
                     0xFFFFFFFFll},
        pointer_case{"64-bit minus one", -1, true, -1, FILE_BEGIN, INVALID_SET_FILE_POINTER, -1, ERROR_NEGATIVE_SEEK,
                     10},
        pointer_case{"high part back from the end", -100, true, -1, FILE_CURRENT, INVALID_SET_FILE_POINTER, -1,
                     ERROR_NEGATIVE_SEEK, 10}));

TEST(SetEndOfFile, CutsTheFileAtThePointer) {
  temp_dir dir;
  wstring path = dir.file(TEXT("cut.bin"));
  make_file(path, "0123456789");
  unique_handle h = open_file(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_EQ(SetFilePointer(h.get(), 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(h.get()));
  // A nonzero seed proves that GetFileSize stores the high half even when it is zero.
  DWORD high = 0xdead;
  EXPECT_EQ(GetFileSize(h.get(), &high), 4u);
  EXPECT_EQ(high, 0u);
  // The handle shares nothing, so read_all could not open the file before this.
  h.reset();
  EXPECT_EQ(read_all(path), "0123");
}

// --- Transfers ------------------------------------------------------------

TEST(ReadWrite, ReadingAtTheEndSucceedsWithNothing) {
  temp_dir dir;
  wstring path = dir.file(TEXT("data.bin"));
  unique_handle h = open_file(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  // The write leaves the pointer at 3, which is the end of the file, so the read below starts
  // there.
  write_text(h.get(), "abc");
  char buffer[8];
  // The seed shows that the call itself sets the count to 0. Success with a zero count is how a
  // plain read reports the end of the file.
  DWORD n = 99;
  EXPECT_TRUE(ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // From position 1 only two bytes remain, so a request for 8 succeeds with n == 2; the count, not
  // the return value, reveals a short read.
  ASSERT_EQ(SetFilePointer(h.get(), 1, nullptr, FILE_BEGIN), 1u);
  EXPECT_TRUE(ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "bc");
  DWORD written = 99;
  // A length of zero is a successful write of nothing, whatever the buffer holds.
  EXPECT_TRUE(WriteFile(h.get(), "ignored", 0, &written, nullptr));
  EXPECT_EQ(written, 0u);
}

TEST(ReadWrite, OverlappedOffsetPlacesTheTransfer) {
  temp_dir dir;
  wstring path = dir.file(TEXT("data.bin"));
  make_file(path, "..........");
  unique_handle h = open_file(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  // A manual-reset event that starts unsignalled: only the finished write can have set it when the
  // wait with a zero timeout looks at it.
  unique_handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The handle was opened without FILE_FLAG_OVERLAPPED, so the calls stay synchronous and the
  // structure only supplies the offset. Writing 2 bytes at 4 replaces bytes 4 and 5 and leaves the
  // pointer at 4 + 2 = 6.
  OVERLAPPED at_four = {};
  at_four.Offset = 4;
  at_four.hEvent = done.get();
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h.get(), "XY", 2, &n, &at_four));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(at_four.InternalHigh, 2u);
  EXPECT_EQ(WaitForSingleObject(done.get(), 0), WAIT_OBJECT_0) << "complete when the call returns";
  // A synchronous handle's pointer follows the transfer.
  EXPECT_EQ(SetFilePointer(h.get(), 0, nullptr, FILE_CURRENT), 6u);

  // Four bytes from offset 3 cover both written characters and one neighbour on each side, so a
  // transfer placed one byte off would show.
  OVERLAPPED at_three = {};
  at_three.Offset = 3;
  char buffer[4] = {};
  ASSERT_TRUE(ReadFile(h.get(), buffer, 4, &n, &at_three));
  EXPECT_EQ(std::string(buffer, n), ".XY.");
  // Offset 20 is beyond the 10 bytes of the file. The previous read left n at 4, so the 0 expected
  // below must come from this call.
  OVERLAPPED past_the_end = {};
  past_the_end.Offset = 20;
  SetLastError(0xdead);
  EXPECT_FALSE(ReadFile(h.get(), buffer, 4, &n, &past_the_end)) << "unlike a plain read at the end";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(n, 0u);

  OVERLAPPED at_the_end = {};
  at_the_end.Offset = at_the_end.OffsetHigh = 0xFFFFFFFF;  // Windows' "append" offset
  ASSERT_TRUE(WriteFile(h.get(), "!", 1, &n, &at_the_end));
  // Closes the unshared handle so that read_all can open the file; the appended byte is the
  // eleventh.
  h.reset();
  EXPECT_EQ(read_all(path), "....XY....!");
}

TEST(ReadWrite, HandleRefusesTheAccessItWasNotOpenedFor) {
  temp_dir dir;
  wstring path = dir.file(TEXT("data.bin"));
  make_file(path, "abc");
  // Each handle must share the other's access, or the second open would already fail with a
  // sharing violation.
  unique_handle reader = open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  unique_handle writer = open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  DWORD n;
  char buffer[4];
  // Wine 8 answers ERROR_INVALID_HANDLE here; Windows ERROR_ACCESS_DENIED.
  const bool check_code = !is_wine();
  // The calls must fail on both systems; only the comparison of the error code is left out under
  // Wine.
  SetLastError(0xdead);
  EXPECT_FALSE(WriteFile(reader.get(), "x", 1, &n, nullptr));
  if (check_code) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  SetLastError(0xdead);
  EXPECT_FALSE(ReadFile(writer.get(), buffer, sizeof buffer, &n, nullptr));
  if (check_code) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  SetLastError(0xdead);
  // Flushing counts as writing, so a handle opened for reading alone is refused and the writer's
  // flush below succeeds.
  EXPECT_FALSE(FlushFileBuffers(reader.get()));
  if (check_code) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_TRUE(FlushFileBuffers(writer.get()));
}

TEST(ReadWrite, ClosedHandleIsInvalid) {
  temp_dir dir;
  wstring path = dir.file(TEXT("data.bin"));
  // A raw handle is used because the test closes it itself; an owning wrapper would close it a
  // second time. Nothing may be opened between CloseHandle and the calls below, since the system
  // can hand out the same value again.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  DWORD n;
  SetLastError(0xdead);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xdead);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// --- Names and attributes -------------------------------------------------

TEST(FileNames, NonAsciiNamesRoundTrip) {
  temp_dir dir;
  // Latin, CJK and a character outside the BMP (a surrogate pair).
  const WCHAR name[] = {'f', 0x00E9, 0x4E2D, 0xD83D, 0xDE00, '.', 't', 'x', 't', 0};
  // The name is spelled as code units, so it does not depend on the source encoding. The pair
  // 0xD83D, 0xDE00 stands for 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  wstring path = dir.file(name);
  make_file(path, "unicode");
  EXPECT_EQ(read_all(path), "unicode");
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a failed lookup does
  // not pass here.
  EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(FileNames, ForwardSlashSeparatesToo) {
  temp_dir dir;
  wstring backslashed = dir.file(TEXT("slash.txt"));
  wstring forward = backslashed;
  // Only the last backslash is replaced; the file is created through this spelling and read
  // through the other.
  forward[forward.rfind('\\')] = '/';
  make_file(forward, "same file");
  EXPECT_EQ(read_all(backslashed), "same file");
}

TEST(FileAttributes, ReadOnlyFileRefusesWritingAndDeletion) {
  temp_dir dir;
  wstring path = dir.file(TEXT("readonly.txt"));
  {
    unique_handle h = open_file(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(h.valid());
    write_text(h.get(), "kept");  // the creating handle may still write
  }
  EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  if (is_wine()) {
    // Wine keeps the attribute as permission bits, which the superuser that
    // runs these suites ignores; Windows refuses the writes below.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    // GTEST_SKIP leaves the test at once, so the attribute has to be cleared before it.
    GTEST_SKIP() << "read-only enforcement under Wine as the superuser";
  }
  SetLastError(0xdead);
  // The temporary handle is destroyed before GetLastError is read, so destroying an invalid
  // unique_handle must not disturb the last error.
  EXPECT_FALSE(open_file(path, GENERIC_WRITE, 0, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0xdead);
  EXPECT_FALSE(open_file(path, GENERIC_WRITE, 0, CREATE_ALWAYS).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0xdead);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Reading is still allowed, and the refused CREATE_ALWAYS must not have emptied the file.
  EXPECT_EQ(read_all(path), "kept");

  // With the attribute cleared the same open and deletion succeed, so the attribute alone caused
  // the refusals. The temporary handle in the next line closes at the end of its statement, before
  // the deletion.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(open_file(path, GENERIC_WRITE, 0, OPEN_EXISTING).valid());
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(FileAttributes, MissingFileAndMissingDirectoryDiffer) {
  temp_dir dir;
  SetLastError(0xdead);
  // Here only the last component is missing; below, its parent directory is missing too, which
  // gives the other error.
  EXPECT_EQ(GetFileAttributesW((dir.path() + TEXT("none.txt")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0xdead);
  EXPECT_EQ(GetFileAttributesW((dir.path() + TEXT("none\\none.txt")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_NE(GetFileAttributesW(dir.path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(TempPath, EndsWithASeparatorAndReportsTheSizeItNeeds) {
  WCHAR buffer[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  EXPECT_TRUE(buffer[length - 1] == '\\' || buffer[length - 1] == '/');
  EXPECT_EQ(buffer[length], 0);
  // On success the result leaves out the terminator; when the buffer is too small it is the needed
  // size with the terminator. For a path of 20 characters, a size of 20 answers 21 and a size of
  // 21 answers 20.
  EXPECT_EQ(GetTempPathW(length, buffer), length + 1) << "a buffer without room for the terminator";
  EXPECT_EQ(GetTempPathW(length + 1, buffer), length);
}

// --- Standard handles -----------------------------------------------------

TEST(StdHandles, UnknownIdIsRejected) {
  SetLastError(0xdead);
  // An unknown id gives INVALID_HANDLE_VALUE, whereas null would mean that the process has no such
  // standard handle.
  EXPECT_EQ(GetStdHandle(5), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(StdHandles, SetStdHandleReplacesTheHandle) {
  temp_dir dir;
  wstring path = dir.file(TEXT("stderr.txt"));
  unique_handle file = open_file(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  // The original is kept because the slot belongs to the whole process. Only EXPECT checks stand
  // between replacing and restoring it, so a failed one cannot leave the test early with standard
  // error pointing to a file about to be closed.
  HANDLE original = GetStdHandle(STD_ERROR_HANDLE);
  ASSERT_TRUE(SetStdHandle(STD_ERROR_HANDLE, file.get()));
  EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), file.get());
  DWORD n;
  EXPECT_TRUE(WriteFile(GetStdHandle(STD_ERROR_HANDLE), "err", 3, &n, nullptr));
  ASSERT_TRUE(SetStdHandle(STD_ERROR_HANDLE, original));
  EXPECT_EQ(read_all(path), "err");
}

}  // namespace
