// The program file users start. It loads nothing beyond the C library and replaces itself, with
// the same arguments, by the program this start needs: the command program when the first word
// is a command switch, the window program for everything else. A command so loads no window
// library, and a window start does not load the command program first.
//
// A first word with non-ASCII letters goes to the command program, which compares it exactly
// and hands a non-command on to the window program itself.

#include "app/commands/FolvaneApp.CliSwitches.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool IsCommandWord(const char* AWord)
{
  char lower[64];
  size_t n = 0;
  for (; AWord[n] != '\0'; ++n) {
    const unsigned char c = static_cast<unsigned char>(AWord[n]);
    if (c >= 0x80) return true;
    if (n == sizeof lower) return false;  // longer than any switch
    lower[n] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
  }
  const std::string_view word(lower, n);
  for (const std::string_view s : kFvCliSwitches)
    if (word == s) return true;
  return false;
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
  // The command program also reports a missing window program in the user's language.
  const int error = Run(argv, "folvane-commands");
  std::fprintf(stderr, "folvane-commands: %s\n", std::strerror(error));
  return 1;
}
