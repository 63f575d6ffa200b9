// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unprivileged.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace corvan::testing {

namespace {

// Starts a root-run test program a second time as nobody. The parent makes a home under /tmp,
// hands it over and forks; the child sets its environment and becomes setpriv, which switches user
// and starts the same executable. The parent waits, copies the pictures out, removes the home and
// passes the status on. fail reports errno, so it must be called before anything else can change
// it.
int fail(const char* what)
{
    std::fprintf(stderr, "rerunAsNobodyWhenRoot: %s: %s\n", what, std::strerror(errno));
    return 1;
}

bool giveTo(const QString& path, uid_t uid, gid_t gid)
{
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// The pictures the child took, into the folder root's tests use.
void copyPictures(const QString& from, const QString& to)
{
    const QStringList pictures = QDir(from).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (pictures.isEmpty() || to.isEmpty())
        return;
    QDir().mkpath(to);
    for (const QString& name : pictures) {
        // QFile::copy does not overwrite, so a picture from an earlier run has to go first.
        QFile::remove(QDir(to).filePath(name));
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
    }
}

} // namespace

int rerunAsNobodyWhenRoot(int argc, char** argv)
{
    if (::geteuid() != 0)
        return -1;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return fail("no user nobody");
    // The ids are copied at once: getpwnam returns static storage that a later lookup may
    // overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    char self[4096] = {};
    // readlink adds no terminating zero; the zeroed buffer, with one byte held back, supplies it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return fail("cannot find this program");

    char homeTemplate[] = "/tmp/corvan-nobody-XXXXXX";
    if (!::mkdtemp(homeTemplate))
        return fail("cannot make a home for nobody");
    const QString home = QString::fromLocal8Bit(homeTemplate);
    const QString tmp = home + QStringLiteral("/tmp");
    const QString pictures = home + QStringLiteral("/fotos");
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(tmp);
    QDir().mkpath(pictures);
    QDir().mkpath(runtime);
    // A runtime folder for XDG_RUNTIME_DIR has to be open to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& d : {home, tmp, pictures, runtime}) {
        // mkdtemp makes the home with access for its owner only, so nobody could not enter it
        // without this.
        if (!giveTo(d, uid, gid))
            return fail("cannot give the home to nobody");
    }
    // Root's own picture folder, which nobody may be unable to write to; the child gets one inside
    // its home instead.
    const QString realPictures = QString::fromLocal8Bit(qgetenv("CORVAN_CAPTURAS"));

    std::fprintf(stderr, "running as root: this test runs again as nobody (setpriv)\n");
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return fail("fork");
    if (pid == 0) {
        const QByteArray homeBytes = QFile::encodeName(home);
        ::setenv("HOME", homeBytes.constData(), 1);
        ::setenv("TMPDIR", QFile::encodeName(tmp).constData(), 1);
        ::setenv("CORVAN_CAPTURAS", QFile::encodeName(pictures).constData(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        if (::chdir(homeBytes.constData()) != 0)
            ::_exit(126);
        // Named strings, because args keeps pointers into them until execvp.
        const std::string reuid = "--reuid=" + std::to_string(uid);
        const std::string regid = "--regid=" + std::to_string(gid);
        std::vector<char*> args = {const_cast<char*>("setpriv"), const_cast<char*>(reuid.c_str()),
                                   const_cast<char*>(regid.c_str()), const_cast<char*>("--clear-groups"),
                                   const_cast<char*>("--"), self};
        // Starts at 1: self replaces argv[0], since a relative program path would no longer work
        // after the chdir.
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("setpriv", args.data());
        // Reached only if execvp failed. _exit skips the exit handlers inherited from the parent,
        // and 127 becomes the run's status.
        std::fprintf(stderr, "rerunAsNobodyWhenRoot: cannot run setpriv: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return fail("waitpid");
    }
    // Copied before the home, which holds the pictures, is removed.
    copyPictures(pictures, realPictures);
    QDir(home).removeRecursively();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    std::fprintf(stderr, "rerunAsNobodyWhenRoot: the test ended by signal %d\n", WTERMSIG(status));
    // The shell's convention: signal 11 gives 139. It is never 0 or -1, so a crash counts as a
    // failed run.
    return 128 + WTERMSIG(status);
}

} // namespace corvan::testing
