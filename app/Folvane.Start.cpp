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
#include <cstdio>
#include <cstring>
#include <unistd.h>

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
  const ssize_t n = ::readlink("/proc/self/exe", ADir, sizeof ADir - 1);
  if (n <= 0) return 0;
  size_t len = size_t(n);
  while (len > 0 && ADir[len - 1] != '/') --len;
  return len;
}

// Replaces the process by the named program beside this one; returns the errno on failure.
int Run(char** argv, const char* AName)
{
  char path[PATH_MAX];
  const size_t dir = ProgramDir(path);
  const size_t name = std::strlen(AName);
  if (dir == 0 || dir + name >= sizeof path) return ENOENT;
  std::memcpy(path + dir, AName, name + 1);
  ::execv(path, argv);
  return errno;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2 || !IsCommandWord(argv[1])) Run(argv, "folvane-window");
  if (argc >= 2 && IsCoreCommandWord(argv[1])) Run(argv, "folvane-core");
  // The command program also reports a missing window program in the user's language.
  const int error = Run(argv, "folvane-commands");
  std::fprintf(stderr, "folvane-commands: %s\n", std::strerror(error));
  return 1;
}
