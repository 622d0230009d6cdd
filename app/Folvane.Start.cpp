// The program file users start. It loads nothing beyond the C library and replaces itself, with
// the same arguments, by the program this start needs: the command program when the first word
// is a command switch, the window program for everything else. A command so loads no window
// library, and a window start does not load the command program first.
//
// A first word with non-ASCII letters goes to the command program, which compares it exactly
// and hands a non-command on to the window program itself. The commands that need no drawing
// (reading, the e-invoice, PDF/A, accessibility and signature commands) go to the core program,
// which loads no Qt Gui; without it the command program runs them.

#include "app/commands/FolvaneApp.CliSwitches.h"

#include <cerrno>
#include <climits>

#if FV_START_NOLIBC
// Built without the C library: even a program that loads only libc pays about half a
// millisecond for the loader and libc's start, on top of every command. Only the four system
// calls this program makes are needed.
#include <sys/syscall.h>

namespace {

long Syscall3(long ANumber, long A1, long A2, long A3)
{
  long result;
  asm volatile("syscall" : "=a"(result) : "a"(ANumber), "D"(A1), "S"(A2), "d"(A3) : "rcx", "r11", "memory");
  return result;
}

long ReadLink(const char* APath, char* ABuffer, size_t ASize)
{
  return Syscall3(SYS_readlink, long(APath), long(ABuffer), long(ASize));
}

// Returns only on failure, with the negated errno.
long Exec(const char* APath, char** argv, char** envp)
{
  return Syscall3(SYS_execve, long(APath), long(argv), long(envp));
}

void WriteError(const char* AText, size_t ALength)
{
  Syscall3(SYS_write, 2, long(AText), long(ALength));
}

[[noreturn]] void Exit(int ACode)
{
  for (;;) Syscall3(SYS_exit_group, ACode, 0, 0);
}

}  // namespace

// The compiler may call these for copies and comparisons.
extern "C" {
void* memcpy(void* ADest, const void* ASource, size_t ACount)
{
  auto* d = static_cast<unsigned char*>(ADest);
  const auto* s = static_cast<const unsigned char*>(ASource);
  for (size_t i = 0; i < ACount; ++i) d[i] = s[i];
  return ADest;
}
void* memset(void* ADest, int AValue, size_t ACount)
{
  auto* d = static_cast<unsigned char*>(ADest);
  for (size_t i = 0; i < ACount; ++i) d[i] = static_cast<unsigned char>(AValue);
  return ADest;
}
int memcmp(const void* A, const void* B, size_t ACount)
{
  const auto* a = static_cast<const unsigned char*>(A);
  const auto* b = static_cast<const unsigned char*>(B);
  for (size_t i = 0; i < ACount; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
size_t strlen(const char* AText)
{
  size_t n = 0;
  while (AText[n] != '\0') ++n;
  return n;
}
}
#else
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

long ReadLink(const char* APath, char* ABuffer, size_t ASize)
{
  return ::readlink(APath, ABuffer, ASize);
}

long Exec(const char* APath, char** argv, char**)
{
  ::execv(APath, argv);
  return -errno;
}

}  // namespace
#endif

namespace {

// AWord in ASCII lower case in ALower; false for a word with non-ASCII letters or longer than
// any switch.
bool LowerAscii(const char* AWord, char (&ALower)[64], size_t& ALength, bool& ANonAscii)
{
  ANonAscii = false;
  size_t n = 0;
  for (; AWord[n] != '\0'; ++n) {
    const unsigned char c = static_cast<unsigned char>(AWord[n]);
    if (c >= 0x80) {
      ANonAscii = true;
      return false;
    }
    if (n == sizeof ALower) return false;  // longer than any switch
    ALower[n] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
  }
  ALength = n;
  return true;
}

template <size_t N>
bool InList(const char* AWord, const std::string_view (&AList)[N], bool ANonAsciiAnswer)
{
  char lower[64];
  size_t n = 0;
  bool nonAscii = false;
  if (!LowerAscii(AWord, lower, n, nonAscii)) return nonAscii && ANonAsciiAnswer;
  const std::string_view word(lower, n);
  for (const std::string_view s : AList)
    if (word == s) return true;
  return false;
}

bool IsCommandWord(const char* AWord)
{
  return InList(AWord, kFvCliSwitches, true);
}

bool IsCoreCommandWord(const char* AWord)
{
  return InList(AWord, kFvCliCoreSwitches, false);
}

// The folder of this program file with a trailing '/', or "" when the system does not say.
size_t ProgramDir(char (&ADir)[PATH_MAX])
{
  const long n = ReadLink("/proc/self/exe", ADir, sizeof ADir - 1);
  if (n <= 0) return 0;
  size_t len = size_t(n);
  while (len > 0 && ADir[len - 1] != '/') --len;
  return len;
}

// Replaces the process by the named program beside this one; returns the errno on failure.
int Run(char** argv, char** envp, const char* AName)
{
  char path[PATH_MAX];
  const size_t dir = ProgramDir(path);
  const size_t name = std::string_view(AName).size();
  if (dir == 0 || dir + name >= sizeof path) return ENOENT;
  for (size_t i = 0; i <= name; ++i) path[dir + i] = AName[i];
  return int(-Exec(path, argv, envp));
}

// Picks the program and replaces this one by it; returns the exit code only when the command
// program cannot be started.
int Start(int argc, char** argv, char** envp)
{
  if (argc < 2 || !IsCommandWord(argv[1])) Run(argv, envp, "folvane-window");
  if (argc >= 2 && IsCoreCommandWord(argv[1])) Run(argv, envp, "folvane-core");
  // The command program also reports a missing window program in the user's language.
  const int error = Run(argv, envp, "folvane-commands");
#if FV_START_NOLIBC
  // Without libc's message table: the errors a missing or broken program file gives.
  const char* text = error == ENOENT    ? "No such file or directory"
                     : error == EACCES  ? "Permission denied"
                     : error == ENOEXEC ? "Exec format error"
                     : error == ENOMEM  ? "Cannot allocate memory"
                                        : "cannot be started";
  char line[96] = "folvane-commands: ";
  size_t n = std::string_view(line).size();
  for (const char* c = text; *c != '\0' && n + 1 < sizeof line; ++c) line[n++] = *c;
  line[n++] = '\n';
  WriteError(line, n);
#else
  std::fprintf(stderr, "folvane-commands: %s\n", std::strerror(error));
#endif
  return 1;
}

}  // namespace

#if FV_START_NOLIBC
// The entry the kernel jumps to: argc, the arguments and the environment lie on the stack.
extern "C" [[noreturn]] void FvStart(long* AStack)
{
  const int argc = int(AStack[0]);
  char** argv = reinterpret_cast<char**>(AStack + 1);
  Exit(Start(argc, argv, argv + argc + 1));
}
asm(".text\n.globl _start\n.type _start,@function\n_start:\n"
    "  xor %ebp, %ebp\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call FvStart\n  hlt\n");
#else
int main(int argc, char** argv, char** envp)
{
  return Start(argc, argv, envp);
}
#endif
