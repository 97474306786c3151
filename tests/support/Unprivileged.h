// A file whose mode forbids reading it stops every user but root, and the
// tests may run as root: these meet such a file as the user nobody does.
// Nothing changes for tests run by any other user.
#pragma once

#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <string>

// While it lives, this thread opens and looks up files as nobody: root's
// override of file modes is gone from its file access, and from nothing else.
class CFileAccessAsNobody {
 public:
  CFileAccessAsNobody() {
    const passwd* nobody = getpwnam("nobody");
    m_bChanged = geteuid() == 0 && nobody != nullptr;
    if (!m_bChanged) return;
    setfsgid(nobody->pw_gid);
    setfsuid(nobody->pw_uid);
  }
  ~CFileAccessAsNobody() {
    if (!m_bChanged) return;
    setfsuid(0);
    setfsgid(0);
  }
  CFileAccessAsNobody(const CFileAccessAsNobody&) = delete;
  CFileAccessAsNobody& operator=(const CFileAccessAsNobody&) = delete;

 private:
  bool m_bChanged = false;
};

// What a shell command starts with to run its program as nobody when the
// tests run as root; empty otherwise. The program, and the folders up to the
// files it must reach, must then be open to others.
inline std::string AsNobody() {
  return geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups -- " : "";
}
